// The number grammar of the data fields, value and bad position together.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "spectrum/ConvertNumber.h"
#include "state/ProgramState.h"

namespace {

TEST(ConvertNumber, FieldsAgainstValueAndPosition) {
  struct Case {
    std::string Field;
    double Value;
    int16_t ValCode;
  };
  const std::vector<Case> cases = {
      {"20", 20, 0},
      {"71.5", 71.5, 0},
      {"-12.5", -12.5, 0},
      {"+3", 3, 0},
      {"   31.5", 31.5, 0},  // blanks in front are skipped
      {"1E3", 1000, 0},
      {"2.5e-2", 0.025, 0},
      {"4e+1", 40, 0},
      {"007.50", 7.5, 0},
      {"-0", 0, 0},
      {"", 0, 1},     // empty field
      {"   ", 0, 4},  // blanks only: the number is missing after them
      {"+", 0, 2},
      {"-", 0, 2},
      {"5.", 0, 3},  // a point needs fraction digits
      {".5", 0, 1},  // ... and digits in front
      {".", 0, 1},
      {"1e", 0, 3},
      {"1e+", 0, 4},
      {"1.e5", 0, 3},
      {"71.5 ", 0, 5},  // nothing may follow, not even a blank
      {"71,5", 0, 3},   // no other decimal mark
      {"12\t7", 0, 3},
      {"\t12", 0, 1},  // only the blank counts as a blank
      {"1 2", 0, 2},
      {"--1", 0, 2},
      {" +-1", 0, 3},
      {"1e5.0", 0, 4},
      {"inf", 0, 1},
      {"nan", 0, 1},
      {"-infinity", 0, 2},
      {"0x1A", 0, 2},
      {"1d3", 0, 2},
      {"1e400", 0, 1},  // too large for a double: the number as a whole
      {"  -1.8e308", 0, 3},
      {"99999e99999999999999999999", 0, 1},
      {"1e-400", 0, 0},  // too small: reads as 0, no error
      {"0.0000001e-99999999999999", 0, 0},
      {"0e99999", 0, 0},
      {"1.7976931348623157e308", DBL_MAX, 0},
      {"4.9406564584124654e-324", 4.9406564584124654e-324, 0},  // a denormal keeps its value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("field \"" + c.Field + "\"");
    State.ValCode = -1;
    EXPECT_EQ(ConvertNumber(c.Field), c.Value);
    EXPECT_EQ(State.ValCode, c.ValCode);
    EXPECT_EQ(State.ScratchText.View(), c.Field);
  }
}

// A field of a whole line's length: its position still fits ValCode.
TEST(ConvertNumber, LongFields) {
  std::string digits(255, '1');
  EXPECT_EQ(ConvertNumber(digits), std::stod(digits));
  EXPECT_EQ(State.ValCode, 0);
  EXPECT_EQ(ConvertNumber(std::string(254, ' ') + "x"), 0);
  EXPECT_EQ(State.ValCode, 255);
  EXPECT_EQ(ConvertNumber(std::string(255, ' ')), 0);
  EXPECT_EQ(State.ValCode, 256);
}

}  // namespace

namespace {

// The short-number path must give exactly what the general conversion gives.
TEST(ConvertNumber, SameValueAsFromChars) {
  uint64_t seed = 12345;
  char field[64];
  for (int n = 0; n < 20000; ++n) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    double magnitude = std::ldexp(static_cast<double>(seed >> 11), -53) * 1e6;
    int decimals = static_cast<int>((seed >> 3) % 18);
    if (n % 3 == 0) {
      std::snprintf(field, sizeof field, "%.*e", decimals, magnitude * ((seed & 1) ? -1 : 1));
    } else {
      std::snprintf(field, sizeof field, "%.*f", decimals, magnitude * ((seed & 1) ? -1 : 1));
    }
    double expected = 0;
    std::from_chars(field, field + std::strlen(field), expected);
    int16_t bad = -1;
    ASSERT_EQ(ParseDecimalNumber(field, &bad), expected) << field;
    ASSERT_EQ(bad, 0) << field;
  }
}

}  // namespace
