#include <cstdint>

#include "driver/ShowConsoleMessage.h"
#include "driver/StartupSteps.h"
#include "state/ProgramState.h"

static char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void ParseOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* parameter = argv[i];
    if (parameter[0] != '-') continue;
    // Saturated: with more options than a 16-bit count holds, the file names
    // would be looked for in the wrong places, but never outside argv.
    if (State.OptionCount < INT16_MAX) ++State.OptionCount;
    char letter = Lower(parameter[1]);
    char digit = letter != 0 ? parameter[2] : 0;  // the characters after it are ignored
    if (letter == 'd' && digit == '1') State.PrinterType = 1;
    if (letter == 'p' && (digit == '0' || digit == '1')) State.PrintMode = digit - '0';
    if (letter == 'h' || letter == '?') ShowConsoleMessage(Help, 0);
  }
}
