#include "driver/ShowConsoleMessage.h"

#include <string_view>

#include "platform/Console.h"
#include "platform/Platform.h"
#include "state/ProgramState.h"

static constexpr std::string_view PressAnyKey = "Press any key to continue . . .";

static constexpr std::string_view UsageBlock[] = {
    "       LYRAPLOT -pY -h FileName.OCT",
    "Up to 6 filenames are allowed with the extensions:",
    "OCT: 1/nth octave band resolution (as produced by TAMRIX.EXE)",
    "",
    "The following command line parameters are supported:",
    "-pY with Y=0 for direct printing (DEFAULT)",
    "         Y=1 for printing into file LYRAxxxx.PRT",
    "-h or -? shows this help message",
    "",
    PressAnyKey,
};

// Waits until a key is there and leaves it there: the command loop reads it
// as its first command, and every later wait of the start-up returns at once.
// KeyWaiting pauses a little itself while no key is there, so the loop does
// not burn a processor.
static void WaitForKey() {
  FlushConsole();
  while (!KeyWaiting()) {
  }
}

// Writes the pieces as one line. A file name of up to 255 characters makes a
// message longer than a ShortText holds; it is written whole.
static void WriteLine(std::string_view a, std::string_view b = "", std::string_view c = "") {
  char line[3 * 256];
  size_t length = 0;
  for (std::string_view piece : {a, b, c}) {
    size_t count = piece.size() < sizeof line - length ? piece.size() : sizeof line - length;
    piece.copy(line + length, count);
    length += count;
  }
  WriteConsoleLine(std::string_view(line, length));
}

void ShowConsoleMessage(uint8_t kind, int16_t slot) {
  std::string_view name = "";
  if (slot >= 1 && slot <= SlotCount) name = State.Slots[slot].FileName.View();

  switch (kind) {
    case NoFileName:
      WriteLine("Error: no filename given! correct usage:");
      break;
    case InvalidFileName:
      WriteLine("Error: ", name, " is no valid filename -> file ignored! Correct usage:");
      break;
    case TooManyFiles:
      WriteLine("Error: too many arguments passed over, only 6 files accepted!");
      break;
    case ForeignFile:
      WriteLine("Error: data of file ", name, " not created with TAMRIX.EXE -> file ignored");
      break;
    case BadStructure:
      WriteLine("Error: incorrect data structure -> file ", name, " ignored");
      break;
    case MixedKinds:
      WriteLine("Warning: Autopower and Impedance data cannot be displayed in paralell!");
      break;
    default:
      break;
  }

  // The last candidate refused with nothing accepted before it leaves no file
  // to work with: from here on it ends as if no name had been given.
  bool noFileLeft = kind == NoFileName || (kind == InvalidFileName && State.FileCount == 1);

  if (kind == NoFileName || kind == InvalidFileName || kind == TooManyFiles || kind == Help) {
    for (std::string_view line : UsageBlock) WriteLine(line);
    WaitForKey();
  }
  if (noFileLeft) ExitProgram(ExitNoFileName);
  if ((kind == InvalidFileName || kind == ForeignFile || kind == BadStructure) && slot >= 1 &&
      slot <= SlotCount) {
    State.Slots[slot].Rejected = true;
  }
  if (kind == BadStructure || kind == MixedKinds) {
    WriteLine(PressAnyKey);
    WaitForKey();
  }
}
