#pragma once
// The data lines of a .OCT spectrum file, read from a file that is open
// (from disk or from memory). Only reads: the beeps the
// viewer gives for what it finds are the caller's business.

#include <cstdint>

#include "platform/TextFile.h"
#include "state/ProgramState.h"

struct SpectrumLines {
  int32_t Points = 0;       // data lines read into the slot's points, 0 to PointCapacity
  int32_t BadFields = 0;    // fields that are not numbers; each reads as 0
  bool Overflowed = false;  // lines beyond the capacity were left unread
};

// Reads the file from where it stands, which is its start: the first 11
// lines are the header and skipped. Sets slot's LineCount (the header lines
// included) and its points in Frequency, Level and Phase. Leaves the file
// open and Loaded as it was; a read error is fatal, as every read of a
// TextFile.
SpectrumLines ReadSpectrumLines(TextFile& file, SpectrumSlot& slot);
