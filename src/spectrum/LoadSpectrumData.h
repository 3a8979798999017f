#pragma once
// The viewer's loading of a slot's data lines.

#include <cstdint>

// Reads the data lines of slot's file into Frequency, Level and Phase, once:
// a loaded slot is never read again. One beep per field that is not a
// number, and one for all lines beyond the capacity.
void LoadSpectrumData(int16_t slot);
