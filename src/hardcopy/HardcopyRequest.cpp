#include "hardcopy/HardcopyRequest.h"

#include "hardcopy/DumpScreen.h"
#include "hardcopy/PrinterCommands.h"
#include "hardcopy/ShowPrintError.h"
#include "platform/DiskServices.h"
#include "state/ProgramState.h"

void HardcopyRequest() {
  State.PrintAborted = false;
  if (State.PrintMode == 0) {
    if (!PrinterReady()) {
      ShowPrintError(PrinterNotReady);
      State.PrintAborted = true;
    }
  } else {
    const int32_t needed = static_cast<int32_t>(State.PrinterType) * 220000;
    if (CurrentDiskFree() < needed) {
      ShowPrintError(NotEnoughDiskSpace);
      State.PrintAborted = true;
    }
  }
  if (!State.PrintAborted) {
    DumpScreen(State.PrinterType, State.PrintMode, 0, State.MaxX, State.MaxY, State.BackColor);
  }
}
