#include "platform/RuntimeError.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/Console.h"

namespace {

// The report goes out in one write; a name that could drive a terminal is
// shown with '?' for its control characters.
void Report(int16_t code, std::string_view what, std::string_view fileName) {
  char line[640];
  int used = std::snprintf(line, sizeof line, "Runtime error %d: %.*s", code,
                           static_cast<int>(what.size()), what.data());
  if (used < 0) return;
  size_t length = static_cast<size_t>(used) < sizeof line ? used : sizeof line - 1;
  bool terminal = isatty(STDERR_FILENO);
  if (!fileName.empty() && length + 1 < sizeof line - 1) line[length++] = ' ';
  for (char c : fileName) {
    if (length >= sizeof line - 1) break;
    unsigned char byte = static_cast<unsigned char>(c);
    line[length++] = terminal && (byte < 0x20 || byte == 0x7F) ? '?' : c;
  }
  line[length++] = '\n';
  size_t done = 0;
  while (done < length) {
    ssize_t wrote = write(STDERR_FILENO, line + done, length - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

}  // namespace

void RuntimeError(int16_t code, std::string_view what, std::string_view fileName) {
  static bool reporting = false;
  if (!reporting) {  // a console that fails while being flushed here reports itself
    reporting = true;
    FlushConsole();
  }
  ShutdownPlatform();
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

void ExitProgram(int code) {
  FlushConsole();
  ShutdownPlatform();
  std::exit(code);
}
