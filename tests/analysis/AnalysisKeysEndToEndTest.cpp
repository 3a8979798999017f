// Shift-F1 in the real viewer with piped keys: the beeps are the only thing
// the analysis writes to standard output.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/Scratch.h"

namespace {

TEST(AnalysisKeysEndToEnd, BeepsOfTheViewer) {
  ScratchDirectory scratch("lyra-keys");
  ASSERT_FALSE(scratch.Path.empty());
  const std::string& dir = scratch.Path;
  struct Case {
    const char* Name;
    bool Autopower;
    std::vector<std::pair<double, double>> Points;
    int Beeps;
  };
  const Case cases[] = {
      {"complete", false, {{10, 6}, {20, 8}, {30, 20}, {40, 54}, {50, 20}, {60, 9}, {70, 10}}, 0},
      {"no crossing below", false, {{10, 30}, {20, 40}, {30, 50}, {40, 5}, {50, 4}}, 1},
      {"large deviation", false, {{20, 4}, {40, 8}, {100, 16}, {160, 8}, {400, 4}}, 1},
      {"autopower file", true, {{10, 60}, {20, 70}, {30, 60}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string text = "#This file contains data created by TAMRIX.EXE\r\nTitle t\r\n\r\n\r\n\r\n";
    text += c.Autopower ? "Result type Autopower Spectrum [dB]\r\n\r\n\r\n\r\n\r\nF [Hz]\tAmpl "
                          "[dB]\tPhase [\xF8]\r\n"
                        : "Result type Impedance Spectrum [Ohm]\r\n\r\n\r\n\r\n\r\nF [Hz]\tImp "
                          "[Ohm]\tPhase [\xF8]\r\n";
    for (auto [f, z] : c.Points) {
      char line[64];
      std::snprintf(line, sizeof line, "%g\t%g\t0\r\n", f, z);
      text += line;
    }
    scratch.Write("S.OCT", text);
    // Shift-F1 (0, 84), then F10 (0, 68).
    const std::string command =
        "cd '" + dir + "' && printf '\\0T\\0D' | '" LYRAPLOT_BIN "' S.OCT >out.txt 2>/dev/null";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    int beeps = 0;
    for (char ch : ReadFileText(dir + "/out.txt")) beeps += ch == '\a';
    EXPECT_EQ(beeps, c.Beeps);
  }
}

}  // namespace
