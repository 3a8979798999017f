#pragma once
// The viewer's loudspeaker analysis of one slot: AnalyseImpedance, then the
// parameter panel and the simulated curve.

#include <cstdint>

// The panel below the plot, and when every value was found the network
// drawing and the simulated curve. True when the analysis is complete; the
// caller beeps on false.
bool ComputeTSParameters(int16_t slot);
