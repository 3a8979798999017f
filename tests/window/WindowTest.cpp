// The real window on a virtual X server: the picture on the screen equals the
// framebuffer through the palette, and keys typed at the window arrive as PC
// keyboard bytes. The test runs this test binary a second time as the
// program under test (the probe), with DISPLAY pointing at the X server.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Window.h"

extern char** environ;

namespace {

constexpr const char* ProbeVariable = "LYRA_WINDOW_PROBE";
// What the test types, and the bytes the window has to deliver for it.
constexpr const char* TypedKeys = "F1 shift+F2 F10 Up Prior Delete i shift+i Return Escape";
const std::vector<uint8_t> DeliveredKeys = {0, 59, 0, 85, 0,   68,  0,  72,
                                            0, 73, 0, 83, 'i', 'I', 13, 27};

using Clock = std::chrono::steady_clock;

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const void* bytes, size_t count) {
  std::ofstream out(path + ".part", std::ios::binary);
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
  out.close();
  std::rename((path + ".part").c_str(), path.c_str());  // appears whole or not at all
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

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
  WriteWholeFile(dir + "/frame", FramebufferPixels(), ScreenWidth * ScreenHeight);
  WriteWholeFile(dir + "/ready", "", 0);
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline && (keys.empty() || keys.back() != 27)) {
    PresentScreen();
    PollWindowKeys(deliver, 50);
  }
  WriteWholeFile(dir + "/keys", keys.data(), keys.size());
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

// An XWD screenshot (X Window Dump, as xwd writes it) turned into 0xRRGGBB.
struct Screenshot {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Rgb;
};

bool ParseXwd(const std::string& data, Screenshot* shot, std::string* why) {
  auto card32 = [&](size_t index) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + 4 * index;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  };
  if (data.size() < 100) return *why = "short XWD header", false;
  const uint32_t headerSize = card32(0), version = card32(1), format = card32(2);
  const uint32_t width = card32(4), height = card32(5), byteOrder = card32(7);
  const uint32_t bitsPerPixel = card32(11), bytesPerLine = card32(12);
  const uint32_t masks[3] = {card32(14), card32(15), card32(16)};
  const uint32_t colors = card32(19);
  if (version != 7 || format != 2 || bitsPerPixel != 32)
    return *why = "unexpected XWD kind (version, format or depth)", false;
  const size_t start = size_t{headerSize} + 12 * size_t{colors};
  if (data.size() < start + size_t{bytesPerLine} * height) return *why = "short XWD image", false;
  shot->Width = static_cast<int>(width);
  shot->Height = static_cast<int>(height);
  shot->Rgb.assign(size_t{width} * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p =
          reinterpret_cast<const unsigned char*>(data.data()) + start + y * bytesPerLine + 4 * x;
      const uint32_t value = byteOrder == 0
                                 ? (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | p[1] << 8 | p[0])
                                 : (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | p[2] << 8 | p[3]);
      uint32_t rgb = 0;
      for (uint32_t mask : masks) {
        const int shift = __builtin_ctz(mask);
        const uint32_t channel = (value & mask) >> shift;  // 8 bits a channel on a 24-bit screen
        rgb = rgb << 8 | (channel & 0xFF);
      }
      shot->Rgb[size_t{y} * width + x] = rgb;
    }
  }
  return true;
}

bool HaveProgram(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv,
            int stdoutFd) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env(extraEnv);
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string& extra : extraEnv)
      replaced |= std::strncmp(*e, extra.c_str(), extra.find('=') + 1) == 0;
    if (!replaced) env.push_back(*e);
  }
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for a child to end, up to a time limit; true when it ended.
bool WaitFor(pid_t pid, std::chrono::milliseconds limit, int* status) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Output of a short command run under the virtual display, or "" on failure.
std::string RunUnderDisplay(const std::string& display, const std::string& command) {
  const std::string line = "DISPLAY=" + display + " timeout 10 " + command + " 2>/dev/null";
  std::string output;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return output;
  char buffer[65536];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  return pclose(pipe) == 0 ? output : std::string();
}

