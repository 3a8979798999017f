#pragma once
#include <cstdint>

// Start-up's check of one candidate file for slot: opens it by the slot's
// OpenPath, takes Title and the result type, reports every defect. The
// caller tests Rejected and closes State.SpectrumFile if it is open.
void CheckSpectrumHeader(int16_t slot);

// The reading part of the check, on State.SpectrumFile already open (from a
// file or from memory): header lines 1 to 11, with the messages they call
// for. Leaves the file open.
void ReadSpectrumHeader(int16_t slot);
