#include "display/NamePart.h"

#include "state/ProgramState.h"

std::string_view NamePart(int16_t slot) {
  // Empty views point at real characters, so that copying one is harmless.
  if (slot < 1 || slot > SlotCount) return "";
  std::string_view name = State.Slots[slot].FileName.View();
  int length = static_cast<int>(name.size());
  int start = length - 11;  // counted from 1
  if (start < 1) start = 1;
  int count = length - 4;
  if (count <= 0) return name.substr(0, 0);
  return name.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}
