#pragma once
// The pieces of the frame that the curves and the other screens share: the
// plot box, the frequency axis, the legend's name part and the fixed texts.

#include <cmath>
#include <cstdint>
#include <string_view>

#include "display/ScreenRound.h"
#include "driver/ProgramState.h"

// The title line at the top of every screen.
constexpr std::string_view TitleText = "LYRAPLOT - 1/n octave band spectrum viewer";
// The status bar: the key names, 8 pixels a character, so that the key of F1
// to F6 begins at x = 56 (n - 1), "I-invers" at 336, the arrows (0x18, 0x19) at
// 408, "F9-hardcopy" at 480 and "F10-EXIT" at 576.
constexpr std::string_view StatusText =
    "F1-    F2-    F3-    F4-    F5-    F6-    I-invers \x18\x19-range F9-hardcopy F10-EXIT";

// Writes PlotLeft, PlotTop, PlotWidth and PlotHeight from MaxX and MaxY.
void ComputePlotBox();

// Only a positive, finite frequency has a place on the logarithmic axis.
inline bool HasAxisPlace(double freqHz) {
  return freqHz > 0 && std::isfinite(freqHz);
}

// x offset from PlotLeft of a frequency in Hz (one with HasAxisPlace) on the
// logarithmic axis, which spans 3.4 decades from about 8.9 Hz to about
// 22.4 kHz. Inline, as every redraw places every point anew.
inline int LogFrequencyAxis(double freqHz, double pixelsPerDecade) {
  // The axis is defined with this constant, not with log10: the two differ
  // in the last bits, enough to move a frequency whose offset lies near a
  // half to the next pixel. For any positive finite double the offset stays
  // within about +-60000.
  double decades = std::log(freqHz) / 2.302585093;
  return ScreenRound((decades - 0.95) * pixelsPerDecade + 0.5);
}
inline double PixelsPerDecade() {
  return State.PlotWidth / 3.4;
}
inline int LogFrequencyAxis(double freqHz) {
  return LogFrequencyAxis(freqHz, PixelsPerDecade());
}

// The part of slot's FileName that the legend shows: the name without ".OCT"
// for short names, the last 12 characters for long ones.
std::string_view NamePart(int16_t slot);
