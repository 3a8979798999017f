#pragma once
// Files held in memory under a name, for the programs that have their spectra
// from elsewhere than the disk: lyratool view (converted exports) and
// lyratool render (each file read once). OpenTextFile looks here before it
// looks on the disk; the viewer itself never adds one.

#include <cstddef>
#include <cstdint>

struct MemoryFile {
  const char* Name;      // the parameter the program was given
  const uint8_t* Bytes;  // the caller's, alive for the run
  size_t Count;
};

constexpr int MemoryFileCapacity = 16;

// False when the table is full; the name is then looked for on the disk.
bool AddMemoryFile(const char* name, const uint8_t* bytes, size_t count);
void ClearMemoryFiles();
// The file added under this very parameter (the same address), else the
// first added under the same text, else none. The address tells apart two
// parameters of the same text that came from different files.
const MemoryFile* FindMemoryFile(const char* name);
