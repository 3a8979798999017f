#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "display/NumberToText.h"

namespace {

struct RealCase {
  double Value;
  int Width;
  int Decimals;
  const char* Expected;
};

TEST(NumberToText, RealsRoundAlignAndNeverCut) {
  const RealCase cases[] = {
      {3.14159, 0, 2, "3.14"},
      {3.14159, 8, 2, "    3.14"},
      {-3.14159, 8, 3, "  -3.142"},
      {0.125, 0, 2, "0.13"},  // an exact half: away from zero
      {0.145, 0, 2, "0.15"},  // the decimal value, not the binary 0.14499...
      {2.675, 0, 2, "2.68"},
      {1.005, 0, 2, "1.01"},
      {2.5, 0, 0, "3"},
      {-2.5, 0, 0, "-3"},
      {0.5, 0, 0, "1"},
      {1234.5, 0, 0, "1235"},
      {9.995, 0, 2, "10.00"},  // the carry runs into a new digit
      {0.9996, 0, 3, "1.000"},
      {99.96, 4, 1, "100.0"},  // wider than the field: never cut
      {123456.789, 3, 1, "123456.8"},
      {-0.04, 0, 1, "-0.0"},  // negative, though it rounds to zero
      {-1e-300, 6, 2, " -0.00"},
      {-0.0, 5, 1, "  0.0"},  // zero itself has no sign
      {-0.05, 0, 1, "-0.1"},
      {0.0, 6, 2, "  0.00"},
      {1e-7, 0, 3, "0.000"},
      {0.000123, 0, 5, "0.00012"},
      {1.0 / 3.0, 0, 10, "0.3333333333"},
      {1e20, 0, 0, "100000000000000000000"},
      {1.5e-3, 0, 3, "0.002"},
      {42.0, 7, 1, "   42.0"},
      {5.0, 0, -1, "5"},  // no decimals below zero
      {NAN, 5, 2, "  NaN"},
      {INFINITY, 5, 2, " +Inf"},
      {-INFINITY, 0, 2, "-Inf"},
  };
  for (const RealCase& c : cases) {
    ShortText text;
    AppendReal(text, c.Value, c.Width, c.Decimals);
    EXPECT_EQ(std::string(text.View()), c.Expected)
        << c.Value << " width " << c.Width << " decimals " << c.Decimals;
  }
}

TEST(NumberToText, IntegersAlignAndKeepTheirSign) {
  struct Case {
    int32_t Value;
    int Width;
    const char* Expected;
  } cases[] = {
      {0, 0, "0"},
      {42, 5, "   42"},
      {-42, 5, "  -42"},
      {12345, 3, "12345"},
      {7, -3, "7"},
      {INT32_MIN, 0, "-2147483648"},
      {INT32_MAX, 12, "  2147483647"},
  };
  for (const Case& c : cases) {
    ShortText text;
    AppendInteger(text, c.Value, c.Width);
    EXPECT_EQ(std::string(text.View()), c.Expected) << c.Value << " width " << c.Width;
  }
}

TEST(NumberToText, AppendsToWhatIsThereAndStopsAtTheTextLimit) {
  ShortText text;
  text.Assign("f=");
  AppendReal(text, 1.5, 4, 1);
  AppendInteger(text, -3, 3);
  EXPECT_EQ(std::string(text.View()), "f= 1.5 -3");

  ShortText huge;
  AppendReal(huge, 1e300, 0, 0);  // 301 digits
  EXPECT_EQ(huge.Length, ShortText::Capacity);
  EXPECT_EQ(huge.Chars[0], '1');
  ShortText wide;
  AppendInteger(wide, 1, 1000);
  EXPECT_EQ(wide.Length, ShortText::Capacity);
  EXPECT_EQ(wide.Chars[ShortText::Capacity - 1], '1');
}

}  // namespace
