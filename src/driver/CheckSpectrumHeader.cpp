#include "driver/CheckSpectrumHeader.h"

#include <string_view>

#include "driver/ShowConsoleMessage.h"
#include "spectrum/SpectrumFormat.h"
#include "state/ProgramState.h"

static void ReadHeaderLine() {
  ReadTextLine(State.SpectrumFile, State.ScratchText);
}

// The line from its character number `from` (1-based) to its end; empty when
// the line is shorter.
static std::string_view Rest(const ShortText& line, size_t from) {
  std::string_view text = line.View();
  return text.size() >= from ? text.substr(from - 1) : std::string_view("");
}

void ReadSpectrumHeader(int16_t slot) {
  SpectrumSlot& s = State.Slots[slot];
  const ShortText& line = State.ScratchText;

  ReadHeaderLine();  // line 1; a wrong one refuses the file, and the check goes on
  if (!(line == SignatureLine)) ShowConsoleMessage(ForeignFile, slot);

  ReadHeaderLine();  // line 2; its sixth character is a separator, never looked at
  if (!line.View().starts_with(TitleKey)) {
    ShowConsoleMessage(BadStructure, slot);
    return;
  }
  s.Title.Assign(Rest(line, 7));

  for (int n = 3; n <= 6; ++n) ReadHeaderLine();
  if (!line.View().starts_with(ResultTypeKey)) {
    ShowConsoleMessage(BadStructure, slot);
    return;
  }
  std::string_view resultType = Rest(line, 13);
  s.IsAutopower = resultType == AutopowerResult;
  s.IsImpedance = resultType == ImpedanceResult;
  if (!s.IsAutopower && !s.IsImpedance) {
    ShowConsoleMessage(BadStructure, slot);
    return;
  }

  for (int n = 7; n <= 11; ++n) ReadHeaderLine();
  if (s.IsAutopower && !(line == AutopowerColumns)) {
    ShowConsoleMessage(BadStructure, slot);
    return;
  }
  if (s.IsImpedance && !(line == ImpedanceColumns)) ShowConsoleMessage(BadStructure, slot);
}

void CheckSpectrumHeader(int16_t slot) {
  SpectrumSlot& s = State.Slots[slot];
  s.Rejected = false;
  // The file is opened by the name as typed, not by the upper-cased FileName
  // that the messages show: file systems here tell the cases apart.
  const char* path = s.OpenPath != nullptr ? s.OpenPath : s.FileName.CString();
  if (OpenTextFile(State.SpectrumFile, path) != 0) {
    ShowConsoleMessage(InvalidFileName, slot);
    return;
  }
  ReadSpectrumHeader(slot);
}
