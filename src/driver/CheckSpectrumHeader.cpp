#include "driver/CheckSpectrumHeader.h"

#include "driver/ShowConsoleMessage.h"
#include "spectrum/ReadSpectrumHeader.h"
#include "state/ProgramState.h"

bool CheckSpectrumHeader(int16_t slot) {
  SpectrumSlot& s = State.Slots[slot];
  s.Rejected = false;
  // The file is opened by the name as typed, not by the upper-cased FileName
  // that the messages show: file systems here tell the cases apart.
  const char* path = s.OpenPath != nullptr ? s.OpenPath : s.FileName.CString();
  if (OpenTextFile(State.SpectrumFile, path) != 0) return ShowConsoleMessage(InvalidFileName, slot);
  const HeaderVerdict verdict = ReadSpectrumHeader(State.SpectrumFile, s);
  if (verdict & HeaderForeign) ShowConsoleMessage(ForeignFile, slot);
  if (verdict & HeaderBadStructure) ShowConsoleMessage(BadStructure, slot);
  return true;
}
