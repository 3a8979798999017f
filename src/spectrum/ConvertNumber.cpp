#include "spectrum/ConvertNumber.h"

#include <charconv>
#include <system_error>

#include "platform/DecimalChars.h"
#include "state/ProgramState.h"

static bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether a number that from_chars found out of range is too large (rather
// than too small): its decimal magnitude is that of its first non-zero digit
// plus the exponent, saturated far beyond the range of a double.
static bool TooLarge(std::string_view mantissa, std::string_view exponent) {
  long magnitude = 0;
  size_t point = mantissa.find('.');
  size_t intDigits = point == std::string_view::npos ? mantissa.size() : point;
  bool found = false;
  for (size_t i = 0; i < mantissa.size() && !found; ++i) {
    if (mantissa[i] == '.' || mantissa[i] == '0') continue;
    found = true;
    magnitude =
        i < intDigits ? static_cast<long>(intDigits - i - 1) : -static_cast<long>(i - intDigits);
  }
  long exponentValue = 0;
  bool negative = false;
  for (char c : exponent) {
    if (c == '-') negative = true;
    if (IsDigit(c) && exponentValue < 1000000) exponentValue = exponentValue * 10 + (c - '0');
  }
  return magnitude + (negative ? -exponentValue : exponentValue) > 0;
}

// Powers of ten that a double holds exactly.
static constexpr double ExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double ParseDecimalNumber(std::string_view text, int16_t* badPosition) {
  size_t size = text.size();
  size_t i = 0;
  // The position (1-based) of the first character that does not fit, or of
  // the place just past the end when the text stops too early.
  auto fail = [&](size_t index) {
    *badPosition = static_cast<int16_t>(index + 1);
    return 0.0;
  };
  // The digits as one integer while it stays exact, and the power of ten
  // that scales it, for the common short numbers.
  uint64_t digits = 0;
  bool exact = true;
  long scale = 0;
  auto take = [&](char c) {
    if (digits < (uint64_t{1} << 53) / 10) {
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
    } else {
      exact = false;
    }
  };

  while (i < size && text[i] == ' ') ++i;
  size_t start = i;
  bool negative = i < size && text[i] == '-';
  if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissaStart = i;
  if (i >= size || !IsDigit(text[i])) return fail(i);
  while (i < size && IsDigit(text[i])) take(text[i++]);
  if (i < size && text[i] == '.') {
    ++i;
    if (i >= size || !IsDigit(text[i])) return fail(i);
    while (i < size && IsDigit(text[i])) {
      take(text[i++]);
      --scale;
    }
  }
  size_t mantissaEnd = i;
  if (i < size && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool exponentNegative = i < size && text[i] == '-';
    if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= size || !IsDigit(text[i])) return fail(i);
    long exponent = 0;
    while (i < size && IsDigit(text[i])) {
      if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    scale += exponentNegative ? -exponent : exponent;
  }
  if (i < size) return fail(i);

  *badPosition = 0;
  // An exact integer times or divided by an exact power of ten is rounded
  // once, so it is the correctly rounded value, as from_chars would give.
  if (exact && scale >= -22 && scale <= 22) {
    double value = static_cast<double>(digits);
    value = scale >= 0 ? value * ExactPowers[scale] : value / ExactPowers[-scale];
    return negative ? -value : value;
  }

  // from_chars takes no leading '+'; the grammar above already holds, so
  // whatever it reads is the whole number.
  const char* first = text.data() + (text[start] == '+' ? start + 1 : start);
  double value = 0;
  std::from_chars_result result = ReadDecimalDouble(first, text.data() + size, value);
  if (result.ec == std::errc::result_out_of_range) {
    std::string_view mantissa = text.substr(mantissaStart, mantissaEnd - mantissaStart);
    if (TooLarge(mantissa, text.substr(mantissaEnd))) return fail(start);
    value = 0;
  } else if (result.ec != std::errc() || result.ptr != text.data() + size) {
    return fail(start);  // cannot happen after the check above; refuse rather than guess
  }
  return value;
}

double ConvertNumber(std::string_view field) {
  State.ScratchText.Assign(field);
  return ParseDecimalNumber(State.ScratchText.View(), &State.ValCode);
}
