// Print files of any content: the reader answers with a page or an error,
// never a crash, and the screen fold never reaches outside its screen.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tool/EscpReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PrintedPage page;
  PrintFileError error;
  if (ReadPrintedPage(data, size, page, error)) {
    if (page.Dots.size() != static_cast<size_t>(page.Width) * static_cast<size_t>(page.Height)) {
      __builtin_trap();
    }
  } else if (error.Offset > size) {
    __builtin_trap();
  }
  std::vector<uint8_t> pixels;
  if (ReadDumpedScreen(data, size, pixels, error) && pixels.size() != 640u * 480) __builtin_trap();
  return 0;
}
