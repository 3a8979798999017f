// Curves: where points go, how the box cuts them, gaps, and the redraw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "display/CurvePoint.h"
#include "display/DrawFrame.h"
#include "display/PlotCurve.h"
#include "display/Redraw.h"
#include "display/ScreenProbe.h"
#include "platform/Graphics.h"
#include "state/ProgramState.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr int16_t CurveColor = 14;  // no part of the frame is yellow

struct Point {
  double FreqHz, Level, Phase;
};

class Curve : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ForceHeadless(true);
    InitDisplay();
    State.ShownCount = 1;  // no legend: its samples would share the curve's colour
    State.DataKind = AutopowerKind;
    State.RangeValue = 9;
    DrawFrame();
  }
  void Fill(int16_t slot, const std::vector<Point>& points) {
    SpectrumSlot& data = State.Slots[slot];
    data.LineCount = static_cast<int16_t>(HeaderLines + points.size());
    data.Loaded = true;
    data.IsAutopower = true;
    for (size_t k = 0; k < points.size(); ++k) {
      data.Frequency[k] = points[k].FreqHz;
      data.Level[k] = points[k].Level;
      data.Phase[k] = points[k].Phase;
    }
  }
  // Draws slot 1 in a pen of its own on the frame.
  void Plot(const std::vector<Point>& points) {
    Fill(1, points);
    SetPenColor(CurveColor);
    SetPenStyle(SolidLine, 0xFFFF);
    PlotCurve(State.Slots[1], ShownValues(State.Slots[1]));
  }
  int CurvePixelsOutsideBox() {
    return CountColor(CurveColor, 0, 0, 639, 479) - CountColor(CurveColor, 53, 30, 612, 353);
  }
};

TEST_F(Curve, PointsMapToTheirOffsets) {
  struct Case {
    int16_t Kind;
    int16_t Range;
    bool Phase;
    Point P;
    int X, Y;
  };
  const Case cases[] = {
      {AutopowerKind, 9, false, {10, 90, 0}, 9, 1},
      {AutopowerKind, 9, false, {1000, 65, 0}, 338, 162},
      {AutopowerKind, 9, false, {20000, 40, 0}, 551, 324},
      {AutopowerKind, -2, false, {1000, -20, 0}, 338, 1},
      {ImpedanceKind, 8, false, {1000, 20, 0}, 338, 162},
      {ImpedanceKind, 8, false, {1000, 40, 0}, 338, 1},
      {ImpedanceKind, 8, false, {1000, 0, 0}, 338, 324},
      // The phase row applies in the phase view whatever the kind.
      {ImpedanceKind, 8, true, {1000, 999, 0}, 338, 162},
      {AutopowerKind, 9, true, {1000, 999, 180}, 338, 1},
      {AutopowerKind, 9, true, {1000, 999, -180}, 338, 324},
      // Far-off values are clamped, never wrapped to the other side.
      {AutopowerKind, 9, false, {1000, 1e300, 0}, 338, -1000000000},
      {AutopowerKind, 9, false, {1000, -1e300, 0}, 338, 1000000000},
      {ImpedanceKind, 8, false, {1e300, 20, 0}, 49168, 162},
  };
  for (const Case& c : cases) {
    State.DataKind = c.Kind;
    State.RangeValue = c.Range;
    State.PhaseView = c.Phase;
    Fill(1, {c.P});
    int x = -1, y = -1;
    ASSERT_TRUE(CurvePoint(State.Slots[1], 0, x, y)) << c.P.FreqHz << " " << c.P.Level;
    EXPECT_EQ(x, c.X) << c.P.FreqHz << " " << c.P.Level;
    EXPECT_EQ(y, c.Y) << c.P.FreqHz << " " << c.P.Level;
  }

  // No place on the axes: the point is a gap.
  const Point gaps[] = {{0, 60, 0},    {-100, 60, 0}, {Inf, 60, 0},  {NaN, 60, 0},
                        {100, NaN, 0}, {100, Inf, 0}, {100, -Inf, 0}};
  State.DataKind = AutopowerKind;
  State.RangeValue = 9;
  State.PhaseView = false;
  for (const Point& p : gaps) {
    Fill(1, {p});
    int x, y;
    EXPECT_FALSE(CurvePoint(State.Slots[1], 0, x, y)) << p.FreqHz << " " << p.Level;
  }
  State.PhaseView = true;
  Fill(1, {{100, 60, NaN}});
  int x, y;
  EXPECT_FALSE(CurvePoint(State.Slots[1], 0, x, y));
}

