// What the header check takes from a file besides its messages (which the
// end-to-end tests check): the title and the result type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/CheckSpectrumHeader.h"
#include "spectrum/ReadSpectrumHeader.h"
#include "state/ProgramState.h"
#include "support/RunLyraplot.h"
#include "support/SpectrumFixture.h"

namespace {

TEST(CheckSpectrumHeader, TitleAndResultType) {
  struct Case {
    const char* Name;
    int LineNumber;  // the header line replaced, 0 for none
    std::string Line;
    bool Impedance;
    std::string Title;
    bool IsAutopower, IsImpedance, Rejected;
  };
  const std::vector<Case> cases = {
      {"Autopower", 0, "", false, "Bass driver in free air", true, false, false},
      {"Impedance", 0, "", true, "Bass driver in free air", false, true, false},
      {"TitleOnly", 2, "Title", false, "", true, false, false},
      {"TitleAndSeparator", 2, "Title:", false, "", true, false, false},
      {"AnySeparator", 2, "Title\xDBWoofer", false, "Woofer", true, false, false},
      {"LowerCaseTitleKey", 2, "title Woofer", false, "", false, false, true},
      {"TitleOfFullLength", 2, "Title " + std::string(249, 'w'), false, std::string(249, 'w'), true,
       false, false},
      {"ResultSeparator", 6, "Result type\tImpedance Spectrum [Ohm]", true,
       "Bass driver in free air", false, true, false},
      {"ResultTypeCut", 6, "Result type Autopower Spectrum [dB", false, "Bass driver in free air",
       false, false, true},
      {"ResultKeyOnly", 6, "Result type", false, "Bass driver in free air", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetProgramState();
    State.FileCount = 2;
    std::vector<std::string> lines = FixtureHeader(c.Impedance);
    if (c.LineNumber > 0) lines[c.LineNumber - 1] = c.Line;
    std::string bytes = JoinLines(lines) + "20\t1\t2\r\n";
    OpenTextMemory(State.SpectrumFile, reinterpret_cast<const uint8_t*>(bytes.data()),
                   bytes.size());
    const HeaderVerdict verdict = ReadSpectrumHeader(State.SpectrumFile, State.Slots[1]);
    EXPECT_TRUE(State.SpectrumFile.IsOpen);
    CloseTextFile(State.SpectrumFile);
    EXPECT_EQ(State.Slots[1].Title.View(), c.Title);
    EXPECT_EQ(State.Slots[1].IsAutopower, c.IsAutopower);
    EXPECT_EQ(State.Slots[1].IsImpedance, c.IsImpedance);
    EXPECT_EQ(verdict != HeaderAccepted, c.Rejected);
  }
}

// The check opens the file by the name as typed and leaves it open for
// start-up to close.
TEST(CheckSpectrumHeader, OpensByTypedNameAndLeavesFileOpen) {
  ScratchDirectory folder("lyraplot-test");
  folder.Write("Woofer.oct", FixtureFile({"20\t1\t2"}, true));
  std::string path = folder.Path + "/Woofer.oct";
  ResetProgramState();
  State.FileCount = 1;
  State.Slots[1].FileName.Assign("WOOFER.OCT");
  State.Slots[1].OpenPath = path.c_str();
  State.Slots[1].Rejected = true;
  CheckSpectrumHeader(1);
  EXPECT_FALSE(State.Slots[1].Rejected);
  EXPECT_TRUE(State.Slots[1].IsImpedance);
  ASSERT_TRUE(State.SpectrumFile.IsOpen);
  ShortText next;
  ReadTextLine(State.SpectrumFile, next);
  EXPECT_EQ(next.View(), "20\t1\t2");
  CloseTextFile(State.SpectrumFile);
}

}  // namespace
