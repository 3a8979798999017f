#pragma once
// The fixed part of every screen and the geometry the curves rely on.

#include <cstdint>
#include <string_view>

struct Pen {
  int16_t Color;
  int16_t Style;
  uint16_t Pattern;  // for UserLine
};

void InitDisplay();
void DrawFrame();
// Sets the pen colour (it stays set) and the text layout, draws text at (x, y).
void DrawLabel(int16_t x, int16_t y, int16_t color, int16_t horizontal, int16_t vertical,
               std::string_view text);
// Colour and line style of slot n's legend sample and curve.
Pen SlotPen(int16_t slot);
// Sets the pen to SlotPen(slot).
void UseSlotPen(int16_t slot);
