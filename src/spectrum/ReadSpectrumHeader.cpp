#include "spectrum/ReadSpectrumHeader.h"

#include <string_view>

#include "spectrum/SpectrumFormat.h"

namespace {

// The line from its character number `from` (1-based) to its end; empty when
// the line is shorter.
std::string_view Rest(const ShortText& line, size_t from) {
  std::string_view text = line.View();
  return text.size() >= from ? text.substr(from - 1) : std::string_view("");
}

}  // namespace

HeaderVerdict ReadSpectrumHeader(TextFile& file, SpectrumSlot& slot) {
  ShortText line;
  HeaderVerdict verdict = HeaderAccepted;

  ReadTextLine(file, line);  // line 1; a wrong one refuses the file, and the check goes on
  if (!(line == SignatureLine)) verdict |= HeaderForeign;

  ReadTextLine(file, line);  // line 2; its sixth character is a separator, never looked at
  if (!line.View().starts_with(TitleKey)) return verdict | HeaderBadStructure;
  slot.Title.Assign(Rest(line, 7));

  for (int n = 3; n <= 6; ++n) ReadTextLine(file, line);
  if (!line.View().starts_with(ResultTypeKey)) return verdict | HeaderBadStructure;
  std::string_view resultType = Rest(line, 13);
  slot.IsAutopower = resultType == AutopowerResult;
  slot.IsImpedance = resultType == ImpedanceResult;
  if (!slot.IsAutopower && !slot.IsImpedance) return verdict | HeaderBadStructure;

  for (int n = 7; n <= 11; ++n) ReadTextLine(file, line);
  std::string_view columns = slot.IsAutopower ? AutopowerColumns : ImpedanceColumns;
  if (!(line == columns)) verdict |= HeaderBadStructure;
  return verdict;
}
