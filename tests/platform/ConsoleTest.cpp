#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "platform/Platform.h"

namespace {

std::string Captured;
void Capture(const char* bytes, size_t count) {
  Captured.append(bytes, count);
}

TEST(Console, ASinkGetsEveryByteAsWritten) {
  Captured.clear();
  SetConsoleSink(Capture);
  EXPECT_FALSE(ConsoleIsTerminal());
  ClearConsole();  // no terminal: nothing to clear
  WriteConsoleLine("a\x1b[2Jb");
  WriteConsoleLine();
  Beep();
  Beep();
  SetConsoleSink(nullptr);
  EXPECT_EQ(Captured, "a\x1b[2Jb\n\n\a\a");
}

// Points standard output at fd while body runs; returns what arrived at readFd.
template <class Body>
std::string WithStdout(int fd, int readFd, Body body) {
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  body();
  FlushConsole();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string out;
  struct pollfd p = {readFd, POLLIN, 0};
  char buffer[512];
  while (poll(&p, 1, 100) == 1 && (p.revents & POLLIN)) {
    ssize_t got = read(readFd, buffer, sizeof buffer);
    if (got <= 0) break;
    out.append(buffer, got);
  }
  return out;
}

struct TextCase {
  std::string Text;
  std::string OnTerminal;  // what a terminal receives (its '\n' becomes "\r\n")
};

TEST(Console, ATerminalGetsNoControlCharacters) {
  const TextCase cases[] = {
      {"plain LYRA.OCT", "plain LYRA.OCT"},
      {"a\x1b]0;owned\x07"
       "b",
       "a?]0;owned?b"},
      {"tab\tcr\rdel\x7f", "tab?cr?del?"},
      {std::string("nul\0end", 7), "nul?end"},
      {"\xc2\x9b"
       "2J",
       "?2J"},  // CSI written as UTF-8
      {"raw\x9b"
       "2J",
       "raw?2J"},                                                    // CSI as a single 8-bit byte
      {"M\xc3\xbcller \xe2\x82\xac", "M\xc3\xbcller \xe2\x82\xac"},  // UTF-8 text passes
      {"\xf8 \xea \xe6", "\xf8 \xea \xe6"},                          // so do code page 437 letters
  };
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  for (const TextCase& c : cases) {
    std::string got = WithStdout(slave, master, [&] {
      EXPECT_TRUE(ConsoleIsTerminal());
      WriteConsoleLine(c.Text);
    });
    EXPECT_EQ(got, c.OnTerminal + "\r\n") << testing::PrintToString(c.Text);
  }
  std::string cleared = WithStdout(slave, master, [] {
    ClearConsole();
    Beep();
  });
  EXPECT_EQ(cleared, "\x1b[H\x1b[2J\a");
  close(master);
  close(slave);
}

TEST(Console, APipeGetsTheBytesAsTheyAre) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string got = WithStdout(ends[1], ends[0], [] {
    EXPECT_FALSE(ConsoleIsTerminal());
    ClearConsole();
    WriteConsoleLine("a\x1b[2J\tb");
    Beep();
  });
  EXPECT_EQ(got, "a\x1b[2J\tb\n\a");
  close(ends[0]);
  close(ends[1]);
}

void WriteToFullDevice() {
  dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
  WriteConsoleLine("lost");
  FlushConsole();
  std::exit(0);
}

void WriteToClosedPipe() {
  int ends[2];
  if (pipe(ends) != 0) std::exit(0);
  close(ends[0]);
  dup2(ends[1], STDOUT_FILENO);
  SetKeyScript("");  // leave the test's own standard input alone
  InitPlatform();    // ignores SIGPIPE: the write fails with EPIPE instead
  WriteConsoleLine("nobody reads this");
  FlushConsole();
  std::exit(0);
}

TEST(ConsoleDeathTest, AFailedConsoleWriteIsFatal) {
  EXPECT_EXIT(WriteToFullDevice(), ::testing::ExitedWithCode(101),
              "^Runtime error 101: cannot write to the console\n$");
  EXPECT_EXIT(WriteToClosedPipe(), ::testing::ExitedWithCode(101),
              "^Runtime error 101: cannot write to the console\n$");
}

}  // namespace
