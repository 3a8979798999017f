// The real window under Xvfb: lyraplot opened on the impedance examples,
// keys pressed with xdotool, and every screenshot compared with the
// framebuffer that the same keys give in a run without a window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "driver/Startup.h"
#include "platform/Console.h"
#include "platform/Graphics.h"
#include "platform/Keyboard.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const Files[] = {"examples/WOOFER65.OCT", "examples/WOOFER8.OCT",
                             "examples/FULLRNG4.OCT"};

bool Have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, count);
    pclose(pipe);
  }
  return text;
}

void Discard(const char*, size_t) {}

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
    SetConsoleSink(Discard);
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

uint32_t BigEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

int Shift(uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++shift;
  return shift;
}

// An xwd dump of the window as 640 x 480 colours 0xRRGGBB, sampled at the
// centre of each scaled pixel; empty when the dump is not one we can read.
std::vector<uint32_t> Screenshot(const std::string& display, const std::string& window) {
  std::string dump = Output("DISPLAY=" + display + " xwd -silent -id " + window + " 2>/dev/null");
  if (dump.size() < 100) return {};
  uint32_t headerSize = BigEndian(dump, 0), format = BigEndian(dump, 8);
  uint32_t width = BigEndian(dump, 16), height = BigEndian(dump, 20);
  uint32_t byteOrder = BigEndian(dump, 28), bitsPerPixel = BigEndian(dump, 44);
  uint32_t bytesPerLine = BigEndian(dump, 48), redMask = BigEndian(dump, 56);
  uint32_t greenMask = BigEndian(dump, 60), blueMask = BigEndian(dump, 64);
  uint32_t colours = BigEndian(dump, 76);
  size_t data = headerSize + colours * 12;
  if (format != 2 || bitsPerPixel != 32 || width < 640 || height < 480) return {};
  if (dump.size() < data + static_cast<size_t>(height) * bytesPerLine) return {};
  const uint32_t scale = std::min(width / 640, height / 480);
  std::vector<uint32_t> rgb(640 * 480);
  for (uint32_t y = 0; y < 480; ++y) {
    for (uint32_t x = 0; x < 640; ++x) {
      size_t at = data + (y * scale + scale / 2) * bytesPerLine + (x * scale + scale / 2) * 4;
      uint32_t value = 0;
      for (int i = 0; i < 4; ++i) {
        uint32_t byte = static_cast<uint8_t>(dump[at + (byteOrder == 0 ? 3 - i : i)]);
        value = value << 8 | byte;
      }
      uint32_t r = (value & redMask) >> Shift(redMask), g = (value & greenMask) >> Shift(greenMask),
               b = (value & blueMask) >> Shift(blueMask);
      rgb[y * 640 + x] = r << 16 | g << 8 | b;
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
    for (const char* program : {"Xvfb", "xdotool", "xwd"})
      if (!Have(program)) GTEST_SKIP() << program << " is not installed";
    // Xvfb picks a free display itself and writes its number to the pipe
    // once it accepts clients, so parallel tests never collide.
    int number[2];
    ASSERT_EQ(pipe(number), 0);
    Server = fork();
    if (Server == 0) {
      close(number[0]);
      int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
      std::string fd = std::to_string(number[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(number[1]);
    std::string digits;
    pollfd ready = {number[0], POLLIN, 0};
    char c;
    while (poll(&ready, 1, 10000) == 1 && read(number[0], &c, 1) == 1 && c != '\n') digits += c;
    close(number[0]);
    if (digits.empty()) GTEST_SKIP() << "Xvfb did not start";
    Display = ":" + digits;
  }
  void TearDown() override {
    if (Viewer > 0) {
      kill(Viewer, SIGKILL);
      waitpid(Viewer, nullptr, 0);
    }
    if (KeysIn >= 0) close(KeysIn);
    if (Server > 0) {
      kill(Server, SIGTERM);
      waitpid(Server, nullptr, 0);
    }
    if (!ErrorPath.empty()) unlink(ErrorPath.c_str());
  }
  // lyraplot with a window; its standard input is a pipe that stays open
  // and silent, so the window is its only key source.
  void StartViewer() {
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    char errors[] = "/tmp/lyrawindowXXXXXX";
    int errorFile = mkstemp(errors);
    ASSERT_GE(errorFile, 0);
    ErrorPath = errors;
    Viewer = fork();
    if (Viewer == 0) {
      close(keys[1]);
      dup2(keys[0], STDIN_FILENO);
      int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, STDOUT_FILENO);
      dup2(errorFile, STDERR_FILENO);
      setenv("DISPLAY", Display.c_str(), 1);
      // In the sanitizer build: the system's D-Bus library, which SDL loads
      // for the window, keeps a buffer to the end; that is not ours to find.
      const char* asan = getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
      if (chdir(LYRA_SOURCE_DIR) != 0) _exit(126);
      execl(LYRAPLOT_BIN, "lyraplot", Files[0], Files[1], Files[2], static_cast<char*>(nullptr));
      _exit(127);
    }
    close(keys[0]);
    close(errorFile);
    KeysIn = keys[1];
  }
  // What the viewer wrote on standard error, for the failure messages.
  std::string ViewerErrors() { return Output("cat " + ErrorPath); }
  std::string X(const std::string& arguments) {
    return Output("DISPLAY=" + Display + " timeout 10 xdotool " + arguments + " 2>/dev/null");
  }
  // Waits until the window shows exactly this screen; the time it took, or
  // a negative number when it never did within ten seconds.
  double WaitForScreen(const std::vector<uint8_t>& expected, int* lastMismatches, int* shots) {
    Clock::time_point start = Clock::now();
    *shots = 0;
    while (Clock::now() - start < std::chrono::seconds(10)) {
      ++*shots;
      *lastMismatches = Mismatches(Screenshot(Display, Window), expected);
      if (*lastMismatches == 0)
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

  std::string Display, Window, ErrorPath;
  pid_t Server = -1, Viewer = -1;
  int KeysIn = -1;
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
  int status = -1;
  for (int i = 0; i < 400; ++i) {
    if (waitpid(Viewer, &status, WNOHANG) == Viewer) {
      Viewer = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(Viewer, -1) << "lyraplot did not end after F10";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ViewerErrors();
}

}  // namespace
