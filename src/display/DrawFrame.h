#pragma once
// The fixed part of every screen: title, status bar, legend, plot box, grid
// and labels, and the graphics screen it is drawn on.

#include <cstdint>
#include <string_view>

// The title line at the top of every screen.
constexpr std::string_view TitleText = "LYRAPLOT - 1/n octave band spectrum viewer";
// The status bar: the key names, 8 pixels a character, so that the key of F1
// to F6 begins at x = 56 (n - 1), "I-invers" at 336, the arrows (0x18, 0x19) at
// 408, "F9-hardcopy" at 480 and "F10-EXIT" at 576.
constexpr std::string_view StatusText =
    "F1-    F2-    F3-    F4-    F5-    F6-    I-invers \x18\x19-range F9-hardcopy F10-EXIT";

void InitDisplay();
void DrawFrame();
// Sets the pen colour (it stays set) and the text layout, draws text at (x, y).
void DrawLabel(int16_t x, int16_t y, int16_t color, int16_t horizontal, int16_t vertical,
               std::string_view text);
