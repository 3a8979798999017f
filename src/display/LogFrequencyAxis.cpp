#include <cmath>

#include "display/FrameParts.h"
#include "driver/ProgramState.h"

void ComputePlotBox() {
  State.PlotLeft = static_cast<int16_t>(State.MaxX / 12);
  State.PlotTop = 30;
  State.PlotWidth = static_cast<int16_t>(State.MaxX * 7 / 8);
  State.PlotHeight = static_cast<int16_t>(State.MaxY - 156);
}

bool HasAxisPlace(double freqHz) {
  return freqHz > 0 && std::isfinite(freqHz);
}

int LogFrequencyAxis(double freqHz) {
  // The logarithm is taken through this constant, not log10, so that a
  // frequency whose offset lies near a half rounds to the same pixel on every
  // machine that draws these screens. For any positive finite double the
  // result stays within about +-60000, so it fits an int.
  double decades = std::log(freqHz) / 2.302585093;
  return static_cast<int>(std::round((decades - 0.95) * (State.PlotWidth / 3.4) + 0.5));
}
