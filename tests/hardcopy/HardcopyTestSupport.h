#pragma once
// What the hardcopy tests share: a captured printer port, and a scratch
// directory to make print files in (support/Scratch.h).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DiskServices.h"
#include "platform/PrinterPort.h"
#include "support/Scratch.h"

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
