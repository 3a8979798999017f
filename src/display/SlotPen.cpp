#include "display/SlotPen.h"

#include "platform/Graphics.h"
#include "state/ProgramState.h"

Pen SlotPen(int16_t slot) {
  static constexpr Pen Styles[SlotCount] = {
      {0, SolidLine, 0xFFFF},  {0, DottedLine, 0xCCCC}, {0, CentreLine, 0xFC78},
      {0, DashedLine, 0xF8F8}, {0, UserLine, 0xFCFC},   {0, UserLine, 0xEAEA},
  };
  if (slot < 1 || slot > SlotCount) return {State.ForeColor, SolidLine, 0xFFFF};
  Pen pen = Styles[slot - 1];
  pen.Color = static_cast<int16_t>(State.Inverted ? slot : 15 - slot);
  return pen;
}

void UseSlotPen(int16_t slot) {
  Pen pen = SlotPen(slot);
  SetPenColor(pen.Color);
  SetPenStyle(pen.Style, pen.Pattern);
}