// Ends the children and removes the scratch folder, however the test ends.
struct Children {
  pid_t Server = -1;
  pid_t Probe = -1;
  std::string Dir;
  ~Children() {
    for (pid_t pid : {Probe, Server}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      int status;
      if (!WaitFor(pid, std::chrono::milliseconds(2000), &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
    }
    if (!Dir.empty()) std::system(("rm -rf '" + Dir + "'").c_str());
  }
};

TEST(Window, ShowsTheFramebufferAndDeliversPcKeys) {
  for (const char* program : {"Xvfb", "xdotool", "xwd", "timeout"})
    if (!HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
  Children children;
  char scratch[] = "/tmp/lyra-window-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  children.Dir = scratch;

  // The X server picks a free display number and writes it into the pipe.
  int displayPipe[2];
  ASSERT_EQ(pipe(displayPipe), 0);
  children.Server = Spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0",
                           "1024x768x24", "-nolisten", "tcp", "-noreset"},
                          {}, -1);
  close(displayPipe[1]);
  ASSERT_GT(children.Server, 0);
  std::string number;
  fcntl(displayPipe[0], F_SETFL, O_NONBLOCK);
  for (auto deadline = Clock::now() + std::chrono::seconds(10);
       Clock::now() < deadline && number.find('\n') == std::string::npos;) {
    char c;
    const ssize_t got = read(displayPipe[0], &c, 1);
    if (got == 1)
      number += c;
    else if (got == 0)
      break;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(displayPipe[0]);
  ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
  const std::string display = ":" + number.substr(0, number.find('\n'));

  char self[4096];
  const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(selfLength, 0);
  self[selfLength] = 0;
  // libdbus, which SDL uses on the desktop, keeps an allocation to the end
  // of the process; the leak checker of a sanitizer build must not count it.
  const char* asanOptions = std::getenv("ASAN_OPTIONS");
  const std::string probeAsan =
      std::string("ASAN_OPTIONS=") + (asanOptions ? asanOptions : "") + ":detect_leaks=0";
  children.Probe =
      Spawn({self, "--gtest_filter=WindowProbe.ShowsPictureAndCollectsKeys"},
            {"DISPLAY=" + display, std::string(ProbeVariable) + "=" + children.Dir, probeAsan}, -1);
  ASSERT_GT(children.Probe, 0);
  int status = 0;
  bool probeEnded = false;
  for (auto deadline = Clock::now() + std::chrono::seconds(10);
       !FileExists(children.Dir + "/ready");) {
    ASSERT_LT(Clock::now(), deadline) << "the probe never showed its picture";
    if (waitpid(children.Probe, &status, WNOHANG) == children.Probe) {
      probeEnded = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(probeEnded) << "the probe ended early; no window could be opened?";
  const std::string frame = ReadWholeFile(children.Dir + "/frame");
  ASSERT_EQ(frame.size(), size_t{ScreenWidth} * ScreenHeight);

  std::string window = RunUnderDisplay(display, "xdotool search --sync --name '^LYRAPLOT$'");
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty()) << "no window titled LYRAPLOT";

  // The picture may take a moment to reach the server: compare until equal.
  std::string mismatch = "no screenshot";
  for (auto deadline = Clock::now() + std::chrono::seconds(5);
       !mismatch.empty() && Clock::now() < deadline;) {
    Screenshot shot;
    const std::string xwd = RunUnderDisplay(display, "xwd -silent -id " + window);
    if (!ParseXwd(xwd, &shot, &mismatch)) continue;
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

  RunUnderDisplay(display, "xdotool windowfocus --sync " + window + " key --delay 30 " + TypedKeys);
  ASSERT_TRUE(WaitFor(children.Probe, std::chrono::seconds(10), &status))
      << "the probe never saw Esc";
  children.Probe = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string keys = ReadWholeFile(children.Dir + "/keys");
  EXPECT_EQ(std::vector<uint8_t>(keys.begin(), keys.end()), DeliveredKeys);
}

// Runs the headless probe with the environment changed by envArguments (as
// env takes them); what it wrote on standard error, or why it failed.
std::string RunHeadlessProbe(const std::string& envArguments) {
  char self[4096];
  const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
  if (selfLength <= 0) return "no /proc/self/exe";
  self[selfLength] = 0;
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + envArguments +
      " LYRA_HEADLESS_PROBE=1 ASAN_OPTIONS=detect_leaks=0 '" + self +
      "' --gtest_filter=WindowProbe.RunsHeadlessWithoutADisplay 2>&1 >/dev/null";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  const int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) output += "[probe failed]\n";
  return output;
}

constexpr const char* HeadlessOutput =
    "[open]\nNo display found: running without a window.\n[forced]\n";

TEST(Window, WithoutADisplayTheDeviceRunsHeadlessAndSaysSoOnce) {
  EXPECT_EQ(RunHeadlessProbe(""), HeadlessOutput);
}

// A display that is set but cannot be opened, and an SDL library that cannot
// be loaded or lacks its functions, end in the same headless run, not a crash.
TEST(Window, WithoutAWorkingDisplayOrLibraryTheDeviceRunsHeadless) {
  char scratch[] = "/tmp/lyra-nosdl-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const std::string dir = scratch;
  mkdir((dir + "/empty").c_str(), 0700);
  mkdir((dir + "/foreign").c_str(), 0700);
  // A file the loader rejects, and a real library without SDL in it.
  std::ofstream(dir + "/empty/libSDL2-2.0.so.0").close();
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
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
