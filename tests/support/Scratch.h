#pragma once
// Scratch directories and whole-file reads and writes, as every test that
// touches the disk needs them.

#include <cstdint>
#include <string>
#include <vector>

// A fresh directory under /tmp, removed with everything in it at the end.
// Path is empty when the directory could not be made; tests assert on that.
struct ScratchDirectory {
  explicit ScratchDirectory(const std::string& prefix = "lyra-test");
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  // Writes a file (bytes as given) into the directory and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  std::string Path;
};

// A scratch directory that is the working directory while it lives; the
// test goes back to where it was afterwards.
struct WorkingScratchDirectory : ScratchDirectory {
  explicit WorkingScratchDirectory(const std::string& prefix = "lyra-test");
  ~WorkingScratchDirectory();
  std::string Previous;
};

// The whole file; empty when it cannot be read.
std::string ReadFileText(const std::string& path);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Creates or replaces the file with exactly these bytes.
void WriteFileText(const std::string& path, const std::string& bytes);
