#pragma once
// The equivalent network of a loudspeaker: Rdc and Lvc, a second Lvc shunted
// by a second Rdc, in series with the parallel circuit of Cls, Rls and Lls
// that resonates at Fmax.

#include <cstdint>

#include "analysis/TSParameters.h"

// Cls (uF), Rls (ohm) and Lls (mH) from Fmax, Rdc, Qmec and Qele.
void ComputeNetworkElements(TSParameters& values);
// Magnitude in ohms of the network's impedance at frequencyHz.
double NetworkImpedance(double frequencyHz, const TSParameters& values);