TEST_F(Curve, SegmentsJoinEveryPointAndOnePointDrawsNothing) {
  std::vector<uint8_t> frame = Snapshot();
  Plot({{1000, 65, 0}});
  EXPECT_EQ(Snapshot(), frame);
  Plot({});
  EXPECT_EQ(Snapshot(), frame);

  // 278 points about two columns apart: every column from the first point to
  // the last holds the curve, and nothing lies beyond either end.
  std::vector<Point> points;
  for (int k = 0; k < PointCapacity; ++k)
    points.push_back({std::pow(10.0, 1.0 + k * 3.3 / 277), 60.0 + (k % 2) * 5, 0});
  Plot(points);
  int first = 53 + 9, last = 53 + 551;
  for (int x = first; x <= last; ++x)
    ASSERT_GT(CountColor(CurveColor, x, 31, x, 352), 0) << "column " << x;
  EXPECT_EQ(CountColor(CurveColor, 53, 30, first - 1, 353), 0);
  EXPECT_EQ(CountColor(CurveColor, last + 1, 30, 612, 353), 0);
  // Levels between 65 and 60 dB: rows 30 + 162 to 30 + 194.
  EXPECT_EQ(CountColor(CurveColor, 0, 0, 639, 191), 0);
  EXPECT_EQ(CountColor(CurveColor, 0, 225, 639, 479), 0);
}

TEST_F(Curve, ADenseStyledCurveShowsItsPatternAlongItsWholeLength) {
  // A flat 1/24-octave curve, 2 to 4 columns a segment, in the centre line,
  // whose first three bits are clear: it looks as one line from its first
  // point to its last would.
  std::vector<Point> points;
  for (int k = 0; k < 264; ++k) points.push_back({10 * std::pow(2.0, k / 24.0), 60, 0});
  Fill(1, points);
  SetPenColor(CurveColor);
  SetPenStyle(CentreLine, 0);
  PlotCurve(State.Slots[1], ShownValues(State.Slots[1]));
  int firstX, lastX, y;
  ASSERT_TRUE(CurvePoint(State.Slots[1], 0, firstX, y));
  ASSERT_TRUE(CurvePoint(State.Slots[1], 263, lastX, y));
  int drawn = 0;
  for (int x = firstX; x <= lastX; ++x) {
    const bool set = 0xFC78 >> ((x - firstX) % 16) & 1;
    ASSERT_EQ(ReadPixel(State.PlotLeft + x, State.PlotTop + y) == CurveColor, set)
        << "column " << x;
    drawn += set;
  }
  EXPECT_EQ(CountColor(CurveColor, 0, 0, 639, 479), drawn);
}

TEST_F(Curve, BoxCutsTheCurveAtEveryBorder) {
  // In range at 100 Hz and 400 Hz (60 dB, row 30 + 194), far above the top
  // in between: the curve meets the top border and comes back.
  Plot({{100, 60, 0}, {200, 200, 0}, {400, 60, 0}});
  EXPECT_EQ(ReadPixel(226, 224), CurveColor);
  EXPECT_EQ(ReadPixel(325, 224), CurveColor);
  EXPECT_GT(CountColor(CurveColor, 226, 30, 325, 30), 0);
  EXPECT_EQ(CurvePixelsOutsideBox(), 0);

  DrawFrame();  // below the bottom: 40 dB lies on row 324, under the box
  Plot({{100, 60, 0}, {200, 40, 0}, {400, 40, 0}, {800, 60, 0}});
  EXPECT_GT(CountColor(CurveColor, 226, 353, 276, 353), 0);
  EXPECT_EQ(CountColor(CurveColor, 277, 353, 324, 353), 0);
  EXPECT_EQ(CurvePixelsOutsideBox(), 0);

  DrawFrame();  // left and right of the axis: 1 Hz and 100 kHz
  Plot({{1, 60, 0}, {100, 60, 0}, {100000, 60, 0}});
  EXPECT_EQ(ReadPixel(53, 224), CurveColor);
  EXPECT_EQ(ReadPixel(612, 224), CurveColor);
  EXPECT_EQ(CurvePixelsOutsideBox(), 0);

  DrawFrame();  // absurd values are cut, not wrapped around
  Plot({{100, 60, 0}, {200, 1e300, 0}, {300, -1e300, 0}, {400, 60, 0}, {1e300, 60, 0}});
  EXPECT_EQ(CurvePixelsOutsideBox(), 0);
  EXPECT_EQ(ReadPixel(226, 224), CurveColor);
  EXPECT_GT(CountColor(CurveColor, 226, 30, 276, 30), 0);
  EXPECT_GT(CountColor(CurveColor, 276, 353, 325, 353), 0);
}

