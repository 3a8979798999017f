// The whole viewer on two spectrum files and a stream of keys, both from the
// fuzzer: start-up, every command, redraws, analysis and the hardcopy checks,
// headless. What the files hold reaches the range, the curves and the
// analysis here, which no reader target covers.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "driver/Startup.h"
#include "platform/Console.h"
#include "platform/Graphics.h"
#include "platform/Keyboard.h"
#include "state/ProgramState.h"

static void Discard(const char*, size_t) {}

// The files live in a directory of their own, named by absolute paths: the
// working directory stays, since libFuzzer reads its corpus relative to it.
// A hardcopy writes nothing: print mode 0 finds no printer and says so.
static std::string PathA, PathB;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char dir[] = "/tmp/lyra-session-fuzz-XXXXXX";
  Check(mkdtemp(dir) != nullptr, "a scratch directory");
  PathA = std::string(dir) + "/A.OCT";
  PathB = std::string(dir) + "/B.OCT";
  SetConsoleSink(Discard);
  ForceHeadless(true);
  return 0;
}

static void Write(const std::string& path, const uint8_t* bytes, size_t count) {
  FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr, "the scratch file opens");
  if (count != 0) std::fwrite(bytes, 1, count, file);
  std::fclose(file);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Byte 0: how many key bytes follow (at most 96, so that one input stays
  // quick); bytes 1 and 2: the length of the first file, the rest being the
  // second.
  size_t keyCount = data[0] % 97;
  if (keyCount > size - 3) keyCount = size - 3;
  const uint8_t* keys = data + 3;
  const uint8_t* files = keys + keyCount;
  size_t fileBytes = size - 3 - keyCount;
  size_t split = (static_cast<size_t>(data[1]) << 8 | data[2]) % (fileBytes + 1);
  Write(PathA, files, split);
  Write(PathB, files + split, fileBytes - split);

  ResetProgramState();
  SetKeyScript(std::string_view(reinterpret_cast<const char*>(keys), keyCount));
  char program[] = "lyraplot";
  char* argv[] = {program, PathA.data(), PathB.data(), nullptr};
  int code = RunViewer(3, argv);
  Check(code == 0, "the viewer ends normally after F10");
  Check(State.FileCount >= 0 && State.FileCount <= 2, "FileCount counts the accepted files");
  return 0;
}
