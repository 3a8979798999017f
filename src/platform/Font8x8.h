#pragma once
// The 8 x 8 pixel glyphs of the 256 code page 437 characters.

#include <cstdint>

// Font8x8[c][row]: top row first; bit 7 is the leftmost of the eight columns.
extern const uint8_t Font8x8[256][8];
