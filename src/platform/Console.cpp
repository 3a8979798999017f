// PLACEHOLDER: the console is being written; these bodies only link.
#include "platform/Console.h"

#include <cstdio>

void InitConsoleAndKeyboard() {}
void ShutdownPlatform() {}
void ClearConsole() {}
void WriteConsoleLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}
void WriteConsoleLine() { std::fputc('\n', stdout); }
void Beep() { std::fputc(7, stdout); }
void FlushConsole() { std::fflush(stdout); }
bool ConsoleIsTerminal() { return false; }
void SetConsoleSink(ConsoleSink) {}
