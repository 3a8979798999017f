// The text console is standard output (or a test's sink). Output to a
// terminal is made harmless: a file name full of escape sequences must not
// be able to drive the user's terminal.
#include "platform/Console.h"

#include <signal.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/RuntimeError.h"
#include "platform/Terminal.h"
#include "platform/sdl/Window.h"

namespace {

ConsoleSink Sink = nullptr;
bool Failed = false;  // a write failed: nothing more is tried, so the error report can go out

[[noreturn]] void WriteFailed(int err) {
  Failed = true;
  __fpurge(stdout);
  RuntimeError(WriteErrorCode(err), "cannot write to the console", "");
}

void Put(const char* bytes, size_t count) {
  if (count == 0) return;
  if (Sink != nullptr) {
    Sink(bytes, count);
    return;
  }
  if (Failed) return;
  if (std::fwrite(bytes, 1, count, stdout) != count) WriteFailed(errno);
}

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at text[i], or 0.
size_t Utf8Length(std::string_view text, size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  unsigned char second = static_cast<unsigned char>(text[i + 1]);
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return 0;
  }
  return length;
}

// Control characters become '?': the C0 set and DEL, and the C1 set both as
// raw bytes and in their UTF-8 form. Other text, UTF-8 or 8-bit, passes.
void PutTerminalSafe(std::string_view text) {
  size_t start = 0;  // first byte not yet written
  size_t i = 0;
  while (i < text.size()) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    bool control;
    if (byte < 0x80) {
      control = byte < 0x20 || byte == 0x7F;
    } else {
      length = Utf8Length(text, i);
      if (length == 0) {
        length = 1;
        control = byte <= 0x9F;
      } else {
        control = byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
      }
    }
    if (control) {
      Put(text.data() + start, i - start);
      Put("?", 1);
      start = i + length;
    }
    i += length;
  }
  Put(text.data() + start, text.size() - start);
}

}  // namespace

void InitConsoleAndKeyboard() {
  static bool done = false;
  if (done) return;
  done = true;
  // A closed pipe on standard output is then a failed write (EPIPE) that
  // ends the program with its error number, not a silent death.
  signal(SIGPIPE, SIG_IGN);
  AttachStdinKeys();
}

void ShutdownPlatform() {
  RestoreTerminal();
  if (WindowIsOpen()) CloseWindow();
}

bool ConsoleIsTerminal() {
  return Sink == nullptr && isatty(STDOUT_FILENO);
}

void ClearConsole() {
  if (ConsoleIsTerminal()) Put("\x1b[H\x1b[2J", 7);
}

void WriteConsoleLine(std::string_view text) {
  if (ConsoleIsTerminal()) {
    PutTerminalSafe(text);
  } else {
    Put(text.data(), text.size());
  }
  Put("\n", 1);
}

void WriteConsoleLine() {
  Put("\n", 1);
}

void Beep() {
  Put("\a", 1);
  FlushConsole();
  if (WindowIsOpen()) PlayBeepTone();
}

void FlushConsole() {
  if (Sink != nullptr || Failed) return;
  if (std::fflush(stdout) != 0) WriteFailed(errno);
}

void SetConsoleSink(ConsoleSink sink) {
  Sink = sink;
}
