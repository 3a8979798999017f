#include "spectrum/LoadSpectrumData.h"

#include "platform/Console.h"
#include "platform/RuntimeError.h"
#include "spectrum/ReadSpectrumLines.h"
#include "state/ProgramState.h"

void LoadSpectrumData(int16_t slot) {
  SpectrumSlot& s = State.Slots[slot];
  if (s.Loaded) return;
  const char* path = s.OpenPath != nullptr ? s.OpenPath : s.FileName.CString();
  int16_t code = OpenTextFile(State.SpectrumFile, path);
  // The file passed its header check at start-up; now it cannot be opened
  // (deleted, moved, its disk gone), which leaves nothing to show.
  if (code != 0) RuntimeError(code, "cannot open spectrum file", s.FileName.View());
  const SpectrumLines lines = ReadSpectrumLines(State.SpectrumFile, s);
  for (int32_t n = 0; n < lines.BadFields; ++n) Beep();
  // One beep says that the curve is incomplete.
  if (lines.Overflowed) Beep();
  s.Loaded = true;
  CloseTextFile(State.SpectrumFile);
}
