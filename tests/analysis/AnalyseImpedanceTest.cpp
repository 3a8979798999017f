#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "AnalysisFixture.h"
#include "analysis/AnalyseImpedance.h"

namespace {

TSAnalysis Analyse() {
  TSAnalysis a;
  AnalyseImpedance(State.Slots[1], a);
  return a;
}

class AnalyseImpedanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramState(); }
};

// Seven points at 10 ... 70 Hz, small enough to work every step by hand:
// Rdc 6 at 10 Hz, the peak 54 at 40 Hz, Z3dB = sqrt(54 * 6) = 18, crossed
// between 20 Hz (8) and 30 Hz (20) and between 50 Hz (20) and 60 Hz (9).
TEST_F(AnalyseImpedanceTest, HandWorkedCurve) {
  FillSlot(1, {6, 8, 20, 54, 20, 9, 10});
  TSAnalysis a = Analyse();
  ASSERT_EQ(a.Stage, TSComplete);
  const TSParameters& v = a.Values;

  const double flow = 20 + (18.0 - 8) / (20 - 8) * 10;  // 28.33
  const double fup = 50 + (20.0 - 18) / (20 - 9) * 10;  // 51.82
  const double qmec = 40 * 3 / (fup - flow);            // sqrt(54 / 6) = 3
  const double qele = qmec / (9 - 1.0);
  const double twoPi = 2 * std::numbers::pi;

  EXPECT_EQ(v.Fmax, 40);
  EXPECT_EQ(v.Zmax, 54);
  EXPECT_EQ(v.Fmin, 10);
  EXPECT_EQ(v.Zmin, 6);
  EXPECT_EQ(v.Rdc, 6);
  EXPECT_EQ(v.Z3dB, 18);
  EXPECT_DOUBLE_EQ(v.Flow, flow);
  EXPECT_DOUBLE_EQ(v.Fup, fup);
  EXPECT_DOUBLE_EQ(v.Err, 1 - std::sqrt(flow * fup) / 40);
  EXPECT_DOUBLE_EQ(v.Qmec, qmec);
  EXPECT_DOUBLE_EQ(v.Qele, qele);
  EXPECT_DOUBLE_EQ(v.Qtot, qmec / 9);  // Qmec * Qele / (Qmec + Qele) with Qele = Qmec / 8
  EXPECT_DOUBLE_EQ(v.Cls, 1e6 / twoPi * qele / (40 * 6));
  EXPECT_DOUBLE_EQ(v.Rls, 6 * 8);  // Rdc * Qmec / Qele
  EXPECT_DOUBLE_EQ(v.Lls, 1000 / twoPi * 6 / (40 * qele));
  EXPECT_DOUBLE_EQ(v.Lvc, 8 / (70 * twoPi / 1000));  // sqrt(10^2 - 6^2) = 8
  EXPECT_FALSE(a.LargeDeviation);                    // Err = 0.0042
  // The parallel circuit resonates at Fmax.
  EXPECT_NEAR(v.Lls * v.Cls * 1e-9, 1 / std::pow(twoPi * 40, 2), 1e-15);
}

// Sampled at 1/24 octave (steps of 2.9 %) the resonance lands on the grid
// point nearest fs, and the -3 dB method of the analysis gives Qms exactly for
// the model without Le; Le raises the smallest magnitude a little above Re.
TEST_F(AnalyseImpedanceTest, ModelDriversAtOneTwentyFourthOctave) {
  const DriverModel drivers[] = {
      {6.4, 35.7, 1.22, 0.42, 0.0},
      {6.4, 35.7, 1.22, 0.42, 0.73},
      {5.7, 45.0, 2.0, 0.49, 0.525},
      {3.0, 710.0, 2.52, 1.46, 0.03},
  };
  for (const DriverModel& d : drivers) {
    SCOPED_TRACE(testing::Message() << "fs " << d.Fs << " Le " << d.LeMh);
    ResetProgramState();
    FillSlotFromModel(1, d);
    TSAnalysis a = Analyse();
    ASSERT_EQ(a.Stage, TSComplete);
    const TSParameters& v = a.Values;
    const double qts = d.Qms * d.Qes / (d.Qms + d.Qes);
    EXPECT_NEAR(v.Fmax, d.Fs, 0.015 * d.Fs);
    EXPECT_NEAR(v.Rdc, d.Re, 0.02 * d.Re);
    EXPECT_NEAR(v.Qmec, d.Qms, 0.03 * d.Qms);
    EXPECT_NEAR(v.Qele, d.Qes, 0.05 * d.Qes);
    EXPECT_NEAR(v.Qtot, qts, 0.05 * qts);
    EXPECT_NEAR(v.Err, 0.0, 0.02);
    if (d.LeMh > 0) {
      EXPECT_NEAR(v.Lvc, d.LeMh, 0.05 * d.LeMh);
    }
    EXPECT_FALSE(a.LargeDeviation);
  }
}

