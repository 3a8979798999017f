#pragma once
// The pen of each slot: the colour and line style of its legend sample and
// its curve.

#include <cstdint>

struct Pen {
  int16_t Color;
  int16_t Style;
  uint16_t Pattern;  // for UserLine
};

// Colour and line style of slot n's legend sample and curve.
Pen SlotPen(int16_t slot);
// Sets the pen to SlotPen(slot).
void UseSlotPen(int16_t slot);
