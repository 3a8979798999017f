#include "tool/KeyNames.h"

#include <cstdint>

namespace {

struct NamedKey {
  const char* Name;
  uint8_t Scan;  // 0: an ordinary key whose character is Character
  char Character;
};

const NamedKey NamedKeys[] = {
    {"Up", 72, 0},    {"Down", 80, 0}, {"Left", 75, 0}, {"Right", 77, 0},    {"Home", 71, 0},
    {"End", 79, 0},   {"PgUp", 73, 0}, {"PgDn", 81, 0}, {"Ins", 82, 0},      {"Del", 83, 0},
    {"Enter", 0, 13}, {"Esc", 0, 27},  {"Tab", 0, 9},   {"Backspace", 0, 8}, {"Space", 0, ' '},
};

// "F1".."F10" gives 1..10, anything else 0.
int FunctionKeyNumber(std::string_view name) {
  if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return 0;
  int number = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= 10 && name[1] != '0' ? number : 0;
}

}  // namespace

bool EncodeKeyNames(std::string_view names, std::string& bytes, std::string& badName) {
  size_t pos = 0;
  while (pos < names.size()) {
    while (pos < names.size() && names[pos] == ' ') pos++;
    if (pos >= names.size()) break;
    size_t end = names.find(' ', pos);
    if (end == std::string_view::npos) end = names.size();
    std::string_view name = names.substr(pos, end - pos);
    pos = end;

    int function = FunctionKeyNumber(name);
    if (function != 0) {
      bytes += '\0';
      bytes += static_cast<char>(58 + function);  // F1 is 59
      continue;
    }
    if (name.size() > 2 && name.substr(0, 2) == "S-" &&
        (function = FunctionKeyNumber(name.substr(2))) != 0) {
      bytes += '\0';
      bytes += static_cast<char>(83 + function);  // Shift-F1 is 84
      continue;
    }
    bool found = false;
    for (const NamedKey& key : NamedKeys) {
      if (name == key.Name) {
        if (key.Scan != 0) {
          bytes += '\0';
          bytes += static_cast<char>(key.Scan);
        } else {
          bytes += key.Character;
        }
        found = true;
        break;
      }
    }
    if (found) continue;
    if (name.size() == 1 && name[0] > ' ' && name[0] < 127) {
      bytes += name[0];
      continue;
    }
    badName = std::string(name);
    return false;
  }
  return true;
}
