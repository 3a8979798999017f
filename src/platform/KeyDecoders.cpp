// The terminal keys and the PC keys they become:
//   F1-F4    ESC O P..S, ESC [ 11~..14~, Linux ESC [ [ A..D      0 59..62
//   F5       ESC [ 15~, Linux ESC [ [ E                          0 63
//   F6-F10   ESC [ 17~..21~                                      0 64..68
//   Shift-F1..F10  xterm ESC [ 1;2 P..S, ESC [ 15;2~..21;2~,     0 84..93
//            and the VT220 F11-F20 that the Linux console and rxvt
//            send for them: ESC [ 23~ 24~ 25~ 26~ 28~ 29~ 31~ 32~ 33~ 34~
//            (so xterm's own F11 and F12 act as Shift-F1 and Shift-F2)
//   Up Down Right Left   ESC [ A..D, ESC O A..D                  0 72 80 77 75
//   Home End  ESC [ H / F, ESC O H / F, ESC [ 1~ / 4~, ESC [ 7~ / 8~   0 71 / 79
//   Ins Del PgUp PgDn    ESC [ 2~ 3~ 5~ 6~                       0 82 83 73 81
//   Shift-Tab ESC [ Z                                            0 15
//   Enter CR or LF 13, Backspace DEL or BS 8, Tab 9, Esc alone 27,
//   Ctrl-@ (NUL) 0 3; every other byte is its own key.
// Modifiers other than Shift (ESC [ 1;5 A, ESC [ 15;5~) give the plain key.
#include "platform/KeyDecoders.h"

#include "platform/KeyCodes.h"

namespace {

constexpr uint8_t Esc = 27;

int Extended(uint8_t scan, uint8_t* out) {
  out[0] = 0;
  out[1] = scan;
  return 2;
}

// Modifier parameters follow xterm: 1 + (1 Shift, 2 Alt, 4 Ctrl). Only Shift
// matters here (Shift-F1 to Shift-F10); every other modifier gives the plain key.
bool HasShift(int modifier) {
  return modifier > 1 && ((modifier - 1) & 1) != 0;
}

uint8_t FunctionKey(int number, bool shift) {  // number 1 to 10
  return static_cast<uint8_t>((shift ? ScanShiftF1 : ScanF1) + number - 1);
}

// A single byte from the terminal outside any sequence.
int PlainByte(uint8_t byte, uint8_t* out) {
  switch (byte) {
    case 0:  // Ctrl-@ or Ctrl-Space; a bare 0 would start an extended key
      return Extended(ScanCtrlAt, out);
    case 10:
    case 13:
      out[0] = 13;
      return 1;
    case 127:
      out[0] = 8;
      return 1;
    default:
      out[0] = byte;
      return 1;
  }
}

struct Parameters {
  int Values[4] = {};
  int Count = 0;
  bool Valid = true;  // only digits and ';' (no private markers, no intermediates)
};

Parameters ParseParameters(const uint8_t* bytes, int count) {
  Parameters p;
  if (count == 0) return p;
  p.Count = 1;
  for (int i = 0; i < count; ++i) {
    uint8_t b = bytes[i];
    if (b >= '0' && b <= '9') {
      int& v = p.Values[p.Count - 1];
      if (v < 10000) v = v * 10 + (b - '0');
    } else if (b == ';') {
      if (p.Count == 4) {
        p.Valid = false;
        return p;
      }
      ++p.Count;
    } else {
      p.Valid = false;
      return p;
    }
  }
  return p;
}

// Letter finals: no parameters, "1;m" (xterm with modifiers) or a lone "m"
// (older SS3 forms such as ESC O 2 P). Anything else, such as a cursor
// position report ESC [ 24;80 R, is not a key.
bool LetterModifier(const Parameters& p, int* modifier) {
  *modifier = 1;
  if (!p.Valid) return false;
  if (p.Count == 0) return true;
  if (p.Count == 1) {
    *modifier = p.Values[0] == 0 ? 1 : p.Values[0];
    return true;
  }
  if (p.Count == 2 && p.Values[0] <= 1) {
    *modifier = p.Values[1] == 0 ? 1 : p.Values[1];
    return true;
  }
  return false;
}

int LetterKey(uint8_t final, int modifier, uint8_t* out) {
  switch (final) {
    case 'A':
      return Extended(ScanUp, out);
    case 'B':
      return Extended(ScanDown, out);
    case 'C':
      return Extended(ScanRight, out);
    case 'D':
      return Extended(ScanLeft, out);
    case 'H':
      return Extended(ScanHome, out);
    case 'F':
      return Extended(ScanEnd, out);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return Extended(FunctionKey(final - 'P' + 1, HasShift(modifier)), out);
    default:
      return 0;
  }
}

// ESC [ n ~ (and rxvt's $ for Shift, ^ for Ctrl, @ for both).
int TildeKey(int number, bool shift, uint8_t* out) {
  switch (number) {
    case 1:
    case 7:
      return Extended(ScanHome, out);
    case 2:
      return Extended(ScanInsert, out);
    case 3:
      return Extended(ScanDelete, out);
    case 4:
    case 8:
      return Extended(ScanEnd, out);
    case 5:
      return Extended(ScanPageUp, out);
    case 6:
      return Extended(ScanPageDown, out);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return Extended(FunctionKey(number - 10, shift), out);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return Extended(FunctionKey(number - 11, shift), out);
    // VT220 F11 to F20, which the Linux console and rxvt send for
    // Shift-F1 to Shift-F10 (xterm sends them for F11 and F12).
    case 23:
    case 24:
      return Extended(FunctionKey(number - 22, true), out);
    case 25:
    case 26:
      return Extended(FunctionKey(number - 22, true), out);
    case 28:
    case 29:
      return Extended(FunctionKey(number - 23, true), out);
    case 31:
    case 32:
    case 33:
    case 34:
      return Extended(FunctionKey(number - 24, true), out);
    default:
      return 0;
  }
}

int DispatchCsi(const uint8_t* body, int bodyLength, uint8_t final, uint8_t* out) {
  Parameters p = ParseParameters(body, bodyLength);
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (!p.Valid || p.Count == 0 || p.Count > 2) return 0;
    bool shift = final == '$' || final == '@' || (p.Count == 2 && HasShift(p.Values[1]));
    return TildeKey(p.Values[0], shift, out);
  }
  int modifier;
  if (!LetterModifier(p, &modifier)) return 0;
  if (final == 'Z') return Extended(ScanShiftTab, out);
  return LetterKey(final, modifier, out);
}

