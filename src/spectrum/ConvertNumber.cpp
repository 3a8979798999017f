#include "spectrum/ConvertNumber.h"

#include <charconv>
#include <system_error>

#include "driver/ProgramState.h"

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

double ParseDecimalNumber(std::string_view text, int16_t* badPosition) {
  size_t size = text.size();
  size_t i = 0;
  // The position (1-based) of the first character that does not fit, or of
  // the place just past the end when the text stops too early.
  auto fail = [&](size_t index) {
    *badPosition = static_cast<int16_t>(index + 1);
    return 0.0;
  };
  while (i < size && text[i] == ' ') ++i;
  size_t start = i;
  if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissaStart = i;
  if (i >= size || !IsDigit(text[i])) return fail(i);
  while (i < size && IsDigit(text[i])) ++i;
  if (i < size && text[i] == '.') {
    ++i;
    if (i >= size || !IsDigit(text[i])) return fail(i);
    while (i < size && IsDigit(text[i])) ++i;
  }
  size_t mantissaEnd = i;
  if (i < size && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= size || !IsDigit(text[i])) return fail(i);
    while (i < size && IsDigit(text[i])) ++i;
  }
  if (i < size) return fail(i);

  // from_chars takes no leading '+'; the grammar above already holds, so
  // whatever it reads is the whole number.
  const char* first = text.data() + (text[start] == '+' ? start + 1 : start);
  double value = 0;
  std::from_chars_result result = std::from_chars(first, text.data() + size, value);
  if (result.ec == std::errc::result_out_of_range) {
    std::string_view mantissa = text.substr(mantissaStart, mantissaEnd - mantissaStart);
    if (TooLarge(mantissa, text.substr(mantissaEnd))) return fail(start);
    value = 0;
  } else if (result.ec != std::errc() || result.ptr != text.data() + size) {
    return fail(start);  // cannot happen after the check above; refuse rather than guess
  }
  *badPosition = 0;
  return value;
}

double ConvertNumber(std::string_view field) {
  State.ScratchText.Assign(field);
  return ParseDecimalNumber(State.ScratchText.View(), &State.ValCode);
}
