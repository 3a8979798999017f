// The real window on a virtual X server: the picture on the screen equals the
// framebuffer through the palette, and keys typed at the window arrive as PC
// keyboard bytes. The test runs this test binary a second time as the
// program under test (the probe), with DISPLAY pointing at the X server.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Window.h"
#include "support/ChildProcess.h"
#include "support/RunLyraplot.h"
#include "support/Scratch.h"
#include "support/VirtualDisplay.h"

namespace {

constexpr const char* ProbeVariable = "LYRA_WINDOW_PROBE";
// What the test types, and the bytes the window has to deliver for it.
constexpr const char* TypedKeys = "F1 shift+F2 F10 Up Prior Delete i shift+i Return Escape";
const std::vector<uint8_t> DeliveredKeys = {0, 59, 0, 85, 0,   68,  0,  72,
                                            0, 73, 0, 83, 'i', 'I', 13, 27};

using Clock = std::chrono::steady_clock;

// The probe: opens the window, shows a picture with all sixteen colours,
// lines and text, writes the framebuffer, then collects keys until Esc.
TEST(WindowProbe, ShowsPictureAndCollectsKeys) {
  const char* folder = std::getenv(ProbeVariable);
  if (!folder) GTEST_SKIP() << "run by Window.ShowsTheFramebufferAndDeliversPcKeys";
  const std::string dir = folder;
  ForceHeadless(false);
  OpenGraphics();
  ASSERT_TRUE(WindowIsOpen());
  SetBackground(1);
  ClearScreen();
  for (int color = 0; color < 16; ++color) {
    SetPenColor(static_cast<int16_t>(color));
    for (int y = 0; y < 40; ++y) DrawLine(40 * color, 440 + y, 40 * color + 39, 440 + y);
  }
  SetPenColor(14);
  SetPenStyle(DottedLine, 0);
  DrawRectangle(0, 0, 639, 479);
  SetPenStyle(SolidLine, 0);
  DrawLine(10, 10, 629, 300);
  SetPenColor(15);
  SetTextLayout(CentreText, MiddleText);
  DrawTextAt(320, 200, "LYRAPLOT \x18\x19 \xEA \xF8");
  SetTextDirection(VerticalText);
  DrawTextAt(20, 200, "Amplitude [dB]");
  PresentScreen();
  // Let the window be mapped and exposed before the test looks at it.
  std::vector<uint8_t> keys;
  static std::vector<uint8_t>* collected;
  collected = &keys;
  auto deliver = [](uint8_t byte) { collected->push_back(byte); };
  const auto settle = Clock::now() + std::chrono::milliseconds(300);
  while (Clock::now() < settle) PollWindowKeys(deliver, 20);
  const uint8_t* frame = FramebufferPixels();
  WriteFileText(dir + "/frame", std::string(frame, frame + ScreenWidth * ScreenHeight));
  WriteFileText(dir + "/ready", "");
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline && (keys.empty() || keys.back() != 27)) {
    PresentScreen();
    PollWindowKeys(deliver, 50);
  }
  WriteFileText(dir + "/keys", std::string(keys.begin(), keys.end()));
  CloseGraphics();
}

// The probe without a display: the device still works and says once, on
// standard error, that there is no window; a forced headless run is silent.
TEST(WindowProbe, RunsHeadlessWithoutADisplay) {
  if (!std::getenv("LYRA_HEADLESS_PROBE")) GTEST_SKIP() << "run by Window.WithoutADisplay...";
  ForceHeadless(false);
  std::fprintf(stderr, "[open]\n");
  OpenGraphics();
  EXPECT_FALSE(WindowIsOpen());
  DrawLine(0, 0, 639, 479);
  PresentScreen();
  EXPECT_EQ(ReadPixel(639, 479), 15);
  CloseGraphics();
  ForceHeadless(true);
  std::fprintf(stderr, "[forced]\n");
  OpenGraphics();
  CloseGraphics();
}