struct SearchCase {
  const char* Name;
  std::vector<double> Levels;
  int16_t Stage;
  double Fmax;  // at 10 Hz per index step, from 10 Hz
  double Fmin;
};

TEST_F(AnalyseImpedanceTest, ResonanceAndMinimumSearch) {
  // Eleven maxima (at odd indices), the tenth the highest; of the first
  // nine the fourth (index 7, 80 Hz) is highest.
  std::vector<double> elevenPeaks;
  const double peakLevels[] = {10, 11, 12, 30, 13, 14, 15, 16, 17, 90, 18};
  for (double peak : peakLevels) {
    elevenPeaks.push_back(5);
    elevenPeaks.push_back(peak);
  }
  elevenPeaks.push_back(5);
  const SearchCase cases[] = {
      {"no points", {}, TSNoResonance, 0, 0},
      {"two points", {5, 9}, TSNoResonance, 0, 0},
      {"flat top", {1, 5, 5, 1}, TSNoResonance, 0, 0},
      {"rising", {1, 2, 3, 4}, TSNoResonance, 0, 0},
      {"equal peaks: the first", {1, 5, 1, 5, 1}, TSResonance, 20, 10},
      {"eleven maxima", elevenPeaks, TSResonance, 80, 10},
      {"equal minima: the first", {3, 2, 9, 2, 3}, TSResonance, 30, 20},
      {"minimum above the resonance", {4, 9, 5, 3, 4}, TSResonance, 20, 40},
      {"no peak above -9999.9: the first peak",
       {-20000, -10000, -20000, -15000, -20000},
       TSResonance,
       20,
       10},
      {"no point below 9999.9: the first point", {10000, 20000, 10000}, TSResonance, 20, 10},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetProgramState();
    FillSlot(1, c.Levels);
    TSAnalysis a = Analyse();
    if (c.Stage == TSNoResonance) {
      EXPECT_EQ(a.Stage, TSNoResonance);
      continue;
    }
    ASSERT_NE(a.Stage, TSNoResonance);
    EXPECT_EQ(a.Values.Fmax, c.Fmax);
    EXPECT_EQ(a.Values.Fmin, c.Fmin);
  }
}

