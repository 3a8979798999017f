// The viewer on a desktop as users meet it: a window resized by hand, a
// window destroyed by another program, and a beep on a machine without a
// sound card. The real lyraplot on a virtual X server of its own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Graphics.h"
#include "support/Scratch.h"
#include "support/SpectrumFixture.h"
#include "support/VirtualDisplay.h"

namespace {

const std::string F7 = std::string("\0A", 2);
const std::string F10 = std::string("\0D", 2);

std::string Spectrum() {
  return FixtureFile({"20\t71.5\t-12.5", "200\t80\t10", "2000\t75\t30"});
}

// How the window shows the framebuffer: the first mismatch, or "".
std::string PictureDiffers(const WindowPicture& shot, const std::vector<uint8_t>& frame, int scale,
                           int left, int top) {
  for (int y = 0; y < shot.Height; ++y)
    for (int x = 0; x < shot.Width; ++x) {
      const int column = x - left, row = y - top;
      const bool inside = column >= 0 && row >= 0 && column < 640 * scale && row < 480 * scale;
      const uint32_t wanted =
          inside ? PaletteRgb[frame[(row / scale) * 640 + column / scale] & 15] : 0;
      if (shot.At(x, y) != wanted)
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + (inside ? "" : " (border)");
    }
  return "";
}

TEST(Desktop, AResizedWindowKeepsAWholeScaleWithABorder) {
  VirtualDisplay display;
  SKIP_WITHOUT_VIRTUAL_DISPLAY(display);
  ScratchDirectory folder("lyra-desktop");
  folder.Write("A.OCT", Spectrum());
  const std::vector<uint8_t> frame = HeadlessScreen({"A.OCT"}, folder.Path, "");
  ASSERT_EQ(frame.size(), 640u * 480u);
  ViewerOnDisplay viewer(display, {"A.OCT"}, folder.Path, ViewerInput::OpenPipe);
  const std::string window = viewer.FindWindow();
  ASSERT_FALSE(window.empty()) << viewer.Err();
  const struct {
    int Width, Height, Scale;
  } sizes[] = {{1000, 700, 1}, {1400, 1000, 2}, {1280, 960, 2}, {700, 1000, 1}, {600, 400, 1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.Width) + " x " + std::to_string(size.Height));
    display.Xdotool("windowsize --sync " + window + " " + std::to_string(size.Width) + " " +
                    std::to_string(size.Height));
    const int left = (size.Width - 640 * size.Scale) / 2,
              top = (size.Height - 480 * size.Scale) / 2;
    std::string differs = "no screenshot";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!differs.empty() && std::chrono::steady_clock::now() < deadline) {
      const WindowPicture shot = Screenshot(display, window);
      if (shot.Width != size.Width || shot.Height != size.Height) {
        differs = "window is " + std::to_string(shot.Width) + " x " + std::to_string(shot.Height);
      } else {
        differs = PictureDiffers(shot, frame, size.Scale, left, top);
      }
      if (!differs.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(differs, "");
  }
}

// What another program can do to the window: destroy it as a client of the
// same display (what xkill-like tools do), or kill its client, which cuts
// the viewer's connection to the display.
void DestroyWindow(const VirtualDisplay& display, const std::string& window) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(x11, nullptr);
  auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto destroy = reinterpret_cast<int (*)(void*, unsigned long)>(dlsym(x11, "XDestroyWindow"));
  auto sync = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
  auto close = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
  ASSERT_TRUE(open && destroy && sync && close);
  void* connection = open(display.Name.c_str());
  ASSERT_NE(connection, nullptr);
  destroy(connection, std::stoul(window));
  sync(connection, 0);
  close(connection);
  dlclose(x11);
}

TEST(Desktop, AWindowDestroyedByAnotherProgramEndsTheViewerAsF10) {
  for (const bool killClient : {false, true}) {
    SCOPED_TRACE(killClient ? "its client killed" : "the window destroyed");
    VirtualDisplay display;
    SKIP_WITHOUT_VIRTUAL_DISPLAY(display);
    ScratchDirectory folder("lyra-desktop");
    folder.Write("A.OCT", Spectrum());
    ViewerOnDisplay viewer(display, {"A.OCT"}, folder.Path, ViewerInput::OpenPipe);
    const std::string window = viewer.FindWindow();
    ASSERT_FALSE(window.empty()) << viewer.Err();
    if (killClient)
      display.Xdotool("windowkill " + window);
    else
      DestroyWindow(display, window);
    ASSERT_TRUE(viewer.WaitForEnd(10000)) << "still running without its window";
    EXPECT_EQ(viewer.ExitCode, 0);
    EXPECT_EQ(viewer.Err(), "");
  }
}

// Here no sound card is at hand (no /dev/snd in the build containers); on a
// machine with one, the beep sounds and standard error stays as empty.
TEST(Desktop, ABeepInTheWindowWritesNothingOnStandardError) {
  VirtualDisplay display;
  SKIP_WITHOUT_VIRTUAL_DISPLAY(display);
  ScratchDirectory folder("lyra-desktop");
  folder.Write("A.OCT", Spectrum());
  ViewerOnDisplay viewer(display, {"A.OCT"}, folder.Path, ViewerInput::OpenPipe);
  const std::string window = viewer.FindWindow();
  ASSERT_FALSE(window.empty()) << viewer.Err();
  // F7 with no curve shown beeps; twice, as the sound is opened at the first.
  display.Xdotool("windowfocus --sync " + window + " key --delay 100 F7 F7 F10");
  ASSERT_TRUE(viewer.WaitForEnd(10000));
  EXPECT_EQ(viewer.ExitCode, 0);
  EXPECT_EQ(viewer.Out(), "\a\a");
  EXPECT_EQ(viewer.Err(), "");
}

}  // namespace
