#include "platform/ByteFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/RuntimeError.h"

namespace {

[[noreturn]] void Fail(const ByteFile& file, const char* what, int err) {
  RuntimeError(WriteErrorCode(err), what, file.Name.View());
}

// Writes all of it, however many pieces the kernel takes it in.
void WriteAll(ByteFile& file, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t wrote = write(file.Fd, bytes, count);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      Fail(file, "cannot write", errno);
    }
    if (wrote == 0) Fail(file, "cannot write", ENOSPC);
    bytes += wrote;
    count -= static_cast<size_t>(wrote);
  }
}

void Flush(ByteFile& file) {
  size_t used = file.Used;
  file.Used = 0;
  WriteAll(file, file.Buffer, used);
}

}  // namespace

int CreateByteFileExclusive(ByteFile& file, const char* path) {
  file.Name.Assign(path);
  file.Used = 0;
  // O_EXCL also refuses a symbolic link of that name, dangling or not.
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return -1;
    Fail(file, "cannot create", errno);
  }
  file.Fd = fd;
  return 0;
}

void WriteBytes(ByteFile& file, const uint8_t* bytes, size_t count) {
  if (file.Fd < 0) RuntimeError(FileNotOpen, "cannot write", file.Name.View());
  while (count > 0) {
    if (file.Used == 0 && count >= sizeof file.Buffer) {
      WriteAll(file, bytes, count);
      return;
    }
    size_t room = sizeof file.Buffer - file.Used;
    size_t n = count < room ? count : room;
    std::memcpy(file.Buffer + file.Used, bytes, n);
    file.Used += n;
    bytes += n;
    count -= n;
    if (file.Used == sizeof file.Buffer) Flush(file);
  }
}

void CloseByteFile(ByteFile& file) {
  if (file.Fd < 0) return;
  Flush(file);
  int fd = file.Fd;
  file.Fd = -1;
  if (close(fd) != 0 && errno != EINTR) Fail(file, "cannot close", errno);
}
