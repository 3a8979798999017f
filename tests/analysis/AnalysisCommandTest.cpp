// The analysis keys on the screen: refusals and beeps, the panel, the
// network drawing and the simulated curve.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "AnalysisFixture.h"
#include "analysis/AnalyseImpedance.h"
#include "analysis/AnalysisCommand.h"
#include "analysis/ComputeTSParameters.h"
#include "analysis/NetworkElements.h"
#include "display/DrawFrame.h"
#include "display/Redraw.h"
#include "platform/Console.h"
#include "platform/Graphics.h"
#include "support/ConsoleCapture.h"

namespace {

class AnalysisCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    State.ForeColor = 15;
    ForceHeadless(true);
    InitDisplay();
    Console.Clear();
  }
  int Beeps() const { return Console.Beeps(); }
  ConsoleCapture Console;

  static void Accept(int16_t slot, bool impedance) {
    State.Slots[slot].IsImpedance = impedance;
    State.Slots[slot].IsAutopower = !impedance;
    State.Slots[slot].Title.Assign("Hand made");
    State.Slots[slot].FileName.Assign("A.OCT");
    if (State.FileCount < slot) State.FileCount = slot;
  }
};

TEST_F(AnalysisCommandTest, RefusedKeysBeepAndChangeNothing) {
  FillSlot(1, {6, 8, 20, 54, 20, 9, 10});
  Accept(1, false);  // an autopower slot
  FillSlot(2, {6, 8, 20, 54, 20, 9, 10});
  Accept(2, true);

  AnalysisCommand(1);  // autopower, with no curve shown
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(State.ShownCount, 0);

  State.Slots[1].Shown = true;  // an autopower curve on the screen
  State.ShownCount = 1;
  State.DataKind = AutopowerKind;
  AnalysisCommand(2);
  EXPECT_EQ(Beeps(), 2);
  EXPECT_FALSE(State.Slots[2].Shown);
  EXPECT_EQ(State.DataKind, AutopowerKind);

  AnalysisCommand(5);  // above FileCount: ignored, no beep
  EXPECT_EQ(Beeps(), 2);
  EXPECT_EQ(State.KeySlot, 5);
  EXPECT_TRUE(State.Slots[1].Shown);
}

TEST_F(AnalysisCommandTest, ShowsTheSlotAloneRangedByItsData) {
  FillSlot(1, {6, 8, 20, 54, 20, 9, 10});
  Accept(1, true);
  FillSlot(2, {20, 4, 8, 37.2, 8, 4, 5});
  Accept(2, true);
  State.Slots[1].Shown = State.Slots[2].Shown = true;
  State.ShownCount = 2;
  State.DataKind = ImpedanceKind;
  State.RangeValue = 2;

  AnalysisCommand(2);
  EXPECT_FALSE(State.Slots[1].Shown);
  EXPECT_TRUE(State.Slots[2].Shown);
  EXPECT_EQ(State.ShownCount, 1);
  EXPECT_EQ(State.CurrentSlot, 2);
  EXPECT_EQ(State.RangeValue, 8);  // peak 37.2 ohms
  EXPECT_FALSE(State.PhaseView);
}

