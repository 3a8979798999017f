#include "platform/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/MemoryFiles.h"
#include "platform/RuntimeError.h"

namespace {

constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t LineFeed = 10;
constexpr uint8_t CtrlZ = 26;

[[noreturn]] void NotOpen(const TextFile& file) {
  RuntimeError(FileNotOpen, "cannot read", file.Name.View());
}

// Refills the buffer; false at the physical end.
bool Fill(TextFile& file) {
  file.BufferPos = 0;
  file.BufferLength = 0;
  if (file.Fd < 0) {
    size_t left = file.MemorySize - file.MemoryPos;
    size_t count = left < sizeof file.Buffer ? left : sizeof file.Buffer;
    if (count == 0) return false;
    std::memcpy(file.Buffer, file.Memory + file.MemoryPos, count);
    file.MemoryPos += count;
    file.BufferLength = count;
    return true;
  }
  for (;;) {
    ssize_t got = read(file.Fd, file.Buffer, sizeof file.Buffer);
    if (got > 0) {
      file.BufferLength = static_cast<size_t>(got);
      return true;
    }
    if (got == 0) return false;
    if (errno != EINTR) RuntimeError(ReadErrorCode(errno), "cannot read", file.Name.View());
  }
}

// True when a byte is there to look at; marks the end otherwise.
bool Available(TextFile& file) {
  if (file.Ended) return false;
  if (file.BufferPos < file.BufferLength || Fill(file)) return true;
  file.Ended = true;
  return false;
}

void Start(TextFile& file) {
  file.IsOpen = true;
  file.Ended = false;
  file.BufferPos = 0;
  file.BufferLength = 0;
}

}  // namespace

int16_t OpenTextFile(TextFile& file, const char* path) {
  if (const MemoryFile* held = FindMemoryFile(path)) {
    OpenTextMemory(file, held->Bytes, held->Count);
    file.Name.Assign(path);
    return 0;
  }
  file.Name.Assign(path);
  // Only a regular file counts. A device or a FIFO is refused before it is
  // opened, since opening one can have effects of its own (a tape rewinds,
  // a FIFO waits for a writer); the check after the open catches a name
  // that changed in between, and O_NONBLOCK keeps that open from waiting.
  struct stat info;
  if (stat(path, &info) != 0) return ReadErrorCode(errno);
  if (!S_ISREG(info.st_mode)) return AccessDenied;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ReadErrorCode(errno);
  if (fstat(fd, &info) != 0) {
    int16_t code = ReadErrorCode(errno);
    close(fd);
    return code;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return AccessDenied;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int16_t code = ReadErrorCode(errno);
    close(fd);
    return code;
  }
  file.Fd = fd;
  file.Memory = nullptr;
  file.MemorySize = 0;
  file.MemoryPos = 0;
  Start(file);
  return 0;
}

void OpenTextMemory(TextFile& file, const uint8_t* bytes, size_t count) {
  file.Fd = -1;
  file.Memory = bytes;
  file.MemorySize = bytes == nullptr ? 0 : count;
  file.MemoryPos = 0;
  file.Name.Assign("(memory)");
  Start(file);
}

void ReadTextLine(TextFile& file, ShortText& line) {
  if (!file.IsOpen) NotOpen(file);
  line.Clear();
  while (Available(file)) {
    const uint8_t* bytes = file.Buffer + file.BufferPos;
    size_t count = file.BufferLength - file.BufferPos;
    // The line ends at the first carriage return or Ctrl-Z.
    const void* stop = std::memchr(bytes, CarriageReturn, count);
    size_t n =
        stop == nullptr ? count : static_cast<size_t>(static_cast<const uint8_t*>(stop) - bytes);
    stop = std::memchr(bytes, CtrlZ, n);
    if (stop != nullptr) n = static_cast<size_t>(static_cast<const uint8_t*>(stop) - bytes);
    // Of a long line the first 255 characters are kept, the rest skipped.
    size_t room = static_cast<size_t>(ShortText::Capacity - line.Length);
    std::memcpy(line.Chars + line.Length, bytes, n < room ? n : room);
    line.Length = static_cast<uint8_t>(line.Length + (n < room ? n : room));
    line.Chars[line.Length] = 0;
    file.BufferPos += n;
    if (n == count) continue;  // the line goes on in the next buffer
    if (bytes[n] == CtrlZ) {
      file.Ended = true;  // left in place: nothing after it is ever read
      return;
    }
    ++file.BufferPos;  // the carriage return
    if (Available(file) && file.Buffer[file.BufferPos] == LineFeed) ++file.BufferPos;
    return;
  }
}

bool TextFileAtEnd(TextFile& file) {
  if (!file.IsOpen) NotOpen(file);
  if (!Available(file)) return true;
  if (file.Buffer[file.BufferPos] != CtrlZ) return false;
  file.Ended = true;
  return true;
}

void CloseTextFile(TextFile& file) {
  if (!file.IsOpen) return;
  file.IsOpen = false;
  int fd = file.Fd;
  file.Fd = -1;
  file.Memory = nullptr;
  // EINTR leaves the descriptor closed on Linux; it is no failure.
  if (fd >= 0 && close(fd) != 0 && errno != EINTR) {
    RuntimeError(ReadErrorCode(errno), "cannot close", file.Name.View());
  }
}
