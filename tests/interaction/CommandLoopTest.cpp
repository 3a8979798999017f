// The command loop driven by key scripts, against the state and the screen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "display/DrawFrame.h"
#include "display/ScreenProbe.h"
#include "interaction/CommandLoop.h"
#include "platform/Console.h"
#include "platform/Graphics.h"
#include "platform/Keyboard.h"
#include "state/ProgramState.h"
#include "support/ConsoleCapture.h"
#include "support/Scratch.h"
#include "support/SpectrumFixture.h"

using namespace std::string_literals;

namespace {

// Keys in the PC buffer's encoding.
const std::string F1 = "\0;"s, F2 = "\0<"s, F3 = "\0="s, F7 = "\0A"s, F8 = "\0B"s, F9 = "\0C"s,
                  F10 = "\0D"s, Up = "\0H"s, Down = "\0P"s, Left = "\0K"s, ShiftF1 = "\0T"s,
                  ShiftF2 = "\0U"s, ShiftF7 = "\0Z"s;

std::string Times(const std::string& key, int count) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += key;
  return keys;
}

enum FileKind { Db, Ohm };
struct File {
  FileKind Kind;
  double Peak;  // largest level of the file
};

class Loop : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(Dir.empty()); }

  // Start-up's work, done directly: the files in slots 1 to n, the data kind
  // chosen, the first frame drawn, and a red marker pixel at (0, 0) that
  // only a redraw removes.
  void Start(const std::vector<File>& files, int16_t range = 0) {
    ResetProgramState();
    ForceHeadless(true);
    Console.Clear();
    State.ForeColor = 15;
    State.FileCount = static_cast<int16_t>(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      int16_t n = static_cast<int16_t>(i + 1);
      Paths[n] = Dir + "/S" + std::to_string(n) + ".OCT";
      WriteFile(Paths[n], files[i]);
      SpectrumSlot& slot = State.Slots[n];
      slot.FileName.Assign("S" + std::to_string(n) + ".OCT");
      slot.OpenPath = Paths[n].c_str();
      slot.Title.Assign("slot " + std::to_string(n));
      slot.IsAutopower = files[i].Kind == Db;
      slot.IsImpedance = files[i].Kind == Ohm;
      if (files[i].Kind != files[0].Kind) State.MixedTypes = true;
    }
    State.DataKind = State.MixedTypes      ? NoKind
                     : files.empty()       ? AutopowerKind
                     : files[0].Kind == Db ? AutopowerKind
                                           : ImpedanceKind;
    State.RangeValue = range;
    InitDisplay();
    DrawFrame();
    SetPenColor(4);
    DrawLine(0, 0, 0, 0);
  }
  void Press(const std::string& keys) {
    Script = keys;
    SetKeyScript(Script);
    CommandLoop();
  }
  int Beeps() const { return Console.Beeps(); }
  bool Redrawn() { return ReadPixel(0, 0) != 4; }
  std::string ShownSlots() const {
    std::string shown;
    for (int n = 1; n <= State.FileCount; ++n) shown += State.Slots[n].Shown ? '1' : '0';
    return shown;
  }

  ScratchDirectory Scratch{"lyraloop"};
  ConsoleCapture Console;
  const std::string& Dir = Scratch.Path;
  std::string Script, Paths[SlotCount + 1];

 private:
  static void WriteFile(const std::string& path, const File& file) {
    double below = file.Kind == Db ? file.Peak - 20 : file.Peak / 2;
    char band[3][64];
    std::snprintf(band[0], sizeof band[0], "100\t%.4f\t10", below);
    std::snprintf(band[1], sizeof band[1], "1000\t%.4f\t0", file.Peak);
    std::snprintf(band[2], sizeof band[2], "5000\t%.4f\t-10", below);
    ASSERT_TRUE(WriteFileText(
        path, FixtureFile({band[0], band[1], band[2]},
                          {.Impedance = file.Kind == Ohm, .Title = "t", .Notes = false})));
  }
};

