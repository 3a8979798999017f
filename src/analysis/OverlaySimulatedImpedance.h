#pragma once
// The equivalent network over the analysis panel and its simulated curve.

#include <cstdint>

#include "analysis/TSParameters.h"

// The network drawing at the right of the panel, and the simulated curve in
// ForeColor over the measured one. Changes nothing of the slot.
void OverlaySimulatedImpedance(int16_t slot, const TSParameters& values);
