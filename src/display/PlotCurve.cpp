#include "display/PlotCurve.h"

#include <cmath>

#include "display/CurvePoint.h"
#include "display/LogFrequencyAxis.h"
#include "display/ScreenRound.h"
#include "platform/Graphics.h"
#include "state/ProgramState.h"

namespace {

enum class View { Phase, Ohms, Decibels };

// What the y offset of every point of one curve depends on, taken from the
// state once per curve.
struct Scale {
  View Kind;
  double Height;           // PlotHeight
  double RowsPerDb;        // PlotHeight / 50
  int Top;                 // RangeValue x 10 dB, or RangeValue x 5 ohms
  double PixelsPerDecade;  // of the frequency axis
};

Scale CurrentScale() {
  Scale scale;
  scale.Height = State.PlotHeight;
  scale.RowsPerDb = scale.Height / 50;
  scale.PixelsPerDecade = PixelsPerDecade();
  scale.Kind = State.PhaseView                   ? View::Phase
               : State.DataKind == ImpedanceKind ? View::Ohms
                                                 : View::Decibels;
  scale.Top = scale.Kind == View::Ohms ? State.RangeValue * 5 : State.RangeValue * 10;
  return scale;
}

// False when the value has no place on the scale: NaN, infinite, or any
// value on a scale of 0 ohms.
inline bool LevelOffset(const Scale& scale, const SpectrumSlot& slot, int k, int& y) {
  double exact;
  switch (scale.Kind) {
    case View::Phase:
      exact = scale.Height * (0.5 - slot.Phase[k] / 360) + 0.5;
      break;
    case View::Ohms:
      exact = scale.Height * (1 - slot.Level[k] / scale.Top) + 0.5;
      break;
    default:
      exact = scale.RowsPerDb * (scale.Top - slot.Level[k]) + 0.5;
      break;
  }
  if (!std::isfinite(exact)) return false;
  y = ScreenRound(exact);
  return true;
}

inline bool PlacePoint(const Scale& scale, const SpectrumSlot& slot, int k, int& x, int& y) {
  if (!HasAxisPlace(slot.Frequency[k]) || !LevelOffset(scale, slot, k, y)) return false;
  x = LogFrequencyAxis(slot.Frequency[k], scale.PixelsPerDecade);
  return true;
}

}  // namespace

bool CurvePoint(const SpectrumSlot& slot, int point, int& x, int& y) {
  return PlacePoint(CurrentScale(), slot, point, x, y);
}

void PlotCurve(int16_t slot) {
  SetClipWindow(State.PlotLeft, State.PlotTop, State.PlotLeft + State.PlotWidth,
                State.PlotTop + State.PlotHeight, true);
  if (slot >= 1 && slot <= SlotCount) {
    const SpectrumSlot& data = State.Slots[slot];
    const Scale scale = CurrentScale();
    int points = data.LineCount - HeaderLines;
    if (points > PointCapacity) points = PointCapacity;
    // All points first, then all segments: the points do not depend on each
    // other, so their logarithms and divisions overlap in the processor
    // instead of waiting behind every DrawLine.
    int xs[PointCapacity], ys[PointCapacity];
    bool placed[PointCapacity];
    for (int k = 0; k < points; ++k) placed[k] = PlacePoint(scale, data, k, xs[k], ys[k]);
    // A point without a place on the axes (frequency zero, negative or not
    // finite; level not finite) leaves a gap: the segments to and from it are
    // left out, and the curve goes on at the next good pair. The line style
    // runs on across the joins (and across a gap, as it stands).
    LinePhase phase;
    for (int k = 0; k + 1 < points; ++k)
      if (placed[k] && placed[k + 1]) DrawCurveSegment(xs[k], ys[k], xs[k + 1], ys[k + 1], phase);
  }
  SetClipWindow(0, 0, State.MaxX, State.MaxY, false);
}
