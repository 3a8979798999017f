#include "platform/DecimalChars.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#if defined(__cpp_lib_to_chars)

std::from_chars_result ReadDecimalDouble(const char* first, const char* last, double& value) {
  return std::from_chars(first, last, value);
}

std::to_chars_result WriteShortestScientific(char* first, char* last, double value) {
  return std::to_chars(first, last, value, std::chars_format::scientific);
}

#else

std::from_chars_result ReadDecimalDouble(const char* first, const char* last, double& value) {
  // Numbers the callers read are short; a longer one cannot be a number the
  // grammar let through, so it reads as nothing.
  char text[512];
  size_t length = static_cast<size_t>(last - first);
  if (length == 0 || length >= sizeof text) return {first, std::errc::invalid_argument};
  std::memcpy(text, first, length);
  text[length] = 0;
  char* end = nullptr;
  double parsed = std::strtod(text, &end);
  if (end == text) return {first, std::errc::invalid_argument};
  const char* stop = first + (end - text);
  bool nonZeroDigit = false;
  for (const char* p = text; p < end && *p != 'e' && *p != 'E'; ++p) {
    if (*p >= '1' && *p <= '9') nonZeroDigit = true;
  }
  if (std::isinf(parsed) || (parsed == 0 && nonZeroDigit)) {
    return {stop, std::errc::result_out_of_range};
  }
  value = parsed;
  return {stop, std::errc()};
}

std::to_chars_result WriteShortestScientific(char* first, char* last, double value) {
  char text[40];
  int length = 0;
  // The fewest significant digits that read back as the value; printf rounds
  // each correctly, so the first that does is the nearest of that length.
  for (int precision = 0; precision <= 16; ++precision) {
    length = std::snprintf(text, sizeof text, "%.*e", precision, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  if (length < 0 || length > last - first) return {last, std::errc::value_too_large};
  std::memcpy(first, text, static_cast<size_t>(length));
  return {first + length, std::errc()};
}

#endif