TEST_F(AnalyseImpedanceTest, CrossingsBelowAndAboveTheResonance) {
  // Zmax 16 and Rdc 4 make Z3dB exactly 8.
  struct Case {
    const char* Name;
    std::vector<double> Levels;
    bool FlowFound, FupFound;
    double Flow, Fup;
  };
  const Case cases[] = {
      {"crossings exactly at points", {4, 8, 16, 8, 4}, true, true, 20, 40},
      // A second peak below (index 1, 12 ohms) crosses 8 twice more: the pair
      // with the lowest indices (10 -> 20 Hz) counts; above, the highest.
      {"two crossings each side",
       {4, 12, 6, 16, 6, 12, 4},
       true,
       true,
       10 + 4.0 / 8 * 10,
       60 + 4.0 / 8 * 10},
      {"no crossing below",
       {30, 40, 50, 5, 4},
       false,
       true,
       0,
       30 + (50 - std::sqrt(200.0)) / 45 * 10},
      {"no crossing above",
       {4, 5, 50, 40, 30},
       true,
       false,
       20 + (std::sqrt(200.0) - 5) / 45 * 10,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetProgramState();
    FillSlot(1, c.Levels);
    TSAnalysis a = Analyse();
    EXPECT_EQ(a.FlowFound, c.FlowFound);
    EXPECT_EQ(a.FupFound, c.FupFound);
    EXPECT_EQ(a.Stage, c.FlowFound && c.FupFound ? TSComplete : TSResonance);
    if (c.FlowFound) {
      EXPECT_DOUBLE_EQ(a.Values.Flow, c.Flow);
    }
    if (c.FupFound) {
      EXPECT_DOUBLE_EQ(a.Values.Fup, c.Fup);
    }
    if (!c.FlowFound) {
      EXPECT_TRUE(std::isnan(a.Values.Flow));
    }
    if (!c.FupFound) {
      EXPECT_TRUE(std::isnan(a.Values.Fup));
    }
    if (!c.FlowFound || !c.FupFound) {
      EXPECT_TRUE(std::isnan(a.Values.Err));
    }
  }
}

TEST_F(AnalyseImpedanceTest, DeviationWarningAndLvc) {
  // Levels 4, 8, 16, 8, 4: Flow and Fup are the second and fourth
  // frequencies exactly, and the last point equals Rdc, so Lvc is 0.
  struct Case {
    double Flow, Fup;
    bool Large;
  };
  const Case cases[] = {
      // 1 - 90 / 100: the double nearest to 0.1 that a subtraction from 1
      // can give; 0.1 itself is no difference of 1 and a double.
      {45, 180, false},
      {44.995, 179.98, true},  // Err 0.1001
      {51.6, 206.4, false},    // Err -0.032
      {40, 160, true},         // Err 0.2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Flow);
    ResetProgramState();
    FillSlot(1, {20, c.Flow, 100, c.Fup, 400}, {4, 8, 16, 8, 4});
    TSAnalysis a = Analyse();
    ASSERT_EQ(a.Stage, TSComplete);
    EXPECT_EQ(a.Values.Flow, c.Flow);
    EXPECT_EQ(a.Values.Fup, c.Fup);
    EXPECT_EQ(a.Values.Err, 1 - std::sqrt(c.Flow * c.Fup) / 100);
    EXPECT_EQ(a.LargeDeviation, c.Large);
    EXPECT_EQ(a.Values.Lvc, 0.0);
  }
}

// Data that would divide by zero, take a negative root or overflow gives no
// complete result, and never a value that is not finite among those shown.
TEST_F(AnalyseImpedanceTest, DegenerateDataStopsAtTheResonanceRows) {
  struct Case {
    const char* Name;
    std::vector<double> Freq, Levels;
  };
  const Case cases[] = {
      {"Rdc 0", {10, 20, 30, 40, 50}, {0, 8, 16, 8, 4}},
      {"Rdc negative", {10, 20, 30, 40, 50}, {-1, 8, 16, 8, 4}},
      {"Flow equal to Fup", {50, 50, 50, 50, 50}, {4, 8, 16, 8, 4}},
      {"resonance at 0 Hz", {20, 45, 0, 180, 400}, {4, 8, 16, 8, 4}},
      {"last point at 0 Hz", {20, 45, 100, 180, 0}, {4, 8, 16, 8, 5}},
      {"two neighbours at Z3dB", {10, 20, 30, 40, 50}, {8, 8, 16, 8, 4}},
      {"ratio that overflows", {10, 20, 30}, {1e-300, 1e300, 1e-300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetProgramState();
    FillSlot(1, c.Freq, c.Levels);
    TSAnalysis a = Analyse();
    EXPECT_EQ(a.Stage, TSResonance);
    EXPECT_FALSE(a.LargeDeviation);
    EXPECT_TRUE(std::isfinite(a.Values.Fmax) && std::isfinite(a.Values.Zmax) &&
                std::isfinite(a.Values.Fmin) && std::isfinite(a.Values.Zmin));
  }
}

TEST_F(AnalyseImpedanceTest, LeavesTheSlotUnchanged) {
  FillSlotFromModel(1, {6.4, 35.7, 1.22, 0.42, 0.73});
  const SpectrumSlot before = State.Slots[1];
  Analyse();
  EXPECT_EQ(std::memcmp(&before, &State.Slots[1], sizeof before), 0);
}

}  // namespace
