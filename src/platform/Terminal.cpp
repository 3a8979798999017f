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
