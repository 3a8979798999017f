// The fixed frame: geometry, texts, grid and colours, read back from the
// framebuffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/DrawFrame.h"
#include "display/LogFrequencyAxis.h"
#include "display/NamePart.h"
#include "display/PlotBox.h"
#include "display/ScreenProbe.h"
#include "display/SlotPen.h"
#include "platform/Graphics.h"
#include "state/ProgramState.h"

namespace {

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ForceHeadless(true);
    InitDisplay();
  }
  void GiveFiles(int count) {
    State.FileCount = static_cast<int16_t>(count);
    for (int n = 1; n <= count; ++n) {
      State.Slots[n].FileName.Assign("FILE" + std::to_string(n) + ".OCT");
      State.Slots[n].Title.Assign("Title " + std::to_string(n));
      State.Slots[n].IsAutopower = true;
    }
  }
};

// Columns inside the box, on a row no text or horizontal grid line reaches,
// that hold a pixel of the frame colour.
std::vector<int> GridColumns(int y) {
  std::vector<int> columns;
  for (int x = State.PlotLeft + 1; x < State.PlotLeft + State.PlotWidth; ++x)
    if (ReadPixel(x, y) == State.ForeColor) columns.push_back(x);
  return columns;
}

// Rows inside the box that carry a dotted horizontal line: the pattern 0xCCCC
// from the box's left edge sets columns 55 and 56 and leaves 57 and 58 clear.
std::vector<int> GridRows() {
  std::vector<int> rows;
  for (int y = State.PlotTop + 1; y < State.PlotTop + State.PlotHeight; ++y)
    if (ReadPixel(55, y) == State.ForeColor && ReadPixel(56, y) == State.ForeColor &&
        ReadPixel(57, y) == State.BackColor && ReadPixel(58, y) == State.BackColor)
      rows.push_back(y);
  return rows;
}

// Left and right ends of the runs of ink in a band of rows, runs split where
// more than gap columns are empty.
std::vector<std::pair<int, int>> InkRuns(int top, int bottom, int gap) {
  std::vector<std::pair<int, int>> runs;
  int lastInk = -1000;
  for (int x = 0; x < ScreenWidth; ++x) {
    bool ink = CountColor(State.ForeColor, x, top, x, bottom) > 0;
    if (!ink) continue;
    if (x - lastInk > gap + 1)
      runs.push_back({x, x});
    else
      runs.back().second = x;
    lastInk = x;
  }
  return runs;
}

TEST_F(Frame, PlotBoxAndFrequencyAxis) {
  ComputePlotBox();
  EXPECT_EQ(State.PlotLeft, 53);
  EXPECT_EQ(State.PlotTop, 30);
  EXPECT_EQ(State.PlotWidth, 559);
  EXPECT_EQ(State.PlotHeight, 323);
  struct Case {
    double FreqHz;
    int X;
  };
  const Case cases[] = {{10, 62},    {20, 111},   {30, 140},    {40, 161},   {50, 177},
                        {60, 190},   {70, 201},   {80, 210},    {90, 219},   {100, 226},
                        {200, 276},  {300, 305},  {400, 325},   {500, 341},  {600, 354},
                        {700, 365},  {800, 375},  {900, 383},   {1000, 391}, {2000, 440},
                        {3000, 469}, {4000, 490}, {5000, 505},  {6000, 518}, {7000, 529},
                        {8000, 539}, {9000, 547}, {10000, 555}, {20000, 604}};
  for (const Case& c : cases)
    EXPECT_EQ(State.PlotLeft + LogFrequencyAxis(c.FreqHz), c.X) << c.FreqHz;
  EXPECT_GE(State.PlotLeft + LogFrequencyAxis(30000), State.PlotLeft + State.PlotWidth);
  for (double bad : {0.0, -10.0, 1.0 / 0.0, 0.0 / 0.0}) EXPECT_FALSE(HasAxisPlace(bad)) << bad;
  EXPECT_TRUE(HasAxisPlace(1e-300));
}

TEST_F(Frame, NamePartAndSlotPens) {
  struct Case {
    const char* FileName;
    const char* Shown;
  };
  const Case names[] = {{"MIC.OCT", "MIC"},
                        {"SPEAKER1.OCT", "SPEAKER1"},
                        {"C:\\ROOMXY.OCT", ":\\ROOMXY."},
                        {"C:\\DATA\\ROOM.OCT", "ATA\\ROOM.OCT"},
                        {"EXAMPLES/WOOFER65.OCT", "WOOFER65.OCT"},
                        {".OCT", ""},
                        {"AB", ""}};
  for (const Case& c : names) {
    State.Slots[2].FileName.Assign(c.FileName);
    EXPECT_EQ(NamePart(2), c.Shown) << c.FileName;
  }

  const int16_t styles[] = {SolidLine, DottedLine, CentreLine, DashedLine, UserLine, UserLine};
  for (int16_t n = 1; n <= SlotCount; ++n) {
    State.Inverted = false;
    EXPECT_EQ(SlotPen(n).Color, 15 - n);
    EXPECT_EQ(SlotPen(n).Style, styles[n - 1]);
    State.Inverted = true;
    EXPECT_EQ(SlotPen(n).Color, n);
  }
  EXPECT_EQ(SlotPen(5).Pattern, 0xFCFC);
  EXPECT_EQ(SlotPen(6).Pattern, 0xEAEA);
  EXPECT_EQ(StatusText.size(), 80u);
  EXPECT_EQ(StatusText.substr(51, 2), "\x18\x19");
}

