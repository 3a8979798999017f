#include <cmath>

#include "display/CurvePoint.h"
#include "display/FrameParts.h"
#include "display/Redraw.h"
#include "driver/ProgramState.h"
#include "platform/Graphics.h"

// Offsets are clamped to this before they become ints: DrawLine clips the
// segment analytically, so a far-off end point only has to keep the segment's
// direction, and at a billion pixels away the slope differs from the true one
// by far less than a pixel inside the box.
static constexpr double OffsetLimit = 1e9;

static int ToOffset(double value) {
  double rounded = std::round(value);
  if (rounded > OffsetLimit) rounded = OffsetLimit;
  if (rounded < -OffsetLimit) rounded = -OffsetLimit;
  return static_cast<int>(rounded);
}

// The y offset of a value in the current view, from the top edge of the box;
// false when the value has no place on the scale (NaN, infinite, or a range
// of 0 ohms).
static bool LevelOffset(const SpectrumSlot& slot, int k, int& y) {
  const double height = State.PlotHeight;
  double exact;
  if (State.PhaseView) {
    exact = height * (0.5 - slot.Phase[k] / 360) + 0.5;
  } else if (State.DataKind == ImpedanceKind) {
    int topOhms = State.RangeValue * 5;
    exact = height * (1 - slot.Level[k] / topOhms) + 0.5;
  } else {
    int topDb = State.RangeValue * 10;
    exact = height / 50 * (topDb - slot.Level[k]) + 0.5;
  }
  if (!std::isfinite(exact)) return false;
  y = ToOffset(exact);
  return true;
}

bool CurvePoint(const SpectrumSlot& slot, int point, int& x, int& y) {
  if (!HasAxisPlace(slot.Frequency[point]) || !LevelOffset(slot, point, y)) return false;
  x = LogFrequencyAxis(slot.Frequency[point]);
  return true;
}

void PlotCurve(int16_t slot) {
  SetClipWindow(State.PlotLeft, State.PlotTop, State.PlotLeft + State.PlotWidth,
                State.PlotTop + State.PlotHeight, true);
  if (slot >= 1 && slot <= SlotCount) {
    const SpectrumSlot& data = State.Slots[slot];
    int points = data.LineCount - HeaderLines;
    if (points > PointCapacity) points = PointCapacity;
    // A point without a place on the axes (frequency zero, negative or not
    // finite; level not finite) leaves a gap: the segments to and from it are
    // left out, and the curve goes on at the next good pair.
    bool previousPlaced = false;
    int previousX = 0, previousY = 0;
    for (int k = 0; k < points; ++k) {
      int x = 0, y = 0;
      bool placed = CurvePoint(data, k, x, y);
      if (placed && previousPlaced) DrawLine(previousX, previousY, x, y);
      previousPlaced = placed;
      previousX = x;
      previousY = y;
    }
  }
  SetClipWindow(0, 0, State.MaxX, State.MaxY, false);
}