TEST(Window, ShowsTheFramebufferAndDeliversPcKeys) {
  std::string missing;
  if (!HavePrograms({"Xvfb", "xdotool", "xwd", "timeout"}, &missing))
    GTEST_SKIP() << missing << " is not installed";
  ScratchDirectory scratch("lyra-window");
  ASSERT_FALSE(scratch.Path.empty());
  VirtualDisplay display(1024, 768);
  ASSERT_EQ(display.Why, "");

  const std::string self = SelfPath();
  ASSERT_FALSE(self.empty());
  // libdbus, which SDL uses on the desktop, keeps an allocation to the end
  // of the process; the leak checker of a sanitizer build must not count it.
  const char* asanOptions = std::getenv("ASAN_OPTIONS");
  const std::string probeAsan =
      std::string("ASAN_OPTIONS=") + (asanOptions ? asanOptions : "") + ":detect_leaks=0";
  ChildSetup setup;
  setup.Args = {self, "--gtest_filter=WindowProbe.ShowsPictureAndCollectsKeys"};
  setup.Env = {"DISPLAY=" + display.Name, std::string(ProbeVariable) + "=" + scratch.Path,
               probeAsan};
  setup.OutputFile = setup.ErrorFile = "/dev/null";
  RunningChild probe(setup);
  ASSERT_GT(probe.Pid, 0) << probe.StartError;
  probe.CloseInput();
  bool probeEnded = false;
  for (auto deadline = Clock::now() + std::chrono::seconds(10);
       !FileExists(scratch.File("ready"));) {
    ASSERT_LT(Clock::now(), deadline) << "the probe never showed its picture";
    if (!probe.Alive()) {
      probeEnded = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(probeEnded) << "the probe ended early; no window could be opened?";
  const std::string frame = ReadFileText(scratch.File("frame"));
  ASSERT_EQ(frame.size(), size_t{ScreenWidth} * ScreenHeight);

  std::string window = display.Run("xdotool search --sync --name '^LYRAPLOT$'");
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty()) << "no window titled LYRAPLOT";

  // The picture may take a moment to reach the server: compare until equal.
  std::string mismatch = "no screenshot";
  for (auto deadline = Clock::now() + std::chrono::seconds(5);
       !mismatch.empty() && Clock::now() < deadline;) {
    WindowPicture shot;
    if (!ReadXwd(display.Run("xwd -silent -id " + window), &shot, &mismatch)) continue;
    const int scale = shot.Width / ScreenWidth;
    if (scale < 1 || shot.Width != scale * ScreenWidth || shot.Height != scale * ScreenHeight) {
      mismatch = "window is " + std::to_string(shot.Width) + "x" + std::to_string(shot.Height);
      continue;
    }
    mismatch.clear();
    for (int y = 0; y < shot.Height && mismatch.empty(); ++y) {
      for (int x = 0; x < shot.Width; ++x) {
        const uint8_t color = static_cast<uint8_t>(frame[(y / scale) * ScreenWidth + x / scale]);
        if (shot.Rgb[size_t(y) * shot.Width + x] != PaletteRgb[color]) {
          char text[120];
          std::snprintf(text, sizeof text, "pixel %d,%d is %06X, framebuffer colour %d is %06X", x,
                        y, shot.Rgb[size_t(y) * shot.Width + x], color, PaletteRgb[color]);
          mismatch = text;
          break;
        }
      }
    }
    if (!mismatch.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(mismatch, "");

  display.Run("xdotool windowfocus --sync " + window + " key --delay 30 " + TypedKeys);
  for (auto deadline = Clock::now() + std::chrono::seconds(10);
       probe.Alive() && Clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(probe.Alive()) << "the probe never saw Esc";
  EXPECT_EQ(probe.Finish().ExitCode, 0);
  const std::string keys = ReadFileText(scratch.File("keys"));
  EXPECT_EQ(std::vector<uint8_t>(keys.begin(), keys.end()), DeliveredKeys);
}

// Runs the headless probe with the environment changed by envArguments (as
// env takes them); what it wrote on standard error, or why it failed.
std::string RunHeadlessProbe(const std::string& envArguments) {
  const std::string self = SelfPath();
  if (self.empty()) return "no /proc/self/exe";
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + envArguments +
      " LYRA_HEADLESS_PROBE=1 ASAN_OPTIONS=detect_leaks=0 '" + self +
      "' --gtest_filter=WindowProbe.RunsHeadlessWithoutADisplay 2>&1 >/dev/null";
  ShellResult run = RunShell(command);
  if (run.Status != 0) run.Out += "[probe failed]\n";
  return run.Out;
}

constexpr const char* HeadlessOutput =
    "[open]\nNo display found: running without a window.\n[forced]\n";

TEST(Window, WithoutADisplayTheDeviceRunsHeadlessAndSaysSoOnce) {
  EXPECT_EQ(RunHeadlessProbe(""), HeadlessOutput);
}

// A display that is set but cannot be opened, and an SDL library that cannot
// be loaded or lacks its functions, end in the same headless run, not a crash.
TEST(Window, WithoutAWorkingDisplayOrLibraryTheDeviceRunsHeadless) {
  ScratchDirectory scratch("lyra-nosdl");
  ASSERT_FALSE(scratch.Path.empty());
  const std::string& dir = scratch.Path;
  mkdir((dir + "/empty").c_str(), 0700);
  mkdir((dir + "/foreign").c_str(), 0700);
  // A file the loader rejects, and a real library without SDL in it.
  WriteFileText(dir + "/empty/libSDL2-2.0.so.0", "");
  void* libm = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
  link_map* libmMap = nullptr;
  ASSERT_TRUE(libm && dlinfo(libm, RTLD_DI_LINKMAP, &libmMap) == 0 && libmMap->l_name[0]);
  ASSERT_EQ(symlink(libmMap->l_name, (dir + "/foreign/libSDL2-2.0.so.0").c_str()), 0);
  dlclose(libm);
  struct Case {
    const char* What;
    std::string Env;
  } cases[] = {
      {"a display that does not exist", "DISPLAY=:9999"},
      {"an SDL library that is not a library", "DISPLAY=:9999 LD_LIBRARY_PATH=" + dir + "/empty"},
      {"an SDL library without SDL", "DISPLAY=:9999 LD_LIBRARY_PATH=" + dir + "/foreign"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunHeadlessProbe(c.Env), HeadlessOutput) << c.What;
}

}  // namespace
