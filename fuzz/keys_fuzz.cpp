// The key decoders: the PC-encoded byte stream of piped input, and a raw
// terminal's escape sequences with pauses between bytes. Whatever arrives,
// the key buffer receives whole keys only.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "platform/KeyDecoders.h"

// Output in the PC encoding splits into whole keys: 0 and a scan code, or one
// non-zero character.
static void CheckWholeKeys(const uint8_t* out, int count) {
  Check(count >= 0 && count <= DecodedKeyRoom, "a call gives at most DecodedKeyRoom bytes");
  for (int i = 0; i < count; ++i) {
    if (out[i] == 0) {
      Check(i + 1 < count, "an extended key comes with its scan code");
      ++i;
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t out[DecodedKeyRoom];

  // Piped input: what comes out is what went in, less a 0 left at the end.
  PcKeyAssembler assembler;
  std::vector<uint8_t> keys;
  for (size_t i = 0; i < size; ++i) {
    int count = FeedPcKeyByte(assembler, data[i], out);
    CheckWholeKeys(out, count);
    keys.insert(keys.end(), out, out + count);
  }
  bool dangling = false;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != 0) continue;
    if (i + 1 == size) dangling = true;
    ++i;  // the scan code, whatever it is
  }
  size_t expected = dangling ? size - 1 : size;
  Check(keys.size() == expected && std::equal(keys.begin(), keys.end(), data),
        "piped keys pass through unchanged");

  // A terminal: the first byte chooses where the user paused between bytes.
  if (size == 0) return 0;
  const uint8_t pauses = data[0];
  TerminalKeyDecoder decoder;
  for (size_t i = 1; i < size; ++i) {
    CheckWholeKeys(out, FeedTerminalByte(decoder, data[i], out));
    Check(decoder.Length <= sizeof decoder.Sequence, "the sequence stays in its buffer");
    if (pauses != 0 && i % pauses == 0) {
      CheckWholeKeys(out, EndTerminalPause(decoder, out));
      Check(!TerminalSequencePending(decoder), "a pause ends every sequence");
    }
  }
  CheckWholeKeys(out, EndTerminalPause(decoder, out));
  Check(!TerminalSequencePending(decoder), "a pause ends every sequence");
  return 0;
}
