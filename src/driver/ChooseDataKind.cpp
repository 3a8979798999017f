#include "driver/ShowConsoleMessage.h"
#include "driver/StartupSteps.h"
#include "state/ProgramState.h"

void ChooseDataKind() {
  State.MixedTypes = false;
  State.DataKind = NoKind;
  State.ShownCount = 0;
  for (int16_t slot = 2; slot <= State.FileCount; ++slot) {
    if (State.Slots[slot].IsAutopower != State.Slots[1].IsAutopower) State.MixedTypes = true;
  }
  if (State.MixedTypes) {
    ShowConsoleMessage(MixedKinds, State.CurrentSlot);
    return;  // the first curve switched on decides the kind
  }
  // With no accepted file this still picks one; nothing on the screen shows it.
  State.DataKind = State.Slots[1].IsAutopower ? AutopowerKind : ImpedanceKind;
}