TEST_F(Frame, BoxRulesSeparatorsAndGridLines) {
  DrawFrame();
  EXPECT_EQ(State.ForeColor, 15);
  EXPECT_EQ(State.BackColor, 0);
  // The box's four edges.
  EXPECT_EQ(CountColor(15, 53, 30, 612, 30), 560);
  EXPECT_EQ(CountColor(15, 53, 353, 612, 353), 560);
  EXPECT_EQ(CountColor(15, 53, 30, 53, 353), 324);
  EXPECT_EQ(CountColor(15, 612, 30, 612, 353), 324);
  EXPECT_EQ(ReadPixel(52, 29), 0);
  EXPECT_EQ(ReadPixel(613, 354), 0);
  // Status bar rule, legend rule, and the separators down to the last row.
  EXPECT_EQ(CountColor(15, 0, 466, 639, 466), 640);
  EXPECT_EQ(CountColor(15, 0, 390, 639, 390), 640);
  EXPECT_EQ(CountColor(15, 0, 465, 639, 465), 0);
  for (int x : {52, 108, 164, 220, 276, 332, 404, 476, 572})
    EXPECT_EQ(CountColor(15, x, 467, x, 479), 13) << x;
  // 29 vertical lines, dotted from their top end: rows 31 and 32 clear, 33
  // and 34 set; the last dot stops above row 352.
  const std::vector<int> expected = {62,  111, 140, 161, 177, 190, 201, 210, 219, 226,
                                     276, 305, 325, 341, 354, 365, 375, 383, 391, 440,
                                     469, 490, 505, 518, 529, 539, 547, 555, 604};
  EXPECT_EQ(GridColumns(33), expected);
  EXPECT_EQ(GridColumns(34), expected);
  EXPECT_TRUE(GridColumns(31).empty());
  EXPECT_TRUE(GridColumns(352).empty());
  EXPECT_EQ(CountColor(15, 62, 31, 62, 351), 160);
  // No curve shown: four horizontal lines, no level labels, no axis title.
  EXPECT_EQ(GridRows(), (std::vector<int>{94, 159, 223, 288}));
  EXPECT_EQ(CountColor(15, 0, 16, 52, 389), 0);
}

TEST_F(Frame, LevelAndPhaseScales) {
  GiveFiles(1);
  State.ShownCount = 1;
  State.Slots[1].Shown = true;
  struct Case {
    int16_t Kind;
    int16_t Range;
    bool Phase;
    std::vector<int> Rows;
    std::vector<const char*> Labels;
    const char* AxisTitle;
  };
  const std::vector<int> fifths = {94, 159, 223, 288};
  const std::vector<int> sixths = {83, 137, 191, 245, 299};
  const Case cases[] = {
      {AutopowerKind, 9, false, fifths, {"90", "80", "70", "60", "50", "40"}, "Amplitude [dB]"},
      {AutopowerKind,
       -2,
       false,
       fifths,
       {"-20", "-30", "-40", "-50", "-60", "-70"},
       "Amplitude [dB]"},
      {ImpedanceKind, 4, false, fifths, {"20", "16", "12", "8", "4", "0"}, "Impedance [Ohm]"},
      {ImpedanceKind,
       4,
       true,
       sixths,
       {"180", "120", "60", "0", "-60", "-120", "-180"},
       "Phase [\xF8]"},
  };
  for (const Case& c : cases) {
    State.DataKind = c.Kind;
    State.RangeValue = c.Range;
    State.PhaseView = c.Phase;
    DrawFrame();
    EXPECT_EQ(GridRows(), c.Rows) << c.Labels[0];
    // Labels right-aligned at x 49 on the grid rows, the box edges included;
    // the level axis title turned upwards at (10, 191).
    std::vector<uint8_t> frame = Snapshot();
    SetBackground(0);
    ClearScreen();
    int divisions = static_cast<int>(c.Labels.size()) - 1;
    for (int i = 0; i <= divisions; ++i)
      DrawLabel(49, static_cast<int16_t>(30 + i * 323 / divisions), 15, RightText, MiddleText,
                c.Labels[i]);
    SetTextDirection(VerticalText);
    DrawLabel(10, 191, 15, CentreText, MiddleText, c.AxisTitle);
    SetTextDirection(HorizontalText);
    for (int y = 16; y < 390; ++y)
      for (int x = 0; x < 53; ++x)
        ASSERT_EQ(PixelOf(frame, x, y), ReadPixel(x, y)) << c.Labels[0] << " at " << x << "," << y;
  }
}

