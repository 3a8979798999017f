#pragma once
#include <cstdint>

// Reads and carries out keys until F10; closes the graphics screen.
void CommandLoop();
// RangeValue from the largest level of slot: the dB rule, or the ohm rule.
void AutoRange(int16_t slot, bool ohmRule);
