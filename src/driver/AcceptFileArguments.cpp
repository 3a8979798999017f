#include <cstdint>
#include <string_view>

#include "driver/CheckSpectrumHeader.h"
#include "driver/ShowConsoleMessage.h"
#include "driver/StartupSteps.h"
#include "state/ProgramState.h"

// Takes parameter into slot's FileName (its first 255 characters, a to z made
// upper case, for every message and the legend) and OpenPath (the whole
// parameter as typed, by which the file is opened; argv lives for the run).
static void TakeParameter(int16_t slot, const char* parameter) {
  SpectrumSlot& s = State.Slots[slot];
  s.FileName.Assign(parameter);
  for (int i = 0; i < s.FileName.Length; ++i) {
    char c = s.FileName.Chars[i];
    if (c >= 'a' && c <= 'z') s.FileName.Chars[i] = static_cast<char>(c - 'a' + 'A');
  }
  s.OpenPath = parameter;
  s.Rejected = false;
}

// The ".OCT" test, a to z taken as upper case as in FileName, on the whole
// parameter: a path longer than FileName holds keeps its extension.
static bool NamesSpectrumFile(const char* parameter) {
  const std::string_view path = parameter;
  if (path.size() < 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    char c = path[path.size() - 4 + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != ".OCT"[i]) return false;
  }
  return true;
}

bool AcceptFileArguments(int argc, char** argv) {
  int parameterCount = argc > 0 ? argc - 1 : 0;
  int nameCount = parameterCount - State.OptionCount;
  State.CurrentSlot = 1;
  State.SkippedCount = 0;
  if (nameCount > SlotCount) {
    State.FileCount = SlotCount;
    ShowConsoleMessage(TooManyFiles, State.CurrentSlot);
  } else {
    State.FileCount = static_cast<int16_t>(nameCount > 0 ? nameCount : 0);
  }
  if (State.FileCount == 0) return ShowConsoleMessage(NoFileName, State.CurrentSlot);

  while (State.CurrentSlot <= State.FileCount) {
    int16_t slot = State.CurrentSlot;
    // Counted as if every option stood in front of the names: with options
    // after a name, the names before them are skipped and options examined.
    int number = State.CurrentSlot + State.SkippedCount + State.OptionCount;
    if (number > parameterCount) break;  // only with a saturated OptionCount
    TakeParameter(slot, argv[number]);

    const bool goesOn = NamesSpectrumFile(State.Slots[slot].OpenPath)
                            ? CheckSpectrumHeader(slot)
                            : ShowConsoleMessage(InvalidFileName, slot);
    if (State.SpectrumFile.IsOpen) CloseTextFile(State.SpectrumFile);
    if (!goesOn) return false;

    if (State.Slots[slot].Rejected) {
      --State.FileCount;
      --State.CurrentSlot;
      ++State.SkippedCount;
    }
    ++State.CurrentSlot;
  }
  return true;
}
