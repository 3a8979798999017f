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

  SpectrumSlot& s = State.Slots[slot];
  int count = s.LineCount - HeaderLines;
  if (count < 0) count = 0;
  if (count > PointCapacity) count = PointCapacity;

  double savedLevel[PointCapacity];
  for (int k = 0; k < count; ++k) savedLevel[k] = s.Level[k];
  for (int k = 0; k < count; ++k) {
    double z = NetworkImpedance(s.Frequency[k], values);
    // A frequency that gives no finite magnitude keeps the measured value:
    // the curve must not carry a value that has no place on the screen.
    if (std::isfinite(z)) s.Level[k] = z;
  }

  SetPenColor(State.ForeColor);
  SetPenStyle(SolidLine, 0);
  PlotCurve(slot);
  SetPenColor(State.ForeColor);
  SetPenStyle(SolidLine, 0);

  for (int k = 0; k < count; ++k) s.Level[k] = savedLevel[k];
}
