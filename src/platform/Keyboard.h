#pragma once
// The key buffer behind KeyWaiting and GetKey, fed by the window, a raw
// terminal or piped standard input. Keys are in the PC buffer's encoding: an
// ordinary key is its character, an extended key a 0 followed by its scan code.

#include <cstdint>
#include <string_view>

// True when a key is waiting (also while the scan code of an extended key is
// still to be fetched). Takes nothing.
bool KeyWaiting();
// Waits for a key and takes it.
uint8_t GetKey();

// Replaces every key source by this byte stream in the PC encoding; when it
// runs out, an F10 stays waiting for ever. For tests and lyratool render.
void SetKeyScript(std::string_view bytes);

// Scan codes of the keys the program uses.
enum : uint8_t {
  ScanF1 = 59, ScanF7 = 65, ScanF8 = 66, ScanF9 = 67, ScanF10 = 68,
  ScanShiftF1 = 84, ScanUp = 72, ScanDown = 80, ScanLeft = 75, ScanRight = 77,
};
