#pragma once
// Number fields of the data lines. The grammar is checked here, character by
// character, so that nothing the C library would also accept ("inf", "nan",
// hexadecimal, a locale's decimal comma) slips through:
//
//   blanks*  [+|-]  digits  [. digits]  [(E|e) [+|-] digits]
//
// and nothing after it, not even a blank. Only the blank (32) counts as a
// blank. A decimal point needs digits on both sides: "5." and ".5" are
// refused, as are ".", "+" and "1e".
//
// The bad position counts from 1 over the whole field, leading blanks
// included. When the field ends where more was required ("", "   ", "+",
// "5.", "1e") it is the position just past the end, so an empty field gives 1.
// A number too large for a double is refused at the position of its first
// character after the blanks (the sign, or the first digit): the number as a
// whole does not fit. A number too small for a double (1e-400) is no error
// and reads as 0, since such a level or phase is 0 for every purpose of the
// viewer; a denormal keeps its value.

#include <cstdint>
#include <string_view>

// The value of text, or 0 when it is not a number; *badPosition becomes 0 on
// success, else the position of the first character that does not fit.
double ParseDecimalNumber(std::string_view text, int16_t* badPosition);

// Copies the field into State.ScratchText and converts it there; sets
// State.ValCode as ParseDecimalNumber sets its position.
double ConvertNumber(std::string_view field);
