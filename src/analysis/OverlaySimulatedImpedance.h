#pragma once
// The equivalent network over the analysis panel and its simulated curve.

#include <cstdint>

#include "analysis/ComputeTSParameters.h"

// The network drawing at the right of the panel, and the simulated curve in
// ForeColor over the measured one. Level holds the simulated magnitudes only
// while the curve is drawn; afterwards it is the measured values again.
void OverlaySimulatedImpedance(int16_t slot, const TSParameters& values);
