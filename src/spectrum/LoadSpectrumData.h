#pragma once
#include <cstdint>

// Reads the data lines of slot's file into Frequency, Level and Phase, once:
// a loaded slot is never read again.
void LoadSpectrumData(int16_t slot);
