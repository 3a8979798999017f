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
inline bool ValueOffset(const Scale& scale, double value, int& y) {
  double exact;
  switch (scale.Kind) {
    case View::Phase:
      exact = scale.Height * (0.5 - value / 360) + 0.5;
      break;
    case View::Ohms:
      exact = scale.Height * (1 - value / scale.Top) + 0.5;
      break;
    default:
      exact = scale.RowsPerDb * (scale.Top - value) + 0.5;
      break;
  }
  if (!std::isfinite(exact)) return false;
  y = ScreenRound(exact);
  return true;
}

inline bool PlacePoint(const Scale& scale, double frequency, double value, int& x, int& y) {
  if (!HasAxisPlace(frequency) || !ValueOffset(scale, value, y)) return false;
  x = LogFrequencyAxis(frequency, scale.PixelsPerDecade);
  return true;
}

}  // namespace

const double* ShownValues(const SpectrumSlot& slot) {
  return State.PhaseView ? slot.Phase : slot.Level;
}

bool CurvePoint(const SpectrumSlot& slot, int point, int& x, int& y) {
  return PlacePoint(CurrentScale(), slot.Frequency[point], ShownValues(slot)[point], x, y);
}

void PlotCurve(const SpectrumSlot& slot, const double* values) {
  SetClipWindow(State.PlotLeft, State.PlotTop, State.PlotLeft + State.PlotWidth,
                State.PlotTop + State.PlotHeight, true);
  const Scale scale = CurrentScale();
  int points = slot.LineCount - HeaderLines;
  if (points > PointCapacity) points = PointCapacity;
  // All points first, then all segments: the points do not depend on each
  // other, so their logarithms and divisions overlap in the processor
  // instead of waiting behind every DrawLine.
  int xs[PointCapacity], ys[PointCapacity];
  bool placed[PointCapacity];
  for (int k = 0; k < points; ++k)
    placed[k] = PlacePoint(scale, slot.Frequency[k], values[k], xs[k], ys[k]);
  // A point without a place on the axes (frequency zero, negative or not
  // finite; level not finite) leaves a gap: the segments to and from it are
  // left out, and the curve goes on at the next good pair. The line style
  // runs on across the joins (and across a gap, as it stands).
  LinePhase phase;
  for (int k = 0; k + 1 < points; ++k)
    if (placed[k] && placed[k + 1]) DrawCurveSegment(xs[k], ys[k], xs[k + 1], ys[k + 1], phase);
  SetClipWindow(0, 0, State.MaxX, State.MaxY, false);
}