TEST_F(Curve, APointWithoutPlaceLeavesAGap) {
  // 60 dB is row 224 on the screen.
  Plot({{100, 60, 0}, {0, 60, 0}, {1000, 60, 0}, {2000, 60, 0}, {3000, NaN, 0}, {5000, 60, 0}});
  EXPECT_EQ(CountColor(CurveColor, 0, 0, 639, 479), CountColor(CurveColor, 391, 224, 440, 224));
  EXPECT_EQ(CountColor(CurveColor, 391, 224, 440, 224), 50);
}

TEST_F(Curve, RedrawDrawsTheFrameThenTheShownCurvesInSlotOrder) {
  State.FileCount = 3;
  State.ShownCount = 0;
  Redraw();
  std::vector<uint8_t> empty = Snapshot();
  DrawFrame();
  EXPECT_EQ(Snapshot(), empty);

  // Slots 1 and 3 shown over the same path; slot 3 (light red, centre
  // line) is drawn last and covers slot 1 where its pattern sets a pixel.
  const std::vector<Point> line = {{100, 60, 0}, {1000, 60, 0}};
  Fill(1, line);
  Fill(2, {{100, 70, 0}, {1000, 70, 0}});
  Fill(3, line);
  State.Slots[1].Shown = true;
  State.Slots[3].Shown = true;
  State.ShownCount = 2;
  SetPenColor(4);  // whatever the pen was before, the curves have their own
  Redraw();
  EXPECT_EQ(ReadPixel(226, 224), 14);  // bit 0 of the centre pattern 0xFC78 is clear
  EXPECT_EQ(ReadPixel(229, 224), 12);
  int red = CountColor(12, 226, 224, 391, 224), yellow = CountColor(14, 226, 224, 391, 224);
  EXPECT_GT(red, 0);
  EXPECT_GT(yellow, 0);
  EXPECT_EQ(red + yellow, 166);
  EXPECT_EQ(CountColor(13, 0, 30, 639, 389), 0);  // slot 2 is not shown
  // The picture starts afresh: switching slot 3 off leaves no trace of it.
  State.Slots[3].Shown = false;
  State.ShownCount = 1;
  Redraw();
  EXPECT_EQ(CountColor(12, 0, 30, 639, 389), 0);
  EXPECT_EQ(CountColor(14, 226, 224, 391, 224), 166);
}

}  // namespace

namespace {

// The panel and the overlay draw right after a redraw and rely on what it
// leaves set: pen in ForeColor, solid lines, horizontal text centred both
// ways, the whole screen as the window.
TEST(RedrawEnd, LeavesTheDeviceAsItsCallersExpect) {
  ResetProgramState();
  ForceHeadless(true);
  InitDisplay();
  State.FileCount = 1;
  State.ShownCount = 1;
  State.DataKind = AutopowerKind;
  State.RangeValue = 9;
  SpectrumSlot& slot = State.Slots[1];
  slot.Shown = slot.Loaded = slot.IsAutopower = true;
  slot.LineCount = HeaderLines + 2;
  slot.Frequency[0] = 100, slot.Frequency[1] = 1000;
  slot.Level[0] = slot.Level[1] = 60;
  for (bool inverted : {false, true}) {
    State.Inverted = inverted;
    Redraw();
    SetBackground(State.BackColor);
    ClearScreen();
    DrawLine(0, 0, 639, 0);
    EXPECT_EQ(CountColor(State.ForeColor, 0, 0, 639, 0), 640);
    DrawTextAt(320, 240, "W");
    std::vector<uint8_t> after = Snapshot();
    ClearScreen();
    DrawLine(0, 0, 639, 0);
    SetTextDirection(HorizontalText);
    DrawLabel(320, 240, State.ForeColor, CentreText, MiddleText, "W");
    EXPECT_EQ(after, Snapshot());
  }
}

}  // namespace
