#pragma once
// The keys in the PC keyboard buffer's encoding, the one definition that the
// window, the key decoders, the command loop and lyratool's key names share:
// an ordinary key is its character, an extended key a 0 followed by its scan
// code.

#include <cstdint>

// Scan codes. F1 to F10 are ScanF1 + 0 to 9, Shift-F1 to Shift-F10
// ScanShiftF1 + 0 to 9.
enum : uint8_t {
  ScanCtrlAt = 3,
  ScanShiftTab = 15,
  ScanF1 = 59,
  ScanF7 = 65,
  ScanF9 = 67,
  ScanF10 = 68,
  ScanHome = 71,
  ScanUp = 72,
  ScanPageUp = 73,
  ScanLeft = 75,
  ScanRight = 77,
  ScanEnd = 79,
  ScanDown = 80,
  ScanPageDown = 81,
  ScanInsert = 82,
  ScanDelete = 83,
  ScanShiftF1 = 84,
};

// The characters of the control keys.
enum : uint8_t { KeyBackspace = 8, KeyTab = 9, KeyEnter = 13, KeyEscape = 27 };
