#pragma once
// The logarithmic frequency axis that the grid, the labels and the curves
// all place their frequencies on.

#include <cmath>
#include <cstdint>

#include "display/ScreenRound.h"
#include "state/ProgramState.h"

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
