#pragma once
// Where the range keys and AutoRange stop. The top of the scale and its
// labels are 16-bit numbers: RangeValue x 10 and (RangeValue - 5) x 10 for
// autopower data, RangeValue x 5 and 5 x RangeValue for impedance data. Past
// these bounds they would wrap (and sixteen doublings would reach a scale of
// 0 ohms), so the range simply stops changing there.

#include <cstdint>

constexpr int16_t MaxDbRange = 3276;   // top 32760 dB
constexpr int16_t MinDbRange = -3271;  // bottom label -32760 dB
constexpr int16_t MaxOhmRange = 4096;  // top 20480 ohms, the largest power of two that fits
constexpr int16_t MinOhmRange = 1;