int DispatchSs3(const uint8_t* body, int bodyLength, uint8_t final, uint8_t* out) {
  int modifier;
  if (!LetterModifier(ParseParameters(body, bodyLength), &modifier)) return 0;
  // The keypad in application mode.
  if (final == 'M') {
    out[0] = 13;
    return 1;
  }
  if (final >= 'j' && final <= 'y') {
    out[0] = static_cast<uint8_t>("*+,-./0123456789"[final - 'j']);
    return 1;
  }
  if (final == 'X') {
    out[0] = '=';
    return 1;
  }
  return LetterKey(final, modifier, out);
}

void Reset(TerminalKeyDecoder& d) {
  d.Length = 0;
  d.Overflow = false;
}

// The sequence in d ends with final; returns the key bytes, if it names a key.
int Dispatch(TerminalKeyDecoder& d, uint8_t final, uint8_t* out) {
  int count = 0;
  if (!d.Overflow) {
    const uint8_t* s = d.Sequence;
    if (s[1] == 'O') {
      count = DispatchSs3(s + 2, d.Length - 2, final, out);
    } else if (d.Length >= 3 && s[2] == '[') {
      // Linux console F1 to F5: ESC [ [ A to E.
      if (d.Length == 3 && final >= 'A' && final <= 'E') {
        count = Extended(FunctionKey(final - 'A' + 1, false), out);
      }
    } else {
      count = DispatchCsi(s + 2, d.Length - 2, final, out);
    }
  }
  Reset(d);
  return count;
}

void Store(TerminalKeyDecoder& d, uint8_t byte) {
  if (d.Length < sizeof d.Sequence) {
    d.Sequence[d.Length++] = byte;
  } else {
    d.Overflow = true;
  }
}

}  // namespace

int FeedPcKeyByte(PcKeyAssembler& assembler, uint8_t byte, uint8_t out[DecodedKeyRoom]) {
  if (assembler.HavePrefix) {
    assembler.HavePrefix = false;
    return Extended(byte, out);
  }
  if (byte == 0) {
    assembler.HavePrefix = true;
    return 0;
  }
  out[0] = byte;
  return 1;
}

int FeedTerminalByte(TerminalKeyDecoder& d, uint8_t byte, uint8_t out[DecodedKeyRoom]) {
  if (d.Length == 0) {
    if (byte == Esc) {
      Store(d, byte);
      return 0;
    }
    return PlainByte(byte, out);
  }
  if (d.Length == 1) {
    if (byte == '[' || byte == 'O') {
      Store(d, byte);
      return 0;
    }
    // ESC and something that starts no sequence (Alt with a key, or Esc
    // typed quickly before another key): the Esc, then the byte on its own.
    Reset(d);
    out[0] = Esc;
    return 1 + FeedTerminalByte(d, byte, out + 1);
  }
  if (d.Sequence[1] == '[' && d.Length == 2 && byte == '[') {
    Store(d, byte);
    return 0;
  }
  // rxvt ends shifted editing and function keys with '$' (ESC [ 2 $).
  if ((byte >= 0x40 && byte <= 0x7E) || (byte == '$' && d.Sequence[1] == '[')) {
    return Dispatch(d, byte, out);
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    Store(d, byte);
    return 0;
  }
  // A control character or a byte outside any sequence breaks the sequence
  // off: what came before it is dropped, the byte counts on its own.
  Reset(d);
  return FeedTerminalByte(d, byte, out);
}

int EndTerminalPause(TerminalKeyDecoder& d, uint8_t out[DecodedKeyRoom]) {
  bool loneEsc = d.Length == 1;
  Reset(d);
  if (!loneEsc) return 0;
  out[0] = Esc;
  return 1;
}
