#pragma once
#include <cstdint>

// Shift-F1 to Shift-F6: the slot alone on the screen, its loudspeaker
// parameters in the panel, the simulated curve over the measured one.
void AnalysisCommand(int16_t slot);
