#include "support/Scratch.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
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

bool FileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFileText(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  file.close();
  return static_cast<bool>(file);
}

std::set<std::string> DirEntries(const std::string& dir) {
  std::set<std::string> names;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return names;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(listing);
  return names;
}

std::string DirListing(const std::string& dir) {
  std::string text;
  for (const std::string& name : DirEntries(dir)) text += name + "\n";
  return text;
}

DirSnapshot SnapshotDir(const std::string& dir) {
  DirSnapshot snapshot;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return snapshot;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (lstat((dir + "/" + name).c_str(), &info) != 0) continue;
    std::ostringstream facts;
    facts << "mode " << std::oct << info.st_mode << std::dec << " size " << info.st_size
          << " mtime " << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec;
    snapshot[name] = facts.str();
  }
  closedir(listing);
  return snapshot;
}

std::string DiffSnapshots(const DirSnapshot& before, const DirSnapshot& after) {
  std::string diff;
  for (const auto& [name, facts] : before) {
    auto found = after.find(name);
    if (found == after.end()) {
      diff += "removed " + name + "\n";
    } else if (found->second != facts) {
      diff += "changed " + name + ": " + facts + " -> " + found->second + "\n";
    }
  }
  for (const auto& [name, facts] : after) {
    if (before.count(name) == 0) diff += "added " + name + " (" + facts + ")\n";
  }
  return diff;
}
