#include "analysis/OverlaySimulatedImpedance.h"

#include <cmath>

#include "analysis/NetworkElements.h"
#include "display/DrawFrame.h"
#include "display/PlotCurve.h"
#include "platform/Graphics.h"
#include "state/ProgramState.h"

namespace {
struct SchematicRow {
  int16_t DyFromMaxY;
  const char* Text;  // 20 characters of code page 437 box drawing
};
constexpr SchematicRow SchematicRows[] = {
    {60, "o\xC4Rdc\xC4Lvc\xC2Lvc\xC2\xC4\xC4\xC4\xBF  "},
    {52, "         \xC0Rdc\xD9 \xDA\xC4\xC5\xC4\xBF"},
    {42, "sim. network:  C R L"},
    {32, "               \xC0\xC4\xC5\xC4\xD9"},
    {24, "o\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9  "},
};
constexpr int16_t SchematicX = 480;
}  // namespace

void OverlaySimulatedImpedance(int16_t slot, const TSParameters& values) {
  for (const SchematicRow& row : SchematicRows) {
    DrawLabel(SchematicX, static_cast<int16_t>(State.MaxY - row.DyFromMaxY), State.ForeColor,
              LeftText, MiddleText, row.Text);
  }

  const SpectrumSlot& s = State.Slots[slot];
  int count = s.LineCount - HeaderLines;
  if (count < 0) count = 0;
  if (count > PointCapacity) count = PointCapacity;

  double simulated[PointCapacity];
  for (int k = 0; k < count; ++k) {
    double z = NetworkImpedance(s.Frequency[k], values);
    // A frequency that gives no finite magnitude keeps the measured value:
    // the curve must not carry a value that has no place on the screen.
    simulated[k] = std::isfinite(z) ? z : s.Level[k];
  }

  SetPenColor(State.ForeColor);
  SetPenStyle(SolidLine, 0);
  // In the phase view the overlay follows the view as the measured curve
  // does, and shows the measured phase.
  PlotCurve(s, State.PhaseView ? s.Phase : simulated);
  SetPenColor(State.ForeColor);
  SetPenStyle(SolidLine, 0);
}
