// PLACEHOLDER: console messages are being written; this body only links.
#include "driver/ShowConsoleMessage.h"

void ShowConsoleMessage(uint8_t, int16_t) {}
