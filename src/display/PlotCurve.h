#pragma once
// One curve on the plot.

#include "state/ProgramState.h"

// A curve in the pen the caller has set, clipped to the plot box: slot's
// frequencies against values, which hold one value for each of its points
// and are read as the current view reads them (phase, ohms or dB).
void PlotCurve(const SpectrumSlot& slot, const double* values);
// The values of slot that the current view shows: Phase in the phase view,
// else Level.
const double* ShownValues(const SpectrumSlot& slot);
