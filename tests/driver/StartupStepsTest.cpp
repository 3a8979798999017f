// The start-up steps that leave no trace on the console: options and the
// choice of the data kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/StartupSteps.h"
#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "state/ProgramState.h"
#include "support/ConsoleCapture.h"

namespace {

TEST(ParseOptions, Table) {
  struct Case {
    std::vector<std::string> Parameters;
    int16_t OptionCount, PrintMode;
  };
  const std::vector<Case> cases = {
      {{"A.OCT"}, 0, 0},
      {{"-p1", "A.OCT"}, 1, 1},
      {{"-P1"}, 1, 1},
      {{"-p1", "-p0"}, 2, 0},  // the later one decides
      {{"-p1", "-p2"}, 2, 1},  // a digit other than 0 or 1 changes nothing
      {{"-p1", "-p"}, 2, 1},
      {{"-p10x", "A.OCT", "-"}, 2, 1},  // characters after the third are ignored
      {{"A.OCT", "-p1"}, 1, 1},         // options count wherever they stand
      {{"-d2", "-D1", "-x", "-h", "-?"}, 5, 0},
      {{"p1", "x-p1"}, 0, 0},
  };
  ConsoleCapture quiet;  // the help option's usage text
  SetKeyScript("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Parameters[0]);
    ResetProgramState();
    SetStartValues();
    std::vector<char*> argv = {const_cast<char*>("lyraplot")};
    for (const std::string& p : c.Parameters) argv.push_back(const_cast<char*>(p.c_str()));
    ParseOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(State.OptionCount, c.OptionCount);
    EXPECT_EQ(State.PrintMode, c.PrintMode);
    EXPECT_EQ(State.PrinterType, 1);
  }
}

TEST(ChooseDataKind, Table) {
  struct Case {
    std::vector<bool> Autopower;  // one entry per accepted slot
    int16_t DataKind;
    bool Mixed;
  };
  const std::vector<Case> cases = {
      {{true, true}, AutopowerKind, false}, {{false, false}, ImpedanceKind, false},
      {{true, false}, NoKind, true},        {{false, false, true}, NoKind, true},
      {{}, ImpedanceKind, false},  // nothing accepted: shown as not available anyway
  };
  ConsoleCapture quiet;  // the mixed-kinds warning
  SetKeyScript("");
  for (const Case& c : cases) {
    ResetProgramState();
    State.ShownCount = 3;
    State.FileCount = static_cast<int16_t>(c.Autopower.size());
    for (size_t i = 0; i < c.Autopower.size(); ++i) {
      State.Slots[i + 1].IsAutopower = c.Autopower[i];
      State.Slots[i + 1].IsImpedance = !c.Autopower[i];
    }
    ChooseDataKind();
    EXPECT_EQ(State.DataKind, c.DataKind);
    EXPECT_EQ(State.MixedTypes, c.Mixed);
    EXPECT_EQ(State.ShownCount, 0);
  }
}

}  // namespace
