#include "spectrum/LoadSpectrumData.h"

#include <string_view>

#include "platform/Console.h"
#include "platform/RuntimeError.h"
#include "spectrum/ConvertNumber.h"
#include "state/ProgramState.h"

// The last line a slot can hold: the header and PointCapacity data lines.
constexpr int16_t LastStoredLine = HeaderLines + PointCapacity;

static double ConvertField(std::string_view field) {
  double value = ConvertNumber(field);
  if (State.ValCode != 0) Beep();
  return value;
}

// Splits one data line into point k. A missing tab leaves the fields before
// it empty, and whatever follows the second tab, further tabs included,
// belongs to the phase.
static void SplitDataLine(SpectrumSlot& s, int k) {
  std::string_view rest = State.LineBuffer.View();
  size_t tab = rest.find('\t');
  if (tab == std::string_view::npos) {
    s.Frequency[k] = ConvertField("");
  } else {
    s.Frequency[k] = ConvertField(rest.substr(0, tab));
    rest.remove_prefix(tab + 1);
  }
  tab = rest.find('\t');
  if (tab == std::string_view::npos) {
    s.Level[k] = ConvertField("");
    s.Phase[k] = ConvertField(rest);
  } else {
    s.Level[k] = ConvertField(rest.substr(0, tab));
    s.Phase[k] = ConvertField(rest.substr(tab + 1));
  }
}

void ReadSpectrumLines(int16_t slot) {
  SpectrumSlot& s = State.Slots[slot];
  s.LineCount = 0;
  while (!TextFileAtEnd(State.SpectrumFile)) {
    if (s.LineCount == LastStoredLine) {
      // More data lines than points: the display and the analysis read points
      // 0 to LineCount - 12, so LineCount stays here and the rest is left
      // unread. One beep says that the curve is incomplete.
      Beep();
      return;
    }
    ReadTextLine(State.SpectrumFile, State.LineBuffer);
    ++s.LineCount;
    if (s.LineCount <= HeaderLines) continue;
    SplitDataLine(s, s.LineCount - HeaderLines - 1);
  }
}

void LoadSpectrumData(int16_t slot) {
  SpectrumSlot& s = State.Slots[slot];
  if (s.Loaded) return;
  const char* path = s.OpenPath != nullptr ? s.OpenPath : s.FileName.CString();
  int16_t code = OpenTextFile(State.SpectrumFile, path);
  // The file passed its header check at start-up; now it cannot be opened
  // (deleted, moved, its disk gone), which leaves nothing to show.
  if (code != 0) RuntimeError(code, "cannot open spectrum file", s.FileName.View());
  ReadSpectrumLines(slot);
  s.Loaded = true;
  CloseTextFile(State.SpectrumFile);
}
