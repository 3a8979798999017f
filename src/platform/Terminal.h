#pragma once
// The terminal on standard input: raw mode for the run, and the way back to
// the user's settings on every way out, signals included. And text made safe
// for a terminal to show.

#include <cstddef>
#include <string_view>

// Saves the settings of the terminal on fd, switches it to raw mode and
// installs the handlers that restore it. False when fd is no terminal.
bool EnterRawTerminal(int fd);
// Back to the saved settings; async-signal-safe, harmless when not raw.
void RestoreTerminal();

// Hands text to put with every control character as '?': the C0 set and
// DEL, and the C1 set both as single bytes and in their UTF-8 form, so that
// a file name cannot drive the terminal that shows it. Other text, UTF-8 or
// 8-bit, passes unchanged.
void PutTerminalSafe(std::string_view text, void (*put)(const char* bytes, size_t count));