TEST_F(Loop, KeysChangeTheStateAsTheyAsk) {
  struct Scenario {
    const char* Name;
    std::vector<File> Files;
    int16_t StartRange;
    std::string Keys;
    const char* Shown;
    int16_t DataKind, Range;
    bool Phase, Inverted;
    int Beeps;
    bool Redrawn;
  };
  const File a87{Db, 87.3}, a55{Db, 55}, z37{Ohm, 37.2}, z40{Ohm, 40};
  const Scenario scenarios[] = {
      {"F1 switches on and sets the range", {a87}, 0, F1, "1", 1, 8, false, false, 0, true},
      {"F1 again switches off, range kept", {a87}, 0, F1 + F1, "0", 1, 8, false, false, 0, true},
      {"two curves", {a87, a55}, 0, F1 + F2, "11", 1, 8, false, false, 0, true},
      {"second of two off: range from it",
       {a87, a55},
       0,
       F1 + F2 + F2,
       "10",
       1,
       5,
       false,
       false,
       0,
       true},
      {"first decides the kind", {a87, z37}, 0, F2, "01", 2, 8, false, false, 0, true},
      {"other kind refused", {a87, z37}, 0, F1 + F2, "10", 1, 8, false, false, 1, true},
      {"other kind after all off", {a87, z37}, 0, F1 + F1 + F2, "01", 2, 8, false, false, 0, true},
      {"40 ohms", {z40}, 0, F1, "1", 2, 16, false, false, 0, true},
      {"ohm range up", {z37}, 0, F1 + Up, "1", 2, 16, false, false, 0, true},
      {"ohm range down", {z37}, 0, F1 + Down, "1", 2, 4, false, false, 0, true},
      {"ohm range down stops at 1",
       {z37},
       0,
       F1 + Times(Down, 5),
       "1",
       2,
       1,
       false,
       false,
       0,
       true},
      {"dB range up", {a87}, 0, F1 + Up + Up, "1", 1, 10, false, false, 0, true},
      {"dB range below 0", {a87}, 0, F1 + Times(Down, 10), "1", 1, -2, false, false, 0, true},
      {"mixed, nothing shown: range without redraw",
       {a87, z37},
       4,
       Up,
       "00",
       0,
       8,
       false,
       false,
       0,
       false},
      {"mixed, nothing shown: down", {a87, z37}, 4, Down, "00", 0, 2, false, false, 0, false},
      {"one kind, nothing shown: redraw", {a87}, 0, Up, "0", 1, 1, false, false, 0, true},
      {"F7 with nothing shown beeps", {a87}, 0, F7, "0", 1, 0, false, false, 1, false},
      {"F7 phase view", {a87}, 0, F1 + F7, "1", 1, 8, true, false, 0, true},
      {"phase view outlives the curve", {a87}, 0, F1 + F7 + F1, "0", 1, 8, true, false, 0, true},
      {"I inverts", {a87}, 0, "I", "0", 1, 0, false, true, 0, true},
      {"i inverts back", {a87}, 0, "Ii", "0", 1, 0, false, false, 0, true},
      {"no file: I still works", {}, 0, "i", "", 1, 0, false, true, 0, true},
      {"keys that do nothing",
       {a87},
       0,
       F8 + "a" + Left + ShiftF7 + F3 + "\x1b" + "\r",
       "0",
       1,
       0,
       false,
       false,
       0,
       false},
      {"nothing after F10", {a87}, 0, F10 + F1, "0", 1, 0, false, false, 0, false},
  };
  for (const Scenario& s : scenarios) {
    Start(s.Files, s.StartRange);
    Press(s.Keys);
    SCOPED_TRACE(s.Name);
    EXPECT_EQ(ShownSlots(), s.Shown);
    int shownCount = 0;
    for (char c : std::string(s.Shown)) shownCount += c == '1';
    EXPECT_EQ(State.ShownCount, shownCount);
    EXPECT_EQ(State.DataKind, s.DataKind);
    EXPECT_EQ(State.RangeValue, s.Range);
    EXPECT_EQ(State.PhaseView, s.Phase);
    EXPECT_EQ(State.Inverted, s.Inverted);
    EXPECT_EQ(State.ForeColor, s.Inverted ? 8 : 15);
    EXPECT_EQ(State.BackColor, s.Inverted ? 15 : 0);
    EXPECT_EQ(Beeps(), s.Beeps);
    EXPECT_EQ(Redrawn(), s.Redrawn);
    EXPECT_TRUE(State.QuitRequested);
  }
}

