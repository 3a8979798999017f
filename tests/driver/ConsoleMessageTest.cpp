// The console messages in the program's own process: texts, marks, and the
// two ways to exit code 255.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/ShowConsoleMessage.h"
#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "state/ProgramState.h"
#include "support/ConsoleCapture.h"
#include "support/RunLyraplot.h"

namespace {

class ConsoleMessage : public testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    SetKeyScript("");  // a key is always waiting
    Console.Clear();
    State.FileCount = 3;
    State.Slots[2].FileName.Assign("WOOFER.OCT");
  }
  ConsoleCapture Console;
};

TEST_F(ConsoleMessage, TextsAndMarks) {
  struct Case {
    uint8_t Kind;
    std::vector<std::string> Lines;
    bool Usage;
    bool Marks;
  };
  const std::string prompt = "Press any key to continue . . .";
  const std::vector<Case> cases = {
      {InvalidFileName,
       {"Error: WOOFER.OCT is no valid filename -> file ignored! Correct usage:"},
       true,
       true},
      {TooManyFiles,
       {"Error: too many arguments passed over, only 6 files accepted!"},
       true,
       false},
      {ForeignFile,
       {"Error: data of file WOOFER.OCT not created with TAMRIX.EXE -> file ignored"},
       false,
       true},
      {BadStructure,
       {"Error: incorrect data structure -> file WOOFER.OCT ignored", prompt},
       false,
       true},
      {MixedKinds,
       {"Warning: Autopower and Impedance data cannot be displayed in paralell!", prompt},
       false,
       false},
      {Help, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    Console.Clear();
    State.Slots[2].Rejected = false;
    ShowConsoleMessage(c.Kind, 2);
    std::vector<std::string> expected = c.Lines;
    std::vector<std::string> usage = UsageLines();
    if (c.Usage) expected.insert(expected.end(), usage.begin(), usage.end());
    EXPECT_EQ(Console.Text(), Lines(expected));
    EXPECT_EQ(State.Slots[2].Rejected, c.Marks);
    EXPECT_FALSE(State.Slots[1].Rejected);
  }
}

// A file name that fills a whole text still makes the whole message.
TEST_F(ConsoleMessage, LongestNameIsNotCut) {
  const std::string name = std::string(251, 'N') + ".OCT";
  State.Slots[2].FileName.Assign(name);
  ShowConsoleMessage(ForeignFile, 2);
  EXPECT_EQ(Console.Text(),
            "Error: data of file " + name + " not created with TAMRIX.EXE -> file ignored\n");
}

// These end the program (with 255, as the end-to-end tests check); the other
// messages let it go on.
TEST_F(ConsoleMessage, NoFileNameEndsTheProgram) {
  EXPECT_FALSE(ShowConsoleMessage(NoFileName, 0));
}

TEST_F(ConsoleMessage, LastCandidateRefusedEndsTheProgram) {
  State.FileCount = 1;
  EXPECT_FALSE(ShowConsoleMessage(InvalidFileName, 2));
  State.FileCount = 2;
  EXPECT_TRUE(ShowConsoleMessage(InvalidFileName, 2));
}

}  // namespace
