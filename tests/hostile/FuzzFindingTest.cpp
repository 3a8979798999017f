// Inputs the fuzz targets found faults with, kept so that the faults stay
// mended. Each runs in the normal suite, and under the sanitizers in theirs.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/ShortText.h"

// An empty field is an empty view with no pointer behind it; copying it must
// not hand memcpy a null source (undefined even for 0 bytes).
TEST(FuzzFinding, ShortTextTakesAnEmptyViewWithoutAPointer) {
  ShortText text;
  text.Assign("20");
  text.Append(std::string_view{});
  EXPECT_EQ(text.View(), "20");
  text.Assign(std::string_view{});
  EXPECT_TRUE(text.Empty());
  EXPECT_EQ(text.Chars[0], 0);
}