TEST_F(Loop, TheLastSlotKeyIsRemembered) {
  Start({{Db, 87.3}, {Db, 55}});
  Press(F1 + F2 + F2);
  EXPECT_EQ(State.KeySlot, 2);
  EXPECT_EQ(State.CurrentSlot, 2);
  EXPECT_EQ(State.PeakValue, 55);
  Start({{Db, 87.3}});
  Press(F3);  // past FileCount: remembered, otherwise ignored without a beep
  EXPECT_EQ(State.KeySlot, 3);
  EXPECT_EQ(Beeps(), 0);
  EXPECT_FALSE(Redrawn());
}

TEST_F(Loop, TheScreenFollowsTheKeys) {
  Start({{Db, 87.3}, {Db, 95}});
  Press(F1 + F2);
  EXPECT_GT(CountColor(14, 54, 31, 611, 352), 0);
  EXPECT_GT(CountColor(13, 54, 31, 611, 352), 0);
  EXPECT_TRUE(RegionShowsText(24, 467, 51, 479, 24, 473, LeftText, MiddleText, "off"));
  Start({{Db, 87.3}, {Db, 95}});
  Press(F1 + F2 + F2);
  EXPECT_GT(CountColor(14, 54, 31, 611, 352), 0);
  EXPECT_EQ(CountColor(13, 54, 31, 611, 352), 0);
  EXPECT_TRUE(RegionShowsText(80, 467, 107, 479, 80, 473, LeftText, MiddleText, "on"));
  // Level labels follow the range set from slot 2, just switched off: 90 at
  // the top.
  Start({{Db, 87.3}, {Db, 95}});
  Press(F1 + F2 + F2);
  EXPECT_TRUE(RegionShowsText(20, 20, 52, 40, 49, 30, RightText, MiddleText, "90"));
  // Inverted: white background, the curve in blue.
  Start({{Db, 87.3}});
  Press(F1 + "I");
  EXPECT_EQ(ReadPixel(300, 200), 15);
  EXPECT_GT(CountColor(1, 54, 31, 611, 352), 0);
  EXPECT_EQ(CountColor(0, 0, 0, 639, 479), 0);
}

TEST_F(Loop, AnalysisAndHardcopyKeysReachTheirCommands) {
  Start({{Db, 87.3}, {Ohm, 37.2}});
  Press(ShiftF2);
  EXPECT_EQ(ShownSlots(), "01");
  EXPECT_EQ(State.DataKind, ImpedanceKind);
  EXPECT_EQ(State.KeySlot, 2);
  Start({{Db, 87.3}, {Ohm, 37.2}});
  Press(ShiftF1);  // an autopower slot cannot be analysed
  EXPECT_EQ(ShownSlots(), "00");
  EXPECT_EQ(Beeps(), 1);

  // F9 into a print file in the current directory; nothing redrawn after.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(Dir.c_str()), 0);
  Start({{Db, 87.3}});
  State.PrintMode = 1;
  State.PrinterType = 1;
  Press(F9);
  bool printed = false;
  for (const std::string& name : DirEntries(".")) printed = printed || name.rfind("LYRA", 0) == 0;
  EXPECT_TRUE(printed);
  ASSERT_EQ(chdir(here), 0);
}

}  // namespace
