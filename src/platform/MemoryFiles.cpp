#include "platform/MemoryFiles.h"

#include <cstring>

namespace {
MemoryFile Files[MemoryFileCapacity];
int FileCount = 0;
}  // namespace

bool AddMemoryFile(const char* name, const uint8_t* bytes, size_t count) {
  if (FileCount == MemoryFileCapacity) return false;
  Files[FileCount++] = {name, bytes, count};
  return true;
}

void ClearMemoryFiles() {
  FileCount = 0;
}

const MemoryFile* FindMemoryFile(const char* name) {
  for (int i = 0; i < FileCount; ++i) {
    if (Files[i].Name == name) return &Files[i];
  }
  for (int i = 0; i < FileCount; ++i) {
    if (std::strcmp(Files[i].Name, name) == 0) return &Files[i];
  }
  return nullptr;
}
