// The real window under Xvfb: lyraplot opened on the impedance examples,
// keys pressed with xdotool, and every screenshot compared with the
// framebuffer that the same keys give in a run without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Graphics.h"
#include "support/VirtualDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const Files[] = {"examples/WOOFER65.OCT", "examples/WOOFER8.OCT",
                             "examples/FULLRNG4.OCT"};

// The framebuffer after these keys, from the viewer run without a window on
// the same files from the same directory.
std::vector<uint8_t> ExpectedScreen(const std::string& keys) {
  return HeadlessScreen({Files[0], Files[1], Files[2]}, LYRA_SOURCE_DIR, keys);
}

// A screenshot of the window as 640 x 480 colours 0xRRGGBB, sampled at the
// centre of each scaled pixel; empty when it is not one we can read.
std::vector<uint32_t> Screen640(const VirtualDisplay& display, const std::string& window) {
  const WindowPicture shot = Screenshot(display, window);
  if (shot.Width < 640 || shot.Height < 480) return {};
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
    Display = std::make_unique<VirtualDisplay>(640, 480);
    SKIP_WITHOUT_VIRTUAL_DISPLAY(*Display);
  }
  // lyraplot with a window; its standard input is a pipe that stays open
  // and silent, so the window is its only key source.
  void StartViewer() {
    Viewer = std::make_unique<ViewerOnDisplay>(*Display, std::vector<std::string>(Files, Files + 3),
                                               LYRA_SOURCE_DIR, ViewerInput::OpenPipe);
  }
  std::string X(const std::string& arguments) { return Display->Xdotool(arguments); }
  // Waits until the window shows exactly this screen; the time it took, or
  // a negative number when it never did within ten seconds.
  double WaitForScreen(const std::vector<uint8_t>& expected, int* lastMismatches, int* shots) {
    Clock::time_point start = Clock::now();
    *shots = 0;
    while (Clock::now() - start < std::chrono::seconds(10)) {
      ++*shots;
      *lastMismatches = Mismatches(Screen640(*Display, Window), expected);
      if (*lastMismatches == 0)
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

  std::unique_ptr<VirtualDisplay> Display;
  std::unique_ptr<ViewerOnDisplay> Viewer;  // ended before the display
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
  Window = Viewer->FindWindow();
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
  ASSERT_TRUE(Viewer->WaitForEnd(10000)) << "lyraplot did not end after F10";
  EXPECT_EQ(Viewer->ExitCode, 0) << Viewer->Err();
}

}  // namespace
