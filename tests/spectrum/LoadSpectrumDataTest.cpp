// Loading the data lines: how lines split, line ends, the capacity, and the
// file opened once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "spectrum/LoadSpectrumData.h"
#include "spectrum/ReadSpectrumLines.h"
#include "state/ProgramState.h"
#include "support/ConsoleCapture.h"
#include "support/RunLyraplot.h"
#include "support/SpectrumFixture.h"

namespace {

class LoadData : public testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    Console.Clear();
  }
  int Beeps() const { return Console.Beeps(); }
  ConsoleCapture Console;

  // Runs the line loop over bytes as a whole file in memory, for slot 1.
  SpectrumSlot& Load(const std::string& bytes) {
    Bytes = bytes;
    OpenTextMemory(State.SpectrumFile, reinterpret_cast<const uint8_t*>(Bytes.data()),
                   Bytes.size());
    Read = ReadSpectrumLines(State.SpectrumFile, State.Slots[1]);
    CloseTextFile(State.SpectrumFile);
    return State.Slots[1];
  }
  // The beeps the viewer gives for what the line loop found: one for each
  // field that is not a number, one for all lines beyond the capacity.
  int LoopBeeps() const { return Read.BadFields + (Read.Overflowed ? 1 : 0); }
  std::string Bytes;
  SpectrumLines Read;
};

TEST_F(LoadData, HowLinesSplit) {
  struct Case {
    std::string Line;
    double Frequency, Level, Phase;
    int Beeps;
  };
  const std::vector<Case> cases = {
      {"20\t71.5\t-12.5", 20, 71.5, -12.5, 0},
      {"20\t71.5", 20, 0, 71.5, 1},
      {"20", 0, 0, 20, 2},
      {"", 0, 0, 0, 3},
      {"20\t71.5\t-12.5\t9", 20, 71.5, 0, 1},
      {" 20\t  71.5\t -12.5", 20, 71.5, -12.5, 0},
      {"20 \t71,5\t-12.5", 0, 0, -12.5, 2},
      {"\t\t", 0, 0, 0, 3},
      {"20\t\t-12.5", 20, 0, -12.5, 1},
      {"20\t71.5\t-12.5\n", 20, 71.5, 0, 1},  // a lone line feed is part of the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line \"" + c.Line + "\"");
    Console.Clear();
    SpectrumSlot& s = Load(FixtureFile({c.Line}));
    EXPECT_EQ(s.LineCount, 12);
    EXPECT_EQ(s.Frequency[0], c.Frequency);
    EXPECT_EQ(s.Level[0], c.Level);
    EXPECT_EQ(s.Phase[0], c.Phase);
    EXPECT_EQ(LoopBeeps(), c.Beeps);
  }
}

