// The line reader under the spectrum format's conventions, fed any bytes.
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "platform/TextFile.h"

static TextFile File;  // large: kept out of the stack

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Lines end at a CR; the file ends at the first Ctrl-Z.
  const void* stop = std::memchr(data, 26, size);
  size_t content =
      stop != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(stop) - data) : size;
  size_t lineEnds = 0;
  for (size_t i = 0; i < content; ++i) lineEnds += data[i] == '\r';

  File = TextFile{};
  OpenTextMemory(File, data, size);
  ShortText line;
  size_t lines = 0;
  while (!TextFileAtEnd(File)) {
    ReadTextLine(File, line);
    ++lines;
    Check(lines <= lineEnds + 1, "no more lines than line ends, and an end");
    Check(line.Length <= ShortText::Capacity && line.Chars[line.Length] == 0,
          "a line is a terminated text of at most 255 characters");
    Check(std::memchr(line.Chars, '\r', line.Length) == nullptr, "a CR ends a line");
    Check(std::memchr(line.Chars, 26, line.Length) == nullptr, "a Ctrl-Z ends the file");
  }
  // Past the end every line reads empty.
  ReadTextLine(File, line);
  Check(line.Empty(), "a line past the end is empty");
  CloseTextFile(File);
  return 0;
}
