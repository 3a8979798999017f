#pragma once
// Turning what a key source sends into keys in the PC buffer's encoding (an
// ordinary key as its character, an extended key as 0 and its scan code).
// Pure and in memory, so that they can be tested and fuzzed without a
// terminal.

#include <cstdint>

// Room a caller gives for the bytes of one call: an aborted sequence can
// give an Esc and then a two-byte key.
constexpr int DecodedKeyRoom = 4;

// A stream that is already in the PC encoding (piped input, a key script,
// the window): keeps a 0 until its scan code arrives, so that the key buffer
// only ever holds whole keys. A 0 left over at the end of the stream is no key.
struct PcKeyAssembler {
  bool HavePrefix = false;
};
int FeedPcKeyByte(PcKeyAssembler& assembler, uint8_t byte, uint8_t out[DecodedKeyRoom]);

// A terminal in raw mode: xterm, VT220, rxvt and Linux-console escape
// sequences become the keys a PC keyboard gives. A sequence the table does
// not know is dropped whole; its bytes never arrive as keys.
struct TerminalKeyDecoder {
  uint8_t Sequence[32] = {};  // the sequence so far, from its ESC
  uint8_t Length = 0;         // 0: no sequence under way
  bool Overflow = false;      // longer than Sequence: swallowed up to its end
};
int FeedTerminalByte(TerminalKeyDecoder& decoder, uint8_t byte, uint8_t out[DecodedKeyRoom]);
// The terminal has sent nothing more for a while: a lone ESC is the Esc key,
// an unfinished sequence is dropped.
int EndTerminalPause(TerminalKeyDecoder& decoder, uint8_t out[DecodedKeyRoom]);
inline bool TerminalSequencePending(const TerminalKeyDecoder& decoder) {
  return decoder.Length > 0;
}
