// Loading as the user meets it: F1 switches file 1 on, which reads its data
// lines; every field that is not a number beeps (BEL on standard output).
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/ConsoleCapture.h"
#include "support/RunLyraplot.h"
#include "support/SpectrumFixture.h"

namespace {

const std::string F1 = std::string("\0;", 2);
const std::string F10 = std::string("\0D", 2);

TEST(LoadEndToEnd, OneBeepPerBadFieldAndOneForExcessLines) {
  struct Case {
    const char* Name;
    std::vector<std::string> Data;
    int Beeps;
  };
  std::vector<std::string> full;
  for (int k = 0; k < 279; ++k) full.push_back(std::to_string(20 + k) + "\t60\t0");
  std::vector<std::string> exact(full.begin(), full.begin() + 278);
  const std::vector<Case> cases = {
      {"AllNumbers", {"20\t71.5\t-12.5", "25\t73.25\t-9"}, 0},
      {"BadFields", {"20\t71.5\t-12.5", "25\t73.25 \t-9", "31.5\t74,0", ""}, 1 + 2 + 3},
      {"ExactlyFull", exact, 0},
      {"OneLineTooMany", full, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScratchDirectory folder("lyraplot-test");
    folder.Write("A.OCT", FixtureFile(c.Data));
    RunResult result = RunLyraplot({"A.OCT"}, folder.Path, F1 + F10);
    EXPECT_EQ(CountBeeps(result.Out), c.Beeps);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
  }
}

// The file passed its check at start-up and is gone when its curve is first
// switched on: a run-time error with the DOS number of a missing file.
TEST(LoadEndToEnd, FileGoneSinceStartupIsARuntimeError) {
  ScratchDirectory folder("lyraplot-test");
  folder.Write("A.OCT", FixtureFile({"20\t71.5\t-12.5"}));
  RunningLyraplot run({"A.OCT", "x.txt"}, folder.Path);
  // The refusal of x.txt waits for a key, after A.OCT was checked and closed.
  std::string shown;
  pollfd output = {run.Out, POLLIN, 0};
  while (shown.find("Press any key") == std::string::npos && poll(&output, 1, 5000) > 0) {
    char buffer[4096];
    ssize_t count = read(run.Out, buffer, sizeof buffer);
    if (count <= 0) break;
    shown.append(buffer, static_cast<size_t>(count));
  }
  ASSERT_TRUE(run.Alive());
  ASSERT_EQ(unlink((folder.Path + "/A.OCT").c_str()), 0);
  run.Press(F1);
  RunResult result = run.Finish();
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_NE(result.Err.find("Runtime error 2"), std::string::npos) << result.Err;
  EXPECT_NE(result.Err.find("A.OCT"), std::string::npos) << result.Err;
}

}  // namespace
