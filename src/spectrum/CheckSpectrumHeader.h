#pragma once
#include <cstdint>

// Start-up's check of one candidate file for slot: opens it by the slot's
// OpenPath, takes Title and the result type, reports every defect. The
// caller tests Rejected and closes State.SpectrumFile if it is open.
void CheckSpectrumHeader(int16_t slot);