TEST_F(LoadData, LineEndsAndFileEnds) {
  struct Case {
    const char* Name;
    std::string Data;  // what follows the header
    int16_t LineCount;
    int Beeps;
  };
  const std::vector<Case> cases = {
      {"NoDataLine", "", 11, 0},
      {"LastLineWithoutEnd", "20\t1\t2\r\n25\t3\t4", 13, 0},
      {"CarriageReturnsOnly", "20\t1\t2\r25\t3\t4\r", 13, 0},
      {"EmptyLastLine", "20\t1\t2\r\n25\t3\t4\r\n\r\n", 14, 3},
      {"CtrlZAfterLastLineEnd", "20\t1\t2\r\n25\t3\t4\r\n\x1A", 13, 0},
      {"CtrlZInsideLine", "20\t1\t2\r\n25\t3\x1A\t4\r\n30\t5\t6\r\n", 13, 1},
      {"CtrlZBeforeLineEnd", "20\t1\t2\x1A\r\n", 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Console.Clear();
    SpectrumSlot& s = Load(FixtureFile({}) + c.Data);
    EXPECT_EQ(s.LineCount, c.LineCount);
    EXPECT_EQ(Read.Points, c.LineCount - HeaderLines);
    EXPECT_EQ(LoopBeeps(), c.Beeps);
    if (c.LineCount >= 12) {
      EXPECT_EQ(s.Frequency[0], 20);
      EXPECT_EQ(s.Level[0], 1);
      EXPECT_EQ(s.Phase[0], 2);
    }
  }
  // "CtrlZInsideLine": the file ends in the level field of the second line.
  EXPECT_EQ(State.Slots[1].Frequency[1], 25);
  EXPECT_EQ(State.Slots[1].Level[1], 0);
  EXPECT_EQ(State.Slots[1].Phase[1], 3);
}

// Only the first 255 characters of a line are split; a number cut there is
// converted in its cut form, and the next line is read as usual.
TEST_F(LoadData, LongLineIsCut) {
  std::string line = "20\t71.5\t" + std::string(245, ' ') + "12345";  // 258 characters
  ASSERT_EQ(line.size(), 258u);
  SpectrumSlot& s = Load(FixtureFile({line, "25\t3\t4"}));
  EXPECT_EQ(s.LineCount, 13);
  EXPECT_EQ(s.Phase[0], 12);
  EXPECT_EQ(s.Frequency[1], 25);

  Console.Clear();
  std::string wide = "20\t71.5\t-1" + std::string(290, '0');  // 300 characters
  s = Load(FixtureFile({wide, "25\t3\t4"}));
  EXPECT_EQ(s.Phase[0], -1e245);
  EXPECT_EQ(s.Frequency[1], 25);
  EXPECT_EQ(LoopBeeps(), 0);
}

TEST_F(LoadData, Capacity) {
  struct Case {
    int DataLines;
    int16_t LineCount;
    int Beeps;
  };
  const std::vector<Case> cases = {{277, 288, 0}, {278, 289, 0}, {279, 289, 1}, {600, 289, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.DataLines);
    Console.Clear();
    std::vector<std::string> data;
    for (int k = 0; k < c.DataLines; ++k) data.push_back(std::to_string(k + 1) + "\t1\t2");
    SpectrumSlot& s = Load(FixtureFile(data));
    EXPECT_EQ(s.LineCount, c.LineCount);
    EXPECT_EQ(Read.Points, c.LineCount - HeaderLines);
    EXPECT_EQ(LoopBeeps(), c.Beeps);
    int last = c.LineCount - HeaderLines - 1;
    EXPECT_EQ(s.Frequency[last], last + 1);
  }
}

TEST_F(LoadData, ReadsTheFileByItsTypedNameOnce) {
  ScratchDirectory folder("lyraplot-test");
  std::string path = folder.Path + "/woofer.oct";
  folder.Write("woofer.oct", FixtureFile({"20\t71.5\t-12.5", "25\t73.25\t-9"}));
  SpectrumSlot& s = State.Slots[2];
  s.FileName.Assign("WOOFER.OCT");
  s.OpenPath = path.c_str();
  LoadSpectrumData(2);
  EXPECT_TRUE(s.Loaded);
  EXPECT_EQ(s.LineCount, 13);
  EXPECT_EQ(s.Level[1], 73.25);
  EXPECT_FALSE(State.SpectrumFile.IsOpen);

  // Loaded: the file is not opened again, so neither its changes nor its
  // loss are noticed.
  folder.Write("woofer.oct", FixtureFile({"30\t1\t1"}));
  LoadSpectrumData(2);
  EXPECT_EQ(s.Frequency[0], 20);
  std::remove(path.c_str());
  LoadSpectrumData(2);
  EXPECT_EQ(s.LineCount, 13);
  EXPECT_EQ(Beeps(), 0);
}

TEST_F(LoadData, VanishedFileIsARuntimeError) {
  ScratchDirectory folder("lyraplot-test");
  std::string path = folder.Path + "/GONE.OCT";
  State.Slots[1].FileName.Assign("GONE.OCT");
  State.Slots[1].OpenPath = path.c_str();
  EXPECT_EXIT(LoadSpectrumData(1), testing::ExitedWithCode(2), "GONE.OCT");
}

}  // namespace