// Beeps by curve: one for a refusal of the result, one for a large
// deviation, never two.
TEST_F(AnalysisCommandTest, BeepsOncePerDoubtfulResult) {
  struct Case {
    const char* Name;
    std::vector<double> Freq, Levels;
    int Beeps;
  };
  const Case cases[] = {
      {"complete", {10, 20, 30, 40, 50, 60, 70}, {6, 8, 20, 54, 20, 9, 10}, 0},
      {"no points", {}, {}, 1},
      {"flat top", {10, 20, 30, 40}, {1, 5, 5, 1}, 1},
      {"no crossing below", {10, 20, 30, 40, 50}, {30, 40, 50, 5, 4}, 1},
      {"Err 1 - 0.9", {20, 45, 100, 180, 400}, {4, 8, 16, 8, 4}, 0},
      {"Err 0.1001", {20, 44.995, 100, 179.98, 400}, {4, 8, 16, 8, 4}, 1},
      {"Rdc 0", {10, 20, 30, 40, 50}, {0, 8, 16, 8, 4}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    FillSlot(1, c.Freq, c.Levels);
    Accept(1, true);
    AnalysisCommand(1);
    EXPECT_EQ(Beeps(), c.Beeps);
  }
}

// Draws the expected band by hand: the texts at their places, the rule and
// the network drawing, over the background.
void DrawExpectedBand(const std::vector<std::string>& texts, bool complete) {
  const int16_t fore = State.ForeColor;
  SetPenColor(State.BackColor);
  for (int y = 391; y <= 465; ++y) DrawLine(0, y, 639, y);
  SetPenColor(fore);
  SetTextLayout(LeftText, MiddleText);
  const int xs[] = {0, 0, 0, 0, 0, 248, 248, 248, 248};
  const int ys[] = {399, 419, 431, 443, 455, 419, 431, 443, 455};
  for (size_t row = 0; row < texts.size(); ++row) DrawTextAt(xs[row], ys[row], texts[row]);
  DrawLine(0, 407, 639, 407);
  if (!complete) return;
  DrawTextAt(480, 419, "o\xC4Rdc\xC4Lvc\xC2Lvc\xC2\xC4\xC4\xC4\xBF  ");
  DrawTextAt(480, 427, "         \xC0Rdc\xD9 \xDA\xC4\xC5\xC4\xBF");
  DrawTextAt(480, 437, "sim. network:  C R L");
  DrawTextAt(480, 447, "               \xC0\xC4\xC5\xC4\xD9");
  DrawTextAt(480, 455, "o\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9  ");
}

std::string Band() {
  const uint8_t* pixels = FramebufferPixels();
  return std::string(reinterpret_cast<const char*>(pixels) + 390 * 640, 77 * 640);
}

TEST_F(AnalysisCommandTest, PanelAndNetworkDrawing) {
  const std::vector<std::string> hand = {"T/S-Parameter of: Hand made",
                                         "Fmax=  40.0 Hz  Zmax=  54.0 \xEA",
                                         "Fmin=  10.0 Hz  Zmin=   6.0 \xEA",
                                         "Flow=  28.3 Hz  Z3dB=  18.0 \xEA",
                                         "Fup =  51.8 Hz  Err =   4.2 %",
                                         "Qmec= 5.110    Cls=423.56 \xE6"
                                         "F",
                                         "Qele= 0.639    Rls= 48.00 \xEA",
                                         "Qtot= 0.568    Lls= 37.38 mH",
                                         "Rdc =  6.00 \xEA  Lvc= 18.19 mH"};
  struct Case {
    const char* Name;
    bool Inverted;
    std::vector<double> Freq, Levels;
    std::vector<std::string> Rows;
  };
  const Case cases[] = {
      {"complete", false, {10, 20, 30, 40, 50, 60, 70}, {6, 8, 20, 54, 20, 9, 10}, hand},
      {"complete, inverted", true, {10, 20, 30, 40, 50, 60, 70}, {6, 8, 20, 54, 20, 9, 10}, hand},
      {"negative Err, Lvc 0",
       false,
       {20, 51.6, 100, 206.4, 400},
       {4, 8, 16, 8, 4},
       {"T/S-Parameter of: Hand made", "Fmax= 100.0 Hz  Zmax=  16.0 \xEA",
        "Fmin=  20.0 Hz  Zmin=   4.0 \xEA", "Flow=  51.6 Hz  Z3dB=   8.0 \xEA",
        "Fup = 206.4 Hz  Err =  -3.2 %",
        "Qmec= 1.292    Cls=171.36 \xE6"
        "F",
        "Qele= 0.431    Rls= 12.00 \xEA", "Qtot= 0.323    Lls= 14.78 mH",
        "Rdc =  4.00 \xEA  Lvc=  0.00 mH"}},
      {"no crossing below: header, rule and two rows",
       false,
       {10, 20, 30, 40, 50},
       {30, 40, 50, 5, 4},
       {"T/S-Parameter of: Hand made", "Fmax=  30.0 Hz  Zmax=  50.0 \xEA",
        "Fmin=  50.0 Hz  Zmin=   4.0 \xEA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    State.Inverted = c.Inverted;
    FillSlot(1, c.Freq, c.Levels);
    Accept(1, true);
    AnalysisCommand(1);
    const std::string drawn = Band();
    DrawExpectedBand(c.Rows, c.Rows.size() == 9);
    const std::string expected = Band();
    const size_t at =
        std::mismatch(drawn.begin(), drawn.end(), expected.begin()).first - drawn.begin();
    EXPECT_EQ(at, drawn.size()) << "first difference at x " << at % 640 << ", y " << 390 + at / 640;
    // The frame's rules above and below the band stay.
    EXPECT_EQ(ReadPixel(300, 390), State.ForeColor);
    EXPECT_EQ(ReadPixel(300, 466), State.ForeColor);
  }
}

TEST_F(AnalysisCommandTest, NoPeakDrawsNothing) {
  FillSlot(1, {10, 20, 30, 40}, {1, 5, 5, 1});
  Accept(1, true);
  State.Slots[1].Shown = true;
  State.ShownCount = 1;
  State.DataKind = ImpedanceKind;
  State.RangeValue = 1;
  Redraw();
  const std::string before = Band();
  EXPECT_FALSE(ComputeTSParameters(1));
  EXPECT_EQ(Band() == before, true);
}

int CurveX(double f) {
  return State.PlotLeft + static_cast<int>(std::lround(
                              (std::log(f) / 2.302585093 - 0.95) * (State.PlotWidth / 3.4) + 0.5));
}

TEST_F(AnalysisCommandTest, SimulatedCurveOverTheMeasuredOne) {
  FillSlotFromModel(1, {6.4, 35.7, 1.22, 0.42, 0.73});
  Accept(1, true);
  SpectrumSlot& s = State.Slots[1];
  for (int k = 0; k < s.LineCount - HeaderLines; ++k) s.Phase[k] = 45.0;
  const SpectrumSlot before = State.Slots[1];

  AnalysisCommand(1);
  EXPECT_EQ(std::memcmp(before.Level, s.Level, sizeof s.Level), 0);  // bit for bit
  TSAnalysis a;
  AnalyseImpedance(State.Slots[1], a);
  ASSERT_EQ(a.Stage, TSComplete);
  // Every point of the simulated curve lies in ForeColor, where the
  // measured curve in the slot's colour lay before.
  int checked = 0;
  for (int k = 0; k < s.LineCount - HeaderLines; k += 10) {
    double z = NetworkImpedance(s.Frequency[k], a.Values);
    int y =
        State.PlotTop +
        static_cast<int>(std::lround(State.PlotHeight * (1 - z / (State.RangeValue * 5)) + 0.5));
    if (y <= State.PlotTop || y >= State.PlotTop + State.PlotHeight) continue;
    int x = CurveX(s.Frequency[k]);
    if (x >= State.PlotLeft + State.PlotWidth) continue;
    EXPECT_EQ(ReadPixel(x, y), State.ForeColor) << "point " << k;
    ++checked;
  }
  EXPECT_GT(checked, 10);

  // With the phase view the overlay draws the measured phase again, in
  // ForeColor: 45 degrees is y offset 122.
  SetUp();
  State.Slots[1] = before;
  State.FileCount = 1;
  State.PhaseView = true;
  AnalysisCommand(1);
  EXPECT_EQ(std::memcmp(before.Level, s.Level, sizeof s.Level), 0);
  const int y = State.PlotTop + 122;
  for (double f : {20.0, 100.0, 1000.0, 10000.0})
    EXPECT_EQ(ReadPixel(CurveX(f), y), State.ForeColor) << f;
  EXPECT_EQ(ReadPixel(480, 437) != State.BackColor || ReadPixel(481, 437) != State.BackColor ||
                ReadPixel(482, 437) != State.BackColor,
            true);  // the network drawing is there too
}

}  // namespace
