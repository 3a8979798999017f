// One key buffer, fed by every key source that is there: the window, a raw
// terminal on standard input, or piped standard input; a key script replaces
// them all. Keys enter the buffer whole (an extended key's 0 together with
// its scan code), so GetKey's second call never waits.
#include "platform/Keyboard.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/KeyCodes.h"
#include "platform/KeyDecoders.h"
#include "platform/Terminal.h"
#include "platform/Window.h"

namespace {

// A lone ESC is the Esc key once the terminal has been silent this long;
// the rest of an escape sequence arrives well within it.
constexpr int EscPauseMs = 50;
// How long KeyWaiting looks for a key before it answers false: its callers
// ask again at once, so this keeps their busy wait from spinning the CPU.
constexpr int KeyWaitingPollMs = 10;
// With both a window and standard input, each is looked at this often.
constexpr int SharedPollMs = 10;

enum class StdinKind { None, Terminal, Stream };

struct KeyBuffer {
  uint8_t Bytes[1024];
  size_t Head = 0;  // next byte to take
  size_t Count = 0;
};

KeyBuffer Buffer;
StdinKind Stdin = StdinKind::None;
TerminalKeyDecoder TerminalDecoder;
int64_t EscSeenMs = 0;  // when the terminal last sent a byte of an unfinished sequence
PcKeyAssembler StdinAssembler;
PcKeyAssembler WindowAssembler;
bool ScriptSet = false;
std::string Script;
size_t ScriptPos = 0;
PcKeyAssembler ScriptAssembler;
// No key source is left: an F10 stays waiting for ever.
bool EndlessF10 = false;
bool EndlessScanNext = false;

size_t Room() {
  return sizeof Buffer.Bytes - Buffer.Count;
}

// Whole keys only; a key that does not fit is lost, as on a full PC buffer.
void Push(const uint8_t* bytes, int count) {
  if (count <= 0 || static_cast<size_t>(count) > Room()) return;
  for (int i = 0; i < count; ++i) {
    Buffer.Bytes[(Buffer.Head + Buffer.Count) % sizeof Buffer.Bytes] = bytes[i];
    ++Buffer.Count;
  }
}

uint8_t Take() {
  uint8_t byte = Buffer.Bytes[Buffer.Head];
  Buffer.Head = (Buffer.Head + 1) % sizeof Buffer.Bytes;
  --Buffer.Count;
  return byte;
}

int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void DeliverWindowByte(uint8_t byte) {
  uint8_t out[DecodedKeyRoom];
  Push(out, FeedPcKeyByte(WindowAssembler, byte, out));
}

void FeedScript() {
  while (ScriptPos < Script.size() && Room() >= DecodedKeyRoom) {
    uint8_t out[DecodedKeyRoom];
    Push(out, FeedPcKeyByte(ScriptAssembler, static_cast<uint8_t>(Script[ScriptPos++]), out));
  }
  if (ScriptPos == Script.size() && Buffer.Count == 0) EndlessF10 = true;
}

void EndStdin() {
  Stdin = StdinKind::None;
  if (TerminalSequencePending(TerminalDecoder)) {
    uint8_t out[DecodedKeyRoom];
    Push(out, EndTerminalPause(TerminalDecoder, out));
  }
}

// Reads what standard input has (poll said so) into the buffer.
void ReadStdin() {
  // Each byte read gives at most DecodedKeyRoom bytes of keys.
  size_t wanted = Room() / DecodedKeyRoom;
  if (wanted == 0) return;
  uint8_t bytes[256];
  if (wanted > sizeof bytes) wanted = sizeof bytes;
  ssize_t got = read(STDIN_FILENO, bytes, wanted);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {  // end of the stream, a hung-up terminal or a read error
    EndStdin();
    return;
  }
  uint8_t out[DecodedKeyRoom];
  for (ssize_t i = 0; i < got; ++i) {
    if (Stdin == StdinKind::Terminal) {
      Push(out, FeedTerminalByte(TerminalDecoder, bytes[i], out));
    } else {
      Push(out, FeedPcKeyByte(StdinAssembler, bytes[i], out));
    }
  }
  if (TerminalSequencePending(TerminalDecoder)) EscSeenMs = NowMs();
}

// Waits up to timeoutMs on standard input; true when it has something.
bool PollStdin(int timeoutMs) {
  struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
  int ready = poll(&fd, 1, timeoutMs);
  if (ready < 0) return false;  // EINTR: the caller looks again
  if (ready == 0) return false;
  if (fd.revents & POLLNVAL) {
    EndStdin();
    return false;
  }
  return true;  // POLLIN, POLLHUP or POLLERR: read tells which
}

// Gathers keys from the sources for up to timeoutMs (-1: until a key comes).
void Gather(int timeoutMs, InputEnd end = InputEnd::EndlessF10) {
  int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
  for (;;) {
    if (Buffer.Count > 0 || EndlessF10) return;
    if (ScriptSet) {
      FeedScript();
      return;
    }
    bool window = WindowIsOpen();
    if (!window && Stdin == StdinKind::None) {
      if (end == InputEnd::EndlessF10) EndlessF10 = true;
      return;
    }
    int64_t now = NowMs();
    int wait = deadline < 0 ? -1 : static_cast<int>(deadline > now ? deadline - now : 0);
    bool escPending = Stdin == StdinKind::Terminal && TerminalSequencePending(TerminalDecoder);
    if (escPending) {
      int left = static_cast<int>(EscSeenMs + EscPauseMs - now);
      if (left <= 0) {
        uint8_t out[DecodedKeyRoom];
        Push(out, EndTerminalPause(TerminalDecoder, out));
        continue;
      }
      if (wait < 0 || left < wait) wait = left;
    }
    if (window) {
      if (Stdin != StdinKind::None && PollStdin(0)) ReadStdin();
      if (Buffer.Count > 0) return;
      int windowWait =
          Stdin != StdinKind::None && (wait < 0 || wait > SharedPollMs) ? SharedPollMs : wait;
      PollWindowKeys(DeliverWindowByte, windowWait < 0 ? 100 : windowWait);
    } else if (PollStdin(wait)) {
      ReadStdin();
    }
    if (deadline >= 0 && NowMs() >= deadline) return;
  }
}

}  // namespace

