#include "support/Scratch.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) Path = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  if (Path.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(Path, error);
  if (error) ADD_FAILURE() << "cannot remove " << Path << ": " << error.message();
}

std::string ScratchDirectory::Write(const std::string& name, const std::string& bytes) const {
  std::string path = Path + "/" + name;
  WriteFileText(path, bytes);
  return path;
}

WorkingScratchDirectory::WorkingScratchDirectory(const std::string& prefix)
    : ScratchDirectory(prefix) {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr) Previous = cwd;
  EXPECT_FALSE(Path.empty());
  if (Path.empty()) Path = "/tmp";
  EXPECT_EQ(chdir(Path.c_str()), 0);
}

WorkingScratchDirectory::~WorkingScratchDirectory() {
  if (!Previous.empty() && chdir(Previous.c_str()) != 0) ADD_FAILURE() << "cannot go back";
  if (Path == "/tmp") Path.clear();  // never made: nothing of ours to remove
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileText(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
