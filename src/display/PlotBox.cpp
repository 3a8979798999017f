#include "display/PlotBox.h"

#include "state/ProgramState.h"

void ComputePlotBox() {
  State.PlotLeft = static_cast<int16_t>(State.MaxX / 12);
  State.PlotTop = 30;
  State.PlotWidth = static_cast<int16_t>(State.MaxX * 7 / 8);
  State.PlotHeight = static_cast<int16_t>(State.MaxY - 156);
}