bool KeyInBuffer(InputEnd end) {
  if (Buffer.Count == 0 && !EndlessF10) Gather(KeyWaitingPollMs, end);
  return Buffer.Count > 0 || EndlessF10;
}

bool KeySourceLeft() {
  return Buffer.Count > 0 || EndlessF10 || ScriptSet || Stdin != StdinKind::None || WindowIsOpen();
}

uint8_t TakeKey() {
  while (Buffer.Count == 0 && !EndlessF10) Gather(-1);
  if (Buffer.Count > 0) return Take();
  EndlessScanNext = !EndlessScanNext;
  return EndlessScanNext ? 0 : ScanF10;
}

void SetKeyScript(std::string_view bytes) {
  Script.assign(bytes.data(), bytes.size());
  ScriptPos = 0;
  ScriptSet = true;
  ScriptAssembler = {};
  Buffer = {};
  EndlessF10 = false;
  EndlessScanNext = false;
}

void AttachStdinKeys() {
  if (ScriptSet) return;
  if (isatty(STDIN_FILENO)) {
    // Started in the background (lyraplot &): the terminal belongs to the
    // shell, and touching it would only stop us (SIGTTOU, SIGTTIN). The
    // window, if any, is then the only key source.
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    EnterRawTerminal(STDIN_FILENO);
    Stdin = StdinKind::Terminal;
    return;
  }
  // A closed standard input is no source at all.
  struct pollfd fd = {STDIN_FILENO, 0, 0};
  bool closed = poll(&fd, 1, 0) == 1 && (fd.revents & POLLNVAL);
  Stdin = closed ? StdinKind::None : StdinKind::Stream;
}

void ResetKeySources() {
  Buffer = {};
  Stdin = StdinKind::None;
  TerminalDecoder = {};
  StdinAssembler = {};
  WindowAssembler = {};
  ScriptSet = false;
  Script.clear();
  ScriptPos = 0;
  ScriptAssembler = {};
  EndlessF10 = false;
  EndlessScanNext = false;
}
