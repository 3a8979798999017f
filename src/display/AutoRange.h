#pragma once
// The range that shows a slot's curve whole.

#include <cstdint>

// RangeValue from the largest level of slot: the dB rule, or the ohm rule.
void AutoRange(int16_t slot, bool ohmRule);
