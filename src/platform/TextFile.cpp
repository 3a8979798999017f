// PLACEHOLDER: the text reader is being written; these bodies only link.
#include "platform/TextFile.h"

int16_t OpenTextFile(TextFile&, const char*) { return 2; }
void OpenTextMemory(TextFile& file, const uint8_t* bytes, size_t count) {
  file.Memory = bytes;
  file.MemorySize = count;
  file.IsOpen = true;
}
void ReadTextLine(TextFile&, ShortText& line) { line.Clear(); }
bool TextFileAtEnd(TextFile&) { return true; }
void CloseTextFile(TextFile& file) { file.IsOpen = false; }
