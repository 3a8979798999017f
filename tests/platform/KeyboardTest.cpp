#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/KeyCodes.h"
#include "platform/Keyboard.h"
#include "platform/Platform.h"

namespace {

// One step of a key session: KeyWaiting ('W') or GetKey ('G') and what it answers.
struct Step {
  char Call;
  int Answer;
};

struct ScriptCase {
  const char* Label;
  std::string Script;
  std::vector<Step> Steps;
};

TEST(Keyboard, ScriptedKeysFollowTheBufferRules) {
  const ScriptCase cases[] = {
      {"a waiting key is not taken, and later waits end at once",
       "I",
       {{'W', 1}, {'W', 1}, {'G', 73}, {'W', 1}, {'G', 0}, {'G', ScanF10}}},
      {"an extended key is still waiting until its scan code is fetched",
       std::string("\0C", 2),
       {{'W', 1}, {'G', 0}, {'W', 1}, {'G', ScanF9}}},
      {"the end of the script is an F10 for ever",
       "",
       {{'W', 1}, {'G', 0}, {'W', 1}, {'G', ScanF10}, {'G', 0}, {'G', ScanF10}, {'W', 1}}},
      {"a 0 cut off by the end is dropped, keeping the F10 pairs whole",
       std::string("a\0", 2),
       {{'G', 97}, {'G', 0}, {'G', ScanF10}, {'G', 0}}},
      {"F1 then F10",
       std::string("\0;\0D", 4),
       {{'G', 0}, {'G', ScanF1}, {'G', 0}, {'G', ScanF10}, {'G', 0}, {'G', ScanF10}}},
  };
  for (const ScriptCase& c : cases) {
    SetKeyScript(c.Script);
    for (size_t i = 0; i < c.Steps.size(); ++i) {
      const Step& s = c.Steps[i];
      int answer = s.Call == 'W' ? KeyWaiting() : GetKey();
      EXPECT_EQ(answer, s.Answer) << c.Label << ", step " << i;
    }
  }
}

TEST(Keyboard, ALongScriptArrivesCompleteAndANewScriptReplacesTheOld) {
  std::string script(5000, 'x');
  script += std::string("\0D", 2);
  SetKeyScript(script);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(GetKey(), 'x') << i;
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), ScanF10);

  SetKeyScript("ab");
  EXPECT_EQ(GetKey(), 'a');
  SetKeyScript("c");  // the 'b' is gone, and so is the end of the old script
  EXPECT_EQ(GetKey(), 'c');
  EXPECT_EQ(GetKey(), 0);
}

// Runs body in a child whose standard input is the read end of a pipe; the
// parent writes input (after delayMs) and closes it. Returns what the child
// wrote to its report pipe, and its exit status.
template <class Body>
std::string WithPipedStdin(const std::string& input, int delayMs, Body body, int* status) {
  int keys[2], report[2];
  EXPECT_EQ(pipe(keys), 0);
  EXPECT_EQ(pipe(report), 0);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(20);  // a hang fails the test instead of stopping the suite
    ResetKeySources();
    dup2(keys[0], STDIN_FILENO);
    close(keys[0]);
    close(keys[1]);
    close(report[0]);
    std::string out = body();
    ssize_t ignored = write(report[1], out.data(), out.size());
    (void)ignored;
    _exit(0);
  }
  close(keys[0]);
  close(report[1]);
  usleep(delayMs * 1000);
  EXPECT_EQ(write(keys[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(keys[1]);
  std::string out;
  char buffer[256];
  ssize_t got;
  while ((got = read(report[0], buffer, sizeof buffer)) > 0) out.append(buffer, got);
  close(report[0]);
  waitpid(pid, status, 0);
  return out;
}

std::string Keys(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::to_string(GetKey()) + " ";
  return out;
}

TEST(Keyboard, PipedStandardInputIsInThePcEncodingAndItsEndIsF10) {
  int status;
  std::string got = WithPipedStdin(
      std::string("\0;I\0D", 5), 0,
      [] {
        InitPlatform();
        std::string out = Keys(11);
        return out + (KeyWaiting() ? "waiting" : "none");
      },
      &status);
  EXPECT_EQ(got, "0 59 73 0 68 0 68 0 68 0 68 waiting");
  EXPECT_EQ(status, 0);
}

TEST(Keyboard, AKeyThatEndsABusyWaitIsTheNextKeyRead) {
  int status;
  std::string got = WithPipedStdin(
      "Ix", 300,
      [] {
        InitPlatform();
        int misses = 0;
        while (!KeyWaiting()) ++misses;
        return std::string(misses > 0 ? "waited " : "no wait ") + Keys(2);
      },
      &status);
  EXPECT_EQ(got, "waited 73 120 ");
}

TEST(Keyboard, AScriptSetBeforeStartLeavesStandardInputAlone) {
  int status;
  std::string got = WithPipedStdin(
      "Z", 0,
      [] {
        SetKeyScript("I");
        InitPlatform();
        std::string out = Keys(3);
        char c = 0;
        ssize_t n = read(STDIN_FILENO, &c, 1);  // still there for whoever reads next
        return out + (n == 1 ? std::string(1, c) : "-");
      },
      &status);
  EXPECT_EQ(got, "73 0 68 Z");
}

}  // namespace
