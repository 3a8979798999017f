#include "spectrum/ReadSpectrumLines.h"

#include <string_view>

#include "spectrum/ConvertNumber.h"

namespace {

// The last line a slot can hold: the header and PointCapacity data lines.
constexpr int16_t LastStoredLine = HeaderLines + PointCapacity;

double ConvertField(std::string_view field, SpectrumLines& lines) {
  int16_t badPosition = 0;
  double value = ParseDecimalNumber(field, &badPosition);
  if (badPosition != 0) ++lines.BadFields;
  return value;
}

// Splits one data line into point k. A missing tab leaves the fields before
// it empty, and whatever follows the second tab, further tabs included,
// belongs to the phase.
void SplitDataLine(std::string_view rest, SpectrumSlot& s, int k, SpectrumLines& lines) {
  size_t tab = rest.find('\t');
  if (tab == std::string_view::npos) {
    s.Frequency[k] = ConvertField("", lines);
  } else {
    s.Frequency[k] = ConvertField(rest.substr(0, tab), lines);
    rest.remove_prefix(tab + 1);
  }
  tab = rest.find('\t');
  if (tab == std::string_view::npos) {
    s.Level[k] = ConvertField("", lines);
    s.Phase[k] = ConvertField(rest, lines);
  } else {
    s.Level[k] = ConvertField(rest.substr(0, tab), lines);
    s.Phase[k] = ConvertField(rest.substr(tab + 1), lines);
  }
}

}  // namespace

SpectrumLines ReadSpectrumLines(TextFile& file, SpectrumSlot& slot) {
  SpectrumLines lines;
  ShortText line;
  slot.LineCount = 0;
  while (!TextFileAtEnd(file)) {
    if (slot.LineCount == LastStoredLine) {
      // More data lines than points: the display and the analysis read points
      // 0 to LineCount - 12, so LineCount stays here and the rest is left
      // unread.
      lines.Overflowed = true;
      break;
    }
    ReadTextLine(file, line);
    ++slot.LineCount;
    if (slot.LineCount <= HeaderLines) continue;
    SplitDataLine(line.View(), slot, lines.Points++, lines);
  }
  return lines;
}
