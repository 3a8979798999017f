#pragma once
// Where PlotCurve places one point of a slot, as offsets from the top left
// corner of the plot box, in the current view and range.

#include <cstdint>

struct SpectrumSlot;

// False when the point has no place on the axes: a frequency that is zero,
// negative or not finite, or a value that is not finite in the current view.
// Offsets far outside the screen are clamped to +-1e9, never wrapped.
bool CurvePoint(const SpectrumSlot& slot, int point, int& x, int& y);
