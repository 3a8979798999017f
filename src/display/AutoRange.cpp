#include "display/AutoRange.h"

#include <cmath>

#include "display/RangeLimits.h"
#include "state/ProgramState.h"

void AutoRange(int16_t slot, bool ohmRule) {
  State.PeakValue = -9999.9;
  if (slot >= 1 && slot <= SlotCount) {
    const SpectrumSlot& data = State.Slots[slot];
    int points = data.LineCount - HeaderLines;
    if (points > PointCapacity) points = PointCapacity;
    // A NaN level never compares greater, so it never becomes the peak.
    for (int k = 0; k < points; ++k)
      if (data.Level[k] > State.PeakValue) State.PeakValue = data.Level[k];
  }
  const double peak = State.PeakValue;
  if (!ohmRule) {
    // Cut toward zero: the top is the peak rounded toward 0 dB to a multiple
    // of 10, within the bounds the scale can show.
    double tens = peak / 10;
    if (tens >= MaxDbRange)
      State.RangeValue = MaxDbRange;
    else if (tens <= MinDbRange)
      State.RangeValue = MinDbRange;
    else
      State.RangeValue = static_cast<int16_t>(tens);
    return;
  }
  // The smallest power of two not below the rounded peak / 5 + 0.5.
  const double r = std::round(peak / 5 + 0.5);
  State.RangeValue = MinOhmRange;
  while (State.RangeValue < r && State.RangeValue < MaxOhmRange)
    State.RangeValue = static_cast<int16_t>(State.RangeValue * 2);
}
