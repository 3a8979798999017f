#include "hardcopy/ShowPrintError.h"

#include "platform/Console.h"
#include "platform/Graphics.h"
#include "platform/Platform.h"
#include "state/ProgramState.h"

void ShowPrintError(uint8_t kind) {
  SetTextLayout(CentreText, BottomText);
  SetTextDirection(HorizontalText);
  if (kind == PrinterNotReady) {
    State.ScratchText.Assign("Printer not ready! Print aborted! Press any key to continue!");
  } else {
    State.ScratchText.Assign("Not enough diskspace! Print aborted! Press any key to continue!");
  }
  Beep();
  SetPenColor(4);
  DrawTextAt(319, 24, State.ScratchText.View());
  // The key that ends the wait stays in the buffer: it is the command loop's
  // next command.
  while (!KeyWaiting()) {
  }
  Beep();
  SetPenColor(State.BackColor);
  DrawTextAt(319, 24, State.ScratchText.View());
}
