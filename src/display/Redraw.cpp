#include "display/Redraw.h"

#include <algorithm>
#include <type_traits>

#include "display/DrawFrame.h"
#include "display/PlotCurve.h"
#include "display/SlotPen.h"
#include "platform/Graphics.h"
#include "spectrum/LoadSpectrumData.h"
#include "state/ProgramState.h"

namespace {

static_assert(std::is_trivially_copyable_v<ProgramState>, "the state is copied as bytes");

bool Deferred = false;
ProgramState PendingState;  // the state the redraw put off draws from

int16_t ShownLimit() {
  return State.FileCount > SlotCount ? SlotCount : State.FileCount;
}

void DrawWhole(bool load) {
  DrawFrame();
  for (int16_t n = 1; n <= ShownLimit(); ++n) {
    if (!State.Slots[n].Shown) continue;
    if (load) LoadSpectrumData(n);
    UseSlotPen(n);
    PlotCurve(State.Slots[n], ShownValues(State.Slots[n]));
  }
  SetPenColor(State.ForeColor);
  SetPenStyle(SolidLine, 0xFFFF);
}

// The two states change places byte by byte, without a third copy.
void SwapWithPending() {
  auto* a = reinterpret_cast<unsigned char*>(&State);
  auto* b = reinterpret_cast<unsigned char*>(&PendingState);
  std::swap_ranges(a, a + sizeof(ProgramState), b);
}

// The slots are loaded already; what drawing writes into the state (the
// scratch text) is of no use afterwards.
void DrawPending() {
  SwapWithPending();
  DrawWhole(false);
  SwapWithPending();
}

}  // namespace

void Redraw() {
  if (!Deferred) {
    DrawWhole(true);
    return;
  }
  for (int16_t n = 1; n <= ShownLimit(); ++n) {
    if (State.Slots[n].Shown) LoadSpectrumData(n);
  }
  PendingState = State;
  SetPendingDrawing(DrawPending);
}

void DeferRedraws(bool defer) {
  Deferred = defer;
}