TEST_F(Frame, TextsOfTheFrame) {
  GiveFiles(2);
  State.Slots[1].Shown = true;
  State.ShownCount = 1;
  State.Slots[2].FileName.Assign("C:\\DATA\\ROOM.OCT");
  State.Slots[2].Title.Clear();
  DrawFrame();
  // Title: centred on x 319 above row 15.
  std::vector<std::pair<int, int>> title = InkRuns(0, 14, 16);
  ASSERT_EQ(title.size(), 1u);
  EXPECT_NEAR((title[0].first + title[0].second) / 2.0, 319, 4);
  EXPECT_EQ(CountColor(15, 0, 0, 639, 3), 0);
  EXPECT_TRUE(RegionShowsText(0, 0, 639, 15, 319, 4, CentreText, TopText, TitleText));
  DrawFrame();

  // Frequency labels: eleven runs of ink centred on their x.
  std::vector<std::pair<int, int>> labels = InkRuns(356, 363, 4);
  const int centres[] = {62, 111, 177, 226, 276, 341, 391, 440, 505, 555, 604};
  ASSERT_EQ(labels.size(), 11u);
  for (size_t i = 0; i < labels.size(); ++i)
    EXPECT_NEAR((labels[i].first + labels[i].second + 1) / 2.0, centres[i], 2) << i;

  struct Text {
    int Left, Top, Right, Bottom;
    int16_t X, Y, Horizontal, Vertical;
    const char* Text;
  };
  const Text texts[] = {
      // Key states name what the key would do: off, on, then NOT past FileCount.
      {24, 467, 51, 479, 24, 473, LeftText, MiddleText, "off"},
      {80, 467, 107, 479, 80, 473, LeftText, MiddleText, "on"},
      {136, 467, 163, 479, 136, 473, LeftText, MiddleText, "NOT"},
      {304, 467, 331, 479, 304, 473, LeftText, MiddleText, "NOT"},
      {0, 467, 23, 479, 0, 473, LeftText, MiddleText, "F1-"},
      {576, 467, 639, 479, 0, 473, LeftText, MiddleText, StatusText.data()},
      // Legend rows: key and name part, then the title (an empty one draws
      // nothing); a long name part runs into the title's place.
      {40, 393, 143, 404, 40, 399, LeftText, MiddleText, "F1: FILE1"},
      {144, 393, 639, 404, 144, 399, LeftText, MiddleText, "Title 1"},
      {40, 405, 639, 416, 40, 411, LeftText, MiddleText, "F2: ATA\\ROOM.OCT"},
      {0, 417, 639, 465, 0, 417, LeftText, MiddleText, ""},
      {200, 365, 480, 380, 332, 373, CentreText, MiddleText, "Frequency [Hz]"},
  };
  for (const Text& t : texts) {
    EXPECT_TRUE(RegionShowsText(t.Left, t.Top, t.Right, t.Bottom, t.X, t.Y, t.Horizontal,
                                t.Vertical, t.Text))
        << t.Text;
    DrawFrame();
  }
  // Curve samples: slot 1 solid yellow, slot 2 dotted light magenta, 0 to 32.
  EXPECT_EQ(CountColor(14, 0, 399, 32, 399), 33);
  EXPECT_EQ(CountColor(13, 0, 411, 32, 411), 16);
  EXPECT_EQ(ReadPixel(2, 411), 13);
  EXPECT_EQ(ReadPixel(0, 411), 0);
}

TEST_F(Frame, InvertedColours) {
  GiveFiles(1);
  State.Inverted = true;
  DrawFrame();
  EXPECT_EQ(State.ForeColor, 8);
  EXPECT_EQ(State.BackColor, 15);
  EXPECT_EQ(ReadPixel(300, 200), 15);
  EXPECT_EQ(ReadPixel(639, 0), 15);
  EXPECT_EQ(CountColor(8, 53, 30, 612, 30), 560);
  EXPECT_EQ(CountColor(8, 0, 466, 639, 466), 640);
  EXPECT_EQ(GridColumns(33).size(), 29u);
  EXPECT_EQ(GridRows().size(), 4u);
  EXPECT_EQ(CountColor(15, 0, 467, 639, 479) + CountColor(8, 0, 467, 639, 479), 640 * 13);
  EXPECT_EQ(CountColor(1, 0, 399, 32, 399), 33);  // slot 1 in blue on white
  EXPECT_EQ(CountColor(0, 0, 0, 639, 479), 0);

  State.Inverted = false;
  DrawFrame();
  EXPECT_EQ(State.ForeColor, 15);
  EXPECT_EQ(State.BackColor, 0);
  EXPECT_EQ(CountColor(8, 0, 0, 639, 479), 0);
  EXPECT_EQ(ReadPixel(300, 200), 0);
}

}  // namespace
