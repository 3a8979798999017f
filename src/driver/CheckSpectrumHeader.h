#pragma once
// Start-up's check of one candidate file.

#include <cstdint>

// Opens the file for slot by the slot's OpenPath, reads its header (Title
// and the result type) and reports every defect on the console. The caller
// tests Rejected and closes State.SpectrumFile if it is open. False when the
// file could not be opened and no file is left: the program ends.
bool CheckSpectrumHeader(int16_t slot);
