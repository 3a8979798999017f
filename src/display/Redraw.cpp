#include "display/Redraw.h"

#include "display/DrawFrame.h"
#include "display/PlotCurve.h"
#include "display/SlotPen.h"
#include "platform/Graphics.h"
#include "spectrum/LoadSpectrumData.h"
#include "state/ProgramState.h"

void Redraw() {
  DrawFrame();
  int16_t fileCount = State.FileCount > SlotCount ? SlotCount : State.FileCount;
  for (int16_t n = 1; n <= fileCount; ++n) {
    if (!State.Slots[n].Shown) continue;
    LoadSpectrumData(n);
    UseSlotPen(n);
    PlotCurve(State.Slots[n], ShownValues(State.Slots[n]));
  }
  SetPenColor(State.ForeColor);
  SetPenStyle(SolidLine, 0xFFFF);
}
