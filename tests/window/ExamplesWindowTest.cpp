// The real window under Xvfb: lyraplot opened on the impedance examples,
// keys pressed with xdotool, and every screenshot compared with the
// framebuffer that the same keys give in a run without a window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/Startup.h"
#include "platform/Graphics.h"
#include "platform/Keyboard.h"
#include "support/ChildProcess.h"
#include "support/ConsoleCapture.h"
#include "support/VirtualDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const Files[] = {"examples/WOOFER65.OCT", "examples/WOOFER8.OCT",
                             "examples/FULLRNG4.OCT"};

// The framebuffer after these keys, from the viewer run in a child process
// without a window, on the same files from the same directory.
std::vector<uint8_t> ExpectedScreen(const std::string& keys) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    if (chdir(LYRA_SOURCE_DIR) != 0) _exit(1);
    int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    ForceHeadless(true);
    ConsoleCapture quiet;
    SetKeyScript(keys);  // then F10
    char* argv[] = {const_cast<char*>("lyraplot"), const_cast<char*>(Files[0]),
                    const_cast<char*>(Files[1]), const_cast<char*>(Files[2]), nullptr};
    RunViewer(4, argv);
    const uint8_t* pixels = FramebufferPixels();
    size_t left = ScreenWidth * ScreenHeight;
    while (left > 0) {
      ssize_t written = write(channel[1], pixels, left);
      if (written <= 0) _exit(1);
      pixels += written;
      left -= static_cast<size_t>(written);
    }
    _exit(0);
  }
  close(channel[1]);
  std::vector<uint8_t> screen;
  uint8_t buffer[65536];
  ssize_t count;
  while ((count = read(channel[0], buffer, sizeof buffer)) > 0)
    screen.insert(screen.end(), buffer, buffer + count);
  close(channel[0]);
  waitpid(child, nullptr, 0);
  return screen;
}

// A screenshot of the window as 640 x 480 colours 0xRRGGBB, sampled at the
// centre of each scaled pixel; empty when it is not one we can read.
std::vector<uint32_t> Screen640(const VirtualDisplay& display, const std::string& window) {
  Screenshot shot;
  std::string why;
  if (!display.Shoot(window, &shot, &why) || shot.Width < 640 || shot.Height < 480) return {};
  const int scale = std::min(shot.Width / 640, shot.Height / 480);
  std::vector<uint32_t> rgb(640 * 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      rgb[static_cast<size_t>(y) * 640 + x] = shot.At(x * scale + scale / 2, y * scale + scale / 2);
    }
  }
  return rgb;
}

int Mismatches(const std::vector<uint32_t>& shot, const std::vector<uint8_t>& expected) {
  if (shot.size() != expected.size()) return -1;
  int count = 0;
  for (size_t i = 0; i < shot.size(); ++i) count += shot[i] != PaletteRgb[expected[i] & 15];
  return count;
}

class ExamplesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!HavePrograms({"Xvfb", "xdotool", "xwd"}, &missing))
      GTEST_SKIP() << missing << " is not installed";
    if (!Display.Start("640x480x24")) GTEST_SKIP() << "Xvfb did not start";
  }
  // lyraplot with a window; its standard input is a pipe that stays open
  // and silent, so the window is its only key source.
  void StartViewer() {
    ChildSetup setup;
    setup.Args = {LYRAPLOT_BIN, Files[0], Files[1], Files[2]};
    setup.Dir = LYRA_SOURCE_DIR;
    // In the sanitizer build: the system's D-Bus library, which SDL loads
    // for the window, keeps a buffer to the end; that is not ours to find.
    const char* asan = getenv("ASAN_OPTIONS");
    setup.Env = {"DISPLAY=" + Display.Name,
                 "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0"};
    setup.OutputFile = "/dev/null";
    Viewer = std::make_unique<RunningChild>(setup);
    ASSERT_GT(Viewer->Pid, 0) << Viewer->StartError;
  }
  std::string X(const std::string& arguments) { return Display.Run("xdotool " + arguments); }
  // Waits until the window shows exactly this screen; the time it took, or
  // a negative number when it never did within ten seconds.
  double WaitForScreen(const std::vector<uint8_t>& expected, int* lastMismatches, int* shots) {
    Clock::time_point start = Clock::now();
    *shots = 0;
    while (Clock::now() - start < std::chrono::seconds(10)) {
      ++*shots;
      *lastMismatches = Mismatches(Screen640(Display, Window), expected);
      if (*lastMismatches == 0)
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

  VirtualDisplay Display;
  std::unique_ptr<RunningChild> Viewer;  // ended before the display
  std::string Window;
};

TEST_F(ExamplesWindow, KeysInTheWindowShowWhatTheFramebufferHolds) {
  struct Step {
    const char* XdotoolKey;
    std::string Keys;  // the same keys in the PC encoding, from the start
  };
  const Step steps[] = {
      {nullptr, ""},
      {"F1", std::string("\0;", 2)},
      {"F2", std::string("\0;\0<", 4)},
      {"i", std::string("\0;\0<i", 5)},
  };
  StartViewer();
  std::string found = X("search --sync --name '^LYRAPLOT$'");
  Window = found.substr(0, found.find('\n'));
  ASSERT_FALSE(Window.empty()) << "no LYRAPLOT window appeared";
  X("mousemove 320 240");
  for (const Step& step : steps) {
    SCOPED_TRACE(step.XdotoolKey ? step.XdotoolKey : "first frame");
    std::vector<uint8_t> expected = ExpectedScreen(step.Keys);
    ASSERT_EQ(expected.size(), 640u * 480u);
    if (step.XdotoolKey) {
      X("windowfocus " + Window);
      X(std::string("key ") + step.XdotoolKey);
    }
    int mismatches = 0, shots = 0;
    double ms = WaitForScreen(expected, &mismatches, &shots);
    EXPECT_GE(ms, 0) << mismatches << " pixels differ from the framebuffer";
    // For the record, not a limit: how soon the picture was there.
    if (ms >= 0 && step.XdotoolKey)
      std::printf("%s: shown in screenshot %d after xdotool returned, %.1f ms\n", step.XdotoolKey,
                  shots, ms);
  }
  // F10 in the window ends the program normally.
  X("key F10");
  for (int i = 0; i < 400 && Viewer->Alive(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_FALSE(Viewer->Alive()) << "lyraplot did not end after F10";
  ChildResult result = Viewer->Finish();
  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
}

}  // namespace
