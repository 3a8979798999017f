#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/KeyDecoders.h"

namespace {

// Feeds every byte, then a pause, and collects the keys.
std::vector<int> TerminalKeys(const std::string& bytes) {
  TerminalKeyDecoder decoder;
  std::vector<int> keys;
  uint8_t out[DecodedKeyRoom];
  for (char c : bytes) {
    int n = FeedTerminalByte(decoder, static_cast<uint8_t>(c), out);
    keys.insert(keys.end(), out, out + n);
  }
  int n = EndTerminalPause(decoder, out);
  keys.insert(keys.end(), out, out + n);
  EXPECT_FALSE(TerminalSequencePending(decoder));
  return keys;
}

struct TerminalCase {
  const char* Bytes;
  std::vector<int> Keys;
};

TEST(KeyDecoder, TerminalSequencesGiveThePcKeys) {
  const TerminalCase cases[] = {
      // F1-F4: xterm SS3, VT220/rxvt tildes, Linux console.
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
      {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
      // F6-F10, with the gap at 16.
      {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
      // Shift-F1 to Shift-F10: xterm's modifier forms...
      {"\x1b[1;2P\x1b[1;2Q\x1b[1;2R\x1b[1;2S\x1bO2P", {0, 84, 0, 85, 0, 86, 0, 87, 0, 84}},
      {"\x1b[15;2~\x1b[17;2~\x1b[18;2~\x1b[19;2~\x1b[20;2~\x1b[21;2~",
       {0, 88, 0, 89, 0, 90, 0, 91, 0, 92, 0, 93}},
      // ...and the VT220 F11-F20 that the Linux console and rxvt send.
      {"\x1b[23~\x1b[24~\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
       {0, 84, 0, 85, 0, 86, 0, 87, 0, 88, 0, 89, 0, 90, 0, 91, 0, 92, 0, 93}},
      // Other modifiers give the plain key.
      {"\x1b[1;5P\x1b[15;5~\x1b[1;5A\x1b[1;3D", {0, 59, 0, 63, 0, 72, 0, 75}},
      // Arrows and the editing keys in every common form.
      {"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOB\x1bOC\x1bOD",
       {0, 72, 0, 80, 0, 77, 0, 75, 0, 72, 0, 80, 0, 77, 0, 75}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[3;5~\x1b[2$", {0, 82, 0, 83, 0, 73, 0, 81, 0, 83, 0, 82}},
      // Plain bytes: Enter, Backspace, Tab, letters.
      {"\r\nI\x7f\b\ti", {13, 13, 73, 8, 8, 9, 105}},
      // Esc alone, Esc twice, Esc before a key that starts no sequence.
      {"\x1b", {27}},
      {"\x1b\x1b", {27, 27}},
      {"\x1bx", {27, 120}},
      {"\x1b\x1b[A", {27, 0, 72}},
      // Unknown sequences vanish whole, and what follows still counts.
      {"\x1b[99~I", {73}},
      {"\x1b[24;80RI", {73}},         // a cursor position report, not F3
      {"\x1b[?1;2cI", {73}},          // a device attributes answer
      {"\x1b[200~I\x1b[201~", {73}},  // bracketed paste marks
      {"\x1b[[1ZI", {73}},
      {"\x1bO5ZI", {73}},
      {"\x1b[1;2;3;4;5;6AI", {73}},
      {"\x1b[11111111111111111111111111111111111111111111111111~I", {73}},  // overlong
      // A control byte breaks a sequence off: the sequence goes, the byte counts.
      {"\x1b[1\rI", {13, 73}},
      {"\x1b[\x1b[A", {0, 72}},
      // Unfinished at the pause: dropped.
      {"\x1b[", {}},
      {"\x1b[1;2", {}},
      // The keypad in application mode.
      {"\x1bOM\x1bOp\x1bOy\x1bOk", {13, '0', '9', '+'}},
  };
  for (const TerminalCase& c : cases) {
    EXPECT_EQ(TerminalKeys(c.Bytes), c.Keys) << testing::PrintToString(std::string(c.Bytes));
  }
  // A NUL from the terminal is Ctrl-@, never the start of an extended key.
  EXPECT_EQ(TerminalKeys(std::string("\0;", 2)), (std::vector<int>{0, 3, ';'}));
}

TEST(KeyDecoder, PipedBytesPassAsWholeKeys) {
  struct Case {
    std::string Bytes;
    std::vector<int> Keys;
  } cases[] = {
      {std::string("\0;\0D", 4), {0, 59, 0, 68}},
      {std::string("I\0Cx", 4), {73, 0, 67, 120}},
      {std::string("\0\0", 2), {0, 0}},  // an extended key whose scan code is 0
      {std::string("a\0", 2), {97}},     // a 0 cut off by the end is no key
      {std::string("\x1b[A\r\n", 5), {27, '[', 'A', 13, 10}},  // no terminal decoding here
  };
  for (const Case& c : cases) {
    PcKeyAssembler assembler;
    std::vector<int> keys;
    uint8_t out[DecodedKeyRoom];
    for (char b : c.Bytes) {
      int n = FeedPcKeyByte(assembler, static_cast<uint8_t>(b), out);
      keys.insert(keys.end(), out, out + n);
    }
    EXPECT_EQ(keys, c.Keys) << testing::PrintToString(c.Bytes);
  }
}

}  // namespace
