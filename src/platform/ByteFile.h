#pragma once
// A file of bytes written through a buffer; every failure is fatal (disk
// write error 101 unless errno says otherwise).

#include <cstddef>
#include <cstdint>

#include "platform/ShortText.h"

struct ByteFile {
  int Fd = -1;
  uint8_t Buffer[16384] = {};
  size_t Used = 0;
  ShortText Name;
};

// Creates the file only if no entry of that name exists. Returns 0, or -1
// when the name is taken; any other failure is fatal.
int CreateByteFileExclusive(ByteFile& file, const char* path);
void WriteBytes(ByteFile& file, const uint8_t* bytes, size_t count);
void CloseByteFile(ByteFile& file);
