#pragma once
// The equivalent network of a loudspeaker: Rdc and Lvc, a second Lvc shunted
// by a second Rdc, in series with the parallel circuit of Cls, Rls and Lls
// that resonates at Fmax.

#include <cstdint>

#include "analysis/ComputeTSParameters.h"

// Cls (uF), Rls (ohm) and Lls (mH) from Fmax, Rdc, Qmec and Qele.
void ComputeNetworkElements(TSParameters& values);
// Magnitude in ohms of the network's impedance at frequencyHz.
double NetworkImpedance(double frequencyHz, const TSParameters& values);
// The network drawing at the right of the panel, and the simulated curve in
// ForeColor over the measured one. Level holds the simulated magnitudes only
// while the curve is drawn; afterwards it is the measured values again.
void OverlaySimulatedImpedance(int16_t slot, const TSParameters& values);
