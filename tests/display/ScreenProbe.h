#pragma once
// Reading the framebuffer back in the display and command-loop tests.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "display/DrawFrame.h"
#include "platform/Graphics.h"
#include "state/ProgramState.h"

inline std::vector<uint8_t> Snapshot() {
  const uint8_t* pixels = FramebufferPixels();
  return std::vector<uint8_t>(pixels, pixels + ScreenWidth * ScreenHeight);
}

inline int16_t PixelOf(const std::vector<uint8_t>& shot, int x, int y) {
  return shot[static_cast<size_t>(y) * ScreenWidth + static_cast<size_t>(x)];
}

// Pixels of color in the rectangle, both corners included.
inline int CountColor(int16_t color, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) count += ReadPixel(x, y) == color;
  return count;
}

// True when the rectangle of the screen holds exactly what this text alone,
// drawn at (x, y) with this layout on a cleared screen, gives there. The
// screen is left cleared with the text on it.
inline bool RegionShowsText(int left, int top, int right, int bottom, int16_t x, int16_t y,
                            int16_t horizontal, int16_t vertical, std::string_view text) {
  std::vector<uint8_t> before = Snapshot();
  SetBackground(State.BackColor);
  ClearScreen();
  DrawLabel(x, y, State.ForeColor, horizontal, vertical, text);
  bool same = true;
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column)
      same = same && PixelOf(before, column, row) == ReadPixel(column, row);
  return same;
}
