#include "platform/Terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

int TerminalFd = -1;
struct termios Saved;
struct termios Raw;
volatile sig_atomic_t IsRaw = 0;

// The handlers touch nothing but the saved settings and tcsetattr, which
// are safe inside a signal handler.
void EndBySignal(int signal) {
  int savedErrno = errno;
  RestoreTerminal();
  errno = savedErrno;
  // SA_RESETHAND put the default action back; the signal is held until the
  // handler returns and then ends the process as it would have without us.
  raise(signal);
}

void SuspendBySignal(int) {
  int savedErrno = errno;
  bool wasRaw = IsRaw;
  RestoreTerminal();
  raise(SIGSTOP);
  // Continued (fg): raw mode again, unless the program meanwhile left it.
  if (wasRaw && TerminalFd >= 0) {
    tcsetattr(TerminalFd, TCSANOW, &Raw);
    IsRaw = 1;
  }
  errno = savedErrno;
}

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  struct sigaction old = {};
  sigaction(signal, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;  // e.g. SIGHUP under nohup stays ignored
  sigaction(signal, &action, nullptr);
}

}  // namespace

bool EnterRawTerminal(int fd) {
  if (!isatty(fd) || tcgetattr(fd, &Saved) != 0) return false;
  Raw = Saved;
  // Keys one by one without echo; Enter arrives as CR. ISIG stays, so that
  // Ctrl-C still interrupts; output processing stays, so '\n' still starts
  // a new line at the left.
  Raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  Raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | INPCK);
  Raw.c_cc[VMIN] = 1;
  Raw.c_cc[VTIME] = 0;
  TerminalFd = fd;
  Install(SIGINT, EndBySignal, SA_RESETHAND);
  Install(SIGTERM, EndBySignal, SA_RESETHAND);
  Install(SIGHUP, EndBySignal, SA_RESETHAND);
  Install(SIGQUIT, EndBySignal, SA_RESETHAND);
  Install(SIGTSTP, SuspendBySignal, SA_RESTART);
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(RestoreTerminal);
  }
  if (tcsetattr(fd, TCSANOW, &Raw) != 0) return false;
  IsRaw = 1;
  return true;
}

void RestoreTerminal() {
  if (!IsRaw) return;
  IsRaw = 0;
  tcsetattr(TerminalFd, TCSANOW, &Saved);
}

namespace {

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

}  // namespace

void PutTerminalSafe(std::string_view text, void (*Put)(const char* bytes, size_t count)) {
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
