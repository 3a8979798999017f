#pragma once
// Every message the program writes on the text console before the graphics
// screen opens.

#include <cstdint>

enum : uint8_t {
  NoFileName = 0, InvalidFileName = 1, TooManyFiles = 2, ForeignFile = 3,
  BadStructure = 4, MixedKinds = 5, Help = 6,
};

// slot names the file for InvalidFileName, ForeignFile and BadStructure.
// Ends the program with exit code 255 for NoFileName, and for
// InvalidFileName when FileCount is 1.
void ShowConsoleMessage(uint8_t kind, int16_t slot);
