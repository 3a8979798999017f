// The number conversion of the data fields, against the grammar written as a
// regular expression and against strtod for the value.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "spectrum/ConvertNumber.h"
#include "state/ProgramState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > ShortText::Capacity) return 0;  // a field is never longer than its line
  std::string_view text(reinterpret_cast<const char*>(data), size);
  int16_t bad = -1;
  double value = ParseDecimalNumber(text, &bad);

  Check(bad >= 0 && bad <= static_cast<int16_t>(size) + 1, "the bad position lies in the field");
  Check(bad == 0 || value == 0, "a refused field gives 0");
  Check(bad != 0 || std::isfinite(value), "an accepted field is finite");

  static const std::regex grammar(" *[+-]?[0-9]+(\\.[0-9]+)?([eE][+-]?[0-9]+)?");
  std::string copy(text);
  bool wellFormed = copy.find('\0') == std::string::npos && std::regex_match(copy, grammar);
  Check(wellFormed || bad != 0, "nothing outside the grammar is accepted");
  if (wellFormed) {
    errno = 0;
    double expected = std::strtod(copy.c_str(), nullptr);
    bool overflow = errno == ERANGE && std::isinf(expected);
    Check(overflow == (bad != 0), "a number is refused exactly when it is too large");
    // The value is the correctly rounded one; a result below the normal
    // range may read as 0.
    Check(
        overflow || value == expected || (std::fpclassify(expected) == FP_SUBNORMAL && value == 0),
        "the value is the nearest double");
  }

  // The state-writing form agrees and leaves the field in ScratchText.
  double again = ConvertNumber(text);
  Check(State.ValCode == bad && again == value, "ConvertNumber agrees with ParseDecimalNumber");
  Check(State.ScratchText.View() == text, "the field is left in ScratchText");
  return 0;
}
