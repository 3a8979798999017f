#pragma once
#include <cstdint>

// Reads the data lines of slot's file into Frequency, Level and Phase, once:
// a loaded slot is never read again.
void LoadSpectrumData(int16_t slot);

// The line loop of the load, on State.SpectrumFile already open (from a file
// or from memory): sets LineCount and the points, one beep per field that is
// not a number. Lines beyond the capacity are skipped with one beep in all.
// Leaves the file open and Loaded as it was.
void ReadSpectrumLines(int16_t slot);
