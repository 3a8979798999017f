#pragma once
// One curve on the plot.

#include <cstdint>

// One slot's curve in the pen the caller has set, clipped to the plot box.
void PlotCurve(int16_t slot);
