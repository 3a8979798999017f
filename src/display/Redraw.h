#pragma once
#include <cstdint>

// One slot's curve in the pen the caller has set, clipped to the plot box.
void PlotCurve(int16_t slot);
// Cleared screen, frame, then every shown curve in slot order.
void Redraw();
