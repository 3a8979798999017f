#pragma once
// Decimal text of doubles, locale-free: std::from_chars and std::to_chars
// where the C++ library has them for floating point, and the C library's
// correctly rounded strtod and printf where it does not (the WebAssembly
// build's library lacks them). Both give the same doubles and digits.

#include <charconv>

// Reads a number of the grammar digits[.digits][e[sign]digits] with an
// optional leading '-', as std::from_chars does: result_out_of_range (value
// untouched) when it overflows, or underflows to zero from non-zero digits.
std::from_chars_result ReadDecimalDouble(const char* first, const char* last, double& value);

// The shortest "d.ddde+XX" text that reads back as the same finite double.
std::to_chars_result WriteShortestScientific(char* first, char* last, double value);
