#include "tool/KeyNames.h"

#include <cstdint>

#include "platform/KeyCodes.h"

namespace {

struct NamedKey {
  const char* Name;
  uint8_t Scan;  // 0: an ordinary key whose character is Character
  char Character;
};

const NamedKey NamedKeys[] = {
    {"Up", ScanUp, 0},       {"Down", ScanDown, 0},          {"Left", ScanLeft, 0},
    {"Right", ScanRight, 0}, {"Home", ScanHome, 0},          {"End", ScanEnd, 0},
    {"PgUp", ScanPageUp, 0}, {"PgDn", ScanPageDown, 0},      {"Ins", ScanInsert, 0},
    {"Del", ScanDelete, 0},  {"Enter", 0, KeyEnter},         {"Esc", 0, KeyEscape},
    {"Tab", 0, KeyTab},      {"Backspace", 0, KeyBackspace}, {"Space", 0, ' '},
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
      bytes += static_cast<char>(ScanF1 + function - 1);
      continue;
    }
    if (name.size() > 2 && name.substr(0, 2) == "S-" &&
        (function = FunctionKeyNumber(name.substr(2))) != 0) {
      bytes += '\0';
      bytes += static_cast<char>(ScanShiftF1 + function - 1);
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
