#include "analysis/AnalysisCommand.h"

#include "analysis/ComputeTSParameters.h"
#include "display/AutoRange.h"
#include "display/Redraw.h"
#include "platform/Console.h"
#include "spectrum/LoadSpectrumData.h"
#include "state/ProgramState.h"

void AnalysisCommand(int16_t slot) {
  State.KeySlot = slot;
  if (slot < 1 || slot > State.FileCount) return;
  SpectrumSlot& s = State.Slots[slot];
  if (!s.IsImpedance || (State.ShownCount != 0 && State.DataKind != ImpedanceKind)) {
    Beep();
    return;
  }
  for (int16_t n = 1; n <= State.FileCount; ++n) State.Slots[n].Shown = false;
  s.Shown = true;
  State.DataKind = ImpedanceKind;
  State.ShownCount = 1;
  State.CurrentSlot = slot;

  LoadSpectrumData(slot);
  AutoRange(slot, true);
  Redraw();
  if (!ComputeTSParameters(slot)) Beep();
}
