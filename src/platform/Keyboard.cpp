// PLACEHOLDER: the key sources are being written; these bodies only link.
#include "platform/Keyboard.h"

bool KeyWaiting() { return true; }
uint8_t GetKey() {
  static bool scan = false;
  scan = !scan;
  return scan ? 0 : ScanF10;
}
void SetKeyScript(std::string_view) {}
