#include "analysis/ComputeTSParameters.h"

#include "analysis/AnalyseImpedance.h"
#include "analysis/OverlaySimulatedImpedance.h"
#include "analysis/PanelRows.h"
#include "display/DrawFrame.h"
#include "platform/Console.h"
#include "platform/Graphics.h"
#include "state/ProgramState.h"

namespace {
// The band between the legend's rule and the status bar's rule, which stay.
constexpr int16_t BandTopFromMaxY = 88;
constexpr int16_t BandBottomFromMaxY = 14;
constexpr int16_t RuleFromMaxY = 72;

void DrawPanelRow(int16_t row, int16_t slot, const TSParameters& v) {
  FormatPanelRow(row, State.Slots[slot].Title.View(), v, State.ScratchText);
  DrawLabel(PanelRows[row].X, static_cast<int16_t>(State.MaxY - PanelRows[row].DyFromMaxY),
            State.ForeColor, LeftText, MiddleText, State.ScratchText.View());
}
}  // namespace

bool ComputeTSParameters(int16_t slot) {
  TSAnalysis analysis;
  AnalyseImpedance(State.Slots[slot], analysis);
  if (analysis.Stage == TSNoResonance) return false;
  const TSParameters& v = analysis.Values;

  SetPenColor(State.BackColor);
  SetPenStyle(SolidLine, 0);
  for (int y = State.MaxY - BandTopFromMaxY; y <= State.MaxY - BandBottomFromMaxY; ++y) {
    DrawLine(0, y, State.MaxX, y);
  }
  DrawPanelRow(0, slot, v);
  // DrawLabel left the pen in ForeColor.
  DrawLine(0, State.MaxY - RuleFromMaxY, State.MaxX, State.MaxY - RuleFromMaxY);
  DrawPanelRow(1, slot, v);
  DrawPanelRow(2, slot, v);
  if (analysis.Stage != TSComplete) return false;

  if (analysis.LargeDeviation) Beep();
  for (int16_t row = 3; row < PanelRowCount; ++row) DrawPanelRow(row, slot, v);
  OverlaySimulatedImpedance(slot, v);
  return true;
}
