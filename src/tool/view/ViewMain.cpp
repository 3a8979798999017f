// lyraview: the viewer on spectra that lyratool view hands over as open file
// descriptors, each as "FD:NAME", NAME being what the viewer shows for it.
// The viewer's options (-p0, -p1) pass as they are. lyratool view starts
// it; its command line is no interface for users.

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/Startup.h"
#include "platform/MemoryFiles.h"

namespace {

// The whole content of fd, which is then closed. False on a read error.
bool TakeWhole(int fd, std::vector<uint8_t>& bytes) {
  uint8_t buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Held for the whole run: the viewer reads a file again when it loads it.
  static std::vector<std::vector<uint8_t>> contents;
  contents.reserve(static_cast<size_t>(argc));
  // The options in front, then the names: a name is the base name of a
  // user's file and may begin with '-', which must not make it an option.
  std::vector<char*> viewerArgv = {argv[0]};
  std::vector<char*> names;
  for (int i = 1; i < argc; ++i) {
    char* argument = argv[i];
    if (argument[0] == '-') {
      viewerArgv.push_back(argument);
      continue;
    }
    char* end = nullptr;
    long fd = std::strtol(argument, &end, 10);
    if (end == argument || *end != ':' || fd < 0 || fd > 1000000) {
      std::fputs("lyraview: lyratool view starts this program; use that\n", stderr);
      return 2;
    }
    contents.emplace_back();
    if (!TakeWhole(static_cast<int>(fd), contents.back())) {
      std::fprintf(stderr, "lyratool view: cannot read %s: %s\n", end + 1, std::strerror(errno));
      return 1;
    }
    char* name = end + 1;
    AddMemoryFile(name, contents.back().data(), contents.back().size());
    names.push_back(name);
  }
  const int namesFrom = static_cast<int>(viewerArgv.size());
  viewerArgv.insert(viewerArgv.end(), names.begin(), names.end());
  viewerArgv.push_back(nullptr);
  return RunViewer(static_cast<int>(viewerArgv.size() - 1), viewerArgv.data(), namesFrom);
}
