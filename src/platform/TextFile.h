#pragma once
// Text files read line by line under the spectrum format's conventions: CR
// ends a line and an LF right after it belongs to the line end, a lone LF is
// an ordinary character, Ctrl-Z (26) or the physical end ends the file, a
// line keeps its first 255 characters, and a line read after the end is
// empty, which is no error. Reads from a file or from memory (fuzzing).

#include <cstddef>
#include <cstdint>

#include "platform/ShortText.h"

struct TextFile {
  int Fd = -1;                      // -1 for memory input or when closed
  const uint8_t* Memory = nullptr;  // memory input
  size_t MemorySize = 0;
  size_t MemoryPos = 0;
  bool IsOpen = false;
  bool Ended = false;  // Ctrl-Z or the physical end was met
  uint8_t Buffer[4096] = {};
  size_t BufferPos = 0;
  size_t BufferLength = 0;
  ShortText Name;  // for the run-time error report
};

// 0 on success, else the DOS error number. A name held in memory
// (MemoryFiles.h) is opened from there. A name that is not a regular file
// (a directory, a device, a FIFO) is refused unopened with AccessDenied (5).
int16_t OpenTextFile(TextFile& file, const char* path);
void OpenTextMemory(TextFile& file, const uint8_t* bytes, size_t count);
// Reads the next line; a read error is fatal.
void ReadTextLine(TextFile& file, ShortText& line);
// True when the next character is a Ctrl-Z or there is none.
bool TextFileAtEnd(TextFile& file);
// A failed close is fatal.
void CloseTextFile(TextFile& file);
