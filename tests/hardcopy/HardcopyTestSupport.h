#pragma once
// What the hardcopy tests share: a captured printer port and a scratch
// directory to make print files in.

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/DiskServices.h"
#include "platform/PrinterPort.h"

inline std::vector<uint8_t>& PortBytes() {
  static std::vector<uint8_t> bytes;
  return bytes;
}
inline void CapturePortByte(uint8_t byte) {
  PortBytes().push_back(byte);
}

// Every byte sent to the printer port lands in PortBytes() while one lives.
struct CapturedPort {
  CapturedPort() {
    PortBytes().clear();
    SetPrinterSinkForTesting(CapturePortByte);
  }
  ~CapturedPort() {
    SetPrinterSinkForTesting(nullptr);
    SetPrinterStatusForTesting(nullptr);
    SetDiskFreeForTesting(nullptr);
  }
};

// The test runs in a fresh directory of its own and goes back afterwards.
struct ScratchDirectory {
  std::string Path;
  std::string Previous;
  ScratchDirectory() {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) Previous = cwd;
    char pattern[] = "/tmp/lyra-hardcopy-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    Path = made != nullptr ? made : "/tmp";
    EXPECT_EQ(chdir(Path.c_str()), 0);
  }
  ~ScratchDirectory() {
    if (!Previous.empty() && chdir(Previous.c_str()) != 0) ADD_FAILURE() << "cannot go back";
    std::string command = "rm -rf '" + Path + "'";
    if (Path.rfind("/tmp/lyra-hardcopy-", 0) == 0 && std::system(command.c_str()) != 0) {
      ADD_FAILURE() << "cannot remove " << Path;
    }
  }
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool FileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}
