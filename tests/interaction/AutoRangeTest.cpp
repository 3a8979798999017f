// The automatic range and the bounds of the range keys.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "display/AutoRange.h"
#include "display/RangeLimits.h"
#include "interaction/CommandLoop.h"
#include "state/ProgramState.h"

namespace {

void GiveLevels(const std::vector<double>& levels) {
  SpectrumSlot& slot = State.Slots[3];
  slot.LineCount = static_cast<int16_t>(HeaderLines + levels.size());
  for (size_t k = 0; k < levels.size(); ++k) slot.Level[k] = levels[k];
}

TEST(AutoRange, DbAndOhmRules) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double Inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> Levels;
    bool OhmRule;
    int16_t Range;
    double Peak;
  };
  const Case cases[] = {
      {{50, 87.3, 12}, false, 8, 87.3},
      {{-40, -12.3, -20}, false, -1, -12.3},
      {{-5}, false, 0, -5},
      {{90}, false, 9, 90},
      {{}, false, -999, -9999.9},
      {{10, 37.2, 6}, true, 8, 37.2},
      {{40}, true, 16, 40},
      {{3}, true, 1, 3},
      {{-20}, true, 1, -20},
      {{}, true, 1, -9999.9},
      // Beyond what the scale can show, the range stops at its bounds.
      {{1e6}, false, MaxDbRange, 1e6},
      {{-1e6}, false, -999, -9999.9},  // below the start value: as with no point
      {{Inf}, false, MaxDbRange, Inf},
      {{1e9}, true, MaxOhmRange, 1e9},
      // A level that is not a number never becomes the peak.
      {{NaN, 42, NaN}, false, 4, 42},
  };
  for (const Case& c : cases) {
    ResetProgramState();
    GiveLevels(c.Levels);
    AutoRange(3, c.OhmRule);
    EXPECT_EQ(State.RangeValue, c.Range) << c.Peak << (c.OhmRule ? " ohms" : " dB");
    EXPECT_EQ(State.PeakValue, c.Peak);
  }
  // Only the points the slot holds count, not stale values past them.
  ResetProgramState();
  GiveLevels({30, 95});
  State.Slots[3].LineCount = HeaderLines + 1;
  AutoRange(3, false);
  EXPECT_EQ(State.RangeValue, 3);
}

TEST(AutoRange, RangeKeysStopWhereTheScaleWouldWrap) {
  struct Case {
    int16_t Kind;
    int16_t From;
    bool Up;
    int16_t To;
  };
  const Case cases[] = {
      {ImpedanceKind, 8, true, 16},
      {ImpedanceKind, 8, false, 4},
      {ImpedanceKind, 1, false, 1},
      {ImpedanceKind, 3, false, 1},
      {ImpedanceKind, 2048, true, 4096},
      {ImpedanceKind, 4096, true, 4096},
      {NoKind, 4, true, 8},
      {NoKind, 4, false, 2},
      {NoKind, 0, true, 0},
      {AutopowerKind, 5, true, 6},
      {AutopowerKind, 0, false, -1},
      {AutopowerKind, -999, false, -1000},
      {AutopowerKind, 3275, true, 3276},
      {AutopowerKind, 3276, true, 3276},
      {AutopowerKind, -3271, false, -3271},
  };
  for (const Case& c : cases) {
    ResetProgramState();
    State.DataKind = c.Kind;
    State.RangeValue = c.From;
    if (c.Up)
      RangeUp();
    else
      RangeDown();
    EXPECT_EQ(State.RangeValue, c.To) << c.Kind << " " << c.From << (c.Up ? " up" : " down");
  }
  // At the bounds the labels and the top of the scale still fit 16 bits.
  EXPECT_LE(MaxDbRange * 10, 32767);
  EXPECT_GE((MinDbRange - 5) * 10, -32768);
  EXPECT_LE(MaxOhmRange * 5, 32767);
  EXPECT_GT(MaxOhmRange * 2 * 5, 32767);
}

}  // namespace
