#include "platform/DiskServices.h"

#include <dirent.h>
#include <sys/statvfs.h>

#include <cstdint>

static DiskFreeSource DiskFreeOverride = nullptr;

void SetDiskFreeForTesting(DiskFreeSource source) {
  DiskFreeOverride = source;
}

int32_t CurrentDiskFree() {
  if (DiskFreeOverride != nullptr) return DiskFreeOverride();
  struct statvfs info;
  if (statvfs(".", &info) != 0) return -1;
  constexpr uint64_t largest = INT32_MAX;
  uint64_t blocks = info.f_bavail;
  uint64_t blockSize = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  if (blockSize == 0) return 0;
  if (blocks > largest / blockSize) return INT32_MAX;
  return static_cast<int32_t>(blocks * blockSize);
}

static char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// One part (name or extension) against its pattern part.
static bool MatchesPart(std::string_view part, std::string_view pattern) {
  size_t i = 0;
  for (size_t p = 0; p < pattern.size(); ++p) {
    char want = pattern[p];
    if (want == '*') return true;
    if (want == '?') {
      if (i < part.size()) ++i;  // at the end of the part it matches nothing
      continue;
    }
    if (i >= part.size() || UpperAscii(part[i]) != UpperAscii(want)) return false;
    ++i;
  }
  return i == part.size();
}

static void SplitAtFirstDot(std::string_view text, std::string_view& name,
                            std::string_view& extension, bool& hasDot) {
  size_t dot = text.find('.');
  hasDot = dot != std::string_view::npos;
  name = hasDot ? text.substr(0, dot) : text;
  extension = hasDot ? text.substr(dot + 1) : std::string_view();
}

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  if (name.empty() || name == "." || name == "..") return false;
  std::string_view nameBase, nameExtension, patternBase, patternExtension;
  bool nameDot = false, patternDot = false;
  SplitAtFirstDot(name, nameBase, nameExtension, nameDot);
  SplitAtFirstDot(pattern, patternBase, patternExtension, patternDot);
  // A second dot has no place in an 8.3 name: it can only match a '*'.
  if (!MatchesPart(nameBase, patternBase)) return false;
  return MatchesPart(nameExtension, patternExtension);
}

int32_t CountMatchingEntries(std::string_view pattern) {
  DIR* directory = opendir(".");
  if (directory == nullptr) return 0;
  int32_t count = 0;
  for (;;) {
    struct dirent* entry = readdir(directory);
    // The end and a read failure both end the count with what was found.
    if (entry == nullptr) break;
    if (MatchesDosPattern(entry->d_name, pattern)) ++count;
  }
  closedir(directory);
  return count;
}
