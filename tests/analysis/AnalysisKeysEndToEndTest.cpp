// Shift-F1 in the real viewer with piped keys: the beeps are the only thing
// the analysis writes to standard output.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/ConsoleCapture.h"
#include "support/RunLyraplot.h"
#include "support/Scratch.h"
#include "support/SpectrumFixture.h"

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
    std::vector<std::string> bands;
    for (auto [f, z] : c.Points) {
      char line[64];
      std::snprintf(line, sizeof line, "%g\t%g\t0", f, z);
      bands.push_back(line);
    }
    scratch.Write("S.OCT",
                  FixtureFile(bands, {.Impedance = !c.Autopower, .Title = "t", .Notes = false}));
    // Shift-F1 (0, 84), then F10 (0, 68).
    const RunResult run = RunLyraplot({"S.OCT"}, dir, std::string("\0T\0D", 4));
    ASSERT_EQ(run.Signal, 0);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(CountBeeps(run.Out), c.Beeps);
  }
}

}  // namespace
