#include "platform/RuntimeError.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/Terminal.h"

namespace {

EndSteps Steps = nullptr;
char Line[700];
size_t LineLength = 0;

void AddToLine(const char* bytes, size_t count) {
  for (size_t i = 0; i < count && LineLength < sizeof Line - 1; ++i) Line[LineLength++] = bytes[i];
}

// The report goes out in one write; on a terminal, a name that could drive
// it is shown with '?' for its control characters.
void Report(int16_t code, std::string_view what, std::string_view fileName) {
  char number[16];
  int digits = std::snprintf(number, sizeof number, "%d", code);
  LineLength = 0;
  AddToLine("Runtime error ", 14);
  AddToLine(number, digits > 0 ? static_cast<size_t>(digits) : 0);
  AddToLine(": ", 2);
  AddToLine(what.data(), what.size());
  if (!fileName.empty()) {
    AddToLine(" ", 1);
    if (isatty(STDERR_FILENO)) {
      PutTerminalSafe(fileName, AddToLine);
    } else {
      AddToLine(fileName.data(), fileName.size());
    }
  }
  Line[LineLength++] = '\n';
  size_t done = 0;
  while (done < LineLength) {
    ssize_t wrote = write(STDERR_FILENO, Line + done, LineLength - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

}  // namespace

void SetEndSteps(EndSteps steps) {
  Steps = steps;
}

void RuntimeError(int16_t code, std::string_view what, std::string_view fileName) {
  static bool reporting = false;
  // A console that fails while being flushed here reports itself.
  const bool flushConsole = !reporting;
  reporting = true;
  if (Steps != nullptr) Steps(flushConsole);
  Report(code, what, fileName);
  std::exit(code);
}

int16_t ReadErrorCode(int err) {
  switch (err) {
    case ENOENT:
      return FileNotFound;
    case ENOTDIR:
      return PathNotFound;
    case EMFILE:
    case ENFILE:
      return TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
      return AccessDenied;
    default:
      return DiskReadError;
  }
}

int16_t WriteErrorCode(int err) {
  int16_t code = ReadErrorCode(err);
  return code == DiskReadError ? static_cast<int16_t>(DiskWriteError) : code;
}
