// The digits are made here rather than by printf, whose decimal point
// follows the locale. Rounding works on the shortest decimal text that reads
// back as the same double (what the user typed, or what a program would
// print), with halves away from zero: 0.125 and 0.145 at two decimals give
// 0.13 and 0.15, 2.5 at none gives 3, -2.5 gives -3. A negative value keeps
// its minus sign when it rounds to zero (-0.04 at one decimal is "-0.0"); zero
// itself, of either sign, has none. NaN and infinities, which callers avoid,
// show as "NaN", "+Inf" and "-Inf".
#include "display/NumberToText.h"

#include <cmath>
#include <cstdlib>

#include "platform/DecimalChars.h"

namespace {

constexpr int MaxDecimals = ShortText::Capacity;
constexpr int MaxIntegerDigits = 310;  // DBL_MAX has 309

void AppendPadded(ShortText& text, const char* chars, int length, int width) {
  if (width > ShortText::Capacity) width = ShortText::Capacity;
  for (int i = length; i < width; ++i) text.Append(' ');
  text.Append(std::string_view(chars, static_cast<size_t>(length)));
}

}  // namespace

void AppendReal(ShortText& text, double value, int width, int decimals) {
  if (std::isnan(value)) {
    AppendPadded(text, "NaN", 3, width);
    return;
  }
  if (std::isinf(value)) {
    AppendPadded(text, value < 0 ? "-Inf" : "+Inf", 4, width);
    return;
  }
  if (decimals < 0) decimals = 0;
  if (decimals > MaxDecimals) decimals = MaxDecimals;

  // Shortest form: "d.ddde+XX" or "de-XX".
  char scientific[40];
  auto result =
      WriteShortestScientific(scientific, scientific + sizeof scientific - 1, std::fabs(value));
  *result.ptr = 0;       // to_chars leaves the text unterminated
  char significant[20];  // 17 digits at most
  int count = 0;
  const char* p = scientific;
  for (; p < result.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') significant[count++] = *p;
  }
  int exponent = std::atoi(p + 1);  // the first digit stands for 10^exponent

  // digits[i] stands for 10^(high - i), from one place above the first
  // digit (room for a carry) down to the last decimal.
  int high = (exponent > 0 ? exponent : 0) + 1;
  int low = -decimals;
  int total = high - low + 1;
  char digits[MaxIntegerDigits + 1 + MaxDecimals + 1];
  for (int i = 0; i < total; ++i) {
    int index = exponent - (high - i);  // into significant
    digits[i] = index >= 0 && index < count ? significant[index] : '0';
  }
  int firstDropped = exponent - (low - 1);
  if (firstDropped >= 0 && firstDropped < count && significant[firstDropped] >= '5') {
    int i = total - 1;
    while (digits[i] == '9') digits[i--] = '0';
    ++digits[i];
  }

  char out[sizeof digits + 2];
  int length = 0;
  int unitsIndex = high;               // digits[high] stands for 10^0
  if (value < 0) out[length++] = '-';  // -0.0 is zero, which has no sign
  int start = 0;
  while (start < unitsIndex && digits[start] == '0') ++start;
  for (int i = start; i <= unitsIndex; ++i) out[length++] = digits[i];
  if (decimals > 0) {
    out[length++] = '.';
    for (int i = unitsIndex + 1; i < total; ++i) out[length++] = digits[i];
  }
  AppendPadded(text, out, length, width);
}

void AppendInteger(ShortText& text, int32_t value, int width) {
  char out[12];
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  char reversed[11];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  int length = 0;
  if (value < 0) out[length++] = '-';
  while (count > 0) out[length++] = reversed[--count];
  AppendPadded(text, out, length, width);
}
