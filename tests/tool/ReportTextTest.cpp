#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "tool/ReportText.h"

namespace {

TEST(ReportTextTest, ShortestRealReadsBackExactly) {
  const struct {
    double Value;
    const char* Text;
  } cases[] = {{35.7, "35.7"},  {0.1, "0.1"},   {-0.032, "-0.032"},
               {1e-5, "1e-05"}, {100.0, "100"}, {1.0 / 3.0, "0.3333333333333333"}};
  for (const auto& c : cases) {
    std::string text;
    report::AppendShortestReal(text, c.Value);
    EXPECT_EQ(text, c.Text);
  }
  for (double value : {1 - 0.9, 28.333333333333332, std::numeric_limits<double>::denorm_min(),
                       std::numeric_limits<double>::max()}) {
    std::string text;
    report::AppendShortestReal(text, value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
}

TEST(ReportTextTest, JsonStringsAreEscaped) {
  const struct {
    std::string Bytes;
    bool Cp437;
    const char* Json;
  } cases[] = {
      {"Bass \"12\" \\ A", true, R"("Bass \"12\" \\ A")"},
      {"tab\there\r\n\x1B\x7F", true, R"("tab\u0009here\u000D\u000A\u001B\u007F")"},
      {"8 \xEA, 3 \xE6"
       "F, 20\xF8",
       true, R"("8 \u03A9, 3 \u00B5F, 20\u00B0")"},
      {"caf\xC3\xA9.OCT", false, "\"caf\xC3\xA9.OCT\""},  // a UTF-8 file name passes
  };
  for (const auto& c : cases) {
    std::string json;
    report::AppendJsonString(json, c.Bytes, c.Cp437);
    EXPECT_EQ(json, c.Json);
  }
}

TEST(ReportTextTest, Cp437AsUtf8AndCsvFields) {
  std::string utf8;
  report::AppendCp437AsUtf8(utf8, "8 \xEA \x18\x7F");
  EXPECT_EQ(utf8, "8 \xCE\xA9 \xE2\x86\x91\xE2\x8C\x82");  // Ω, ↑, ⌂
  EXPECT_EQ(report::Utf8Length(utf8), 6u);

  const struct {
    const char* Text;
    const char* Field;
  } cases[] = {{"plain", "plain"},
               {"a,b", "\"a,b\""},
               {"say \"hi\"", "\"say \"\"hi\"\"\""},
               {"two\nlines", "\"two\nlines\""},
               {"", ""}};
  for (const auto& c : cases) {
    std::string field;
    report::AppendCsvField(field, c.Text);
    EXPECT_EQ(field, c.Field);
  }
}

}  // namespace
