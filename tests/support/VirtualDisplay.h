#pragma once
// The window tests' desktop: a virtual X server (Xvfb) of its own for each
// test, the real lyraplot started on it, screenshots of its window, and the
// framebuffer that a run without a window shows for the same keys.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Skips the test (GTEST_SKIP) unless Xvfb, xdotool and xwd are installed;
// use as SKIP_WITHOUT_VIRTUAL_DISPLAY(display) after constructing one.
#define SKIP_WITHOUT_VIRTUAL_DISPLAY(display) \
  if (!(display).Why.empty()) GTEST_SKIP() << (display).Why

struct VirtualDisplay {
  explicit VirtualDisplay(int width = 1600, int height = 1200);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  // Runs xdotool on this display (at most ten seconds); its standard output.
  std::string Xdotool(const std::string& arguments) const;
  std::string Name;  // ":N", empty when the server did not start
  std::string Why;   // why there is no display, empty when there is one
  pid_t Server = -1;
};

// The window's picture as 0xRRGGBB, row by row; empty when xwd failed.
struct WindowPicture {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Rgb;
  uint32_t At(int x, int y) const { return Rgb[static_cast<size_t>(y) * Width + x]; }
};
WindowPicture Screenshot(const VirtualDisplay& display, const std::string& window);

enum class ViewerInput {
  OpenPipe,  // a pipe that stays open and silent: the window is the only key source
  AtItsEnd,  // /dev/null, as a desktop launcher or a background job gives it
};

// lyraplot on the display, in folder, with standard output and standard
// error kept for the test. Killed at the end if it is still running.
struct ViewerOnDisplay {
  ViewerOnDisplay(const VirtualDisplay& display, const std::vector<std::string>& parameters,
                  const std::string& folder, ViewerInput input);
  ~ViewerOnDisplay();
  ViewerOnDisplay(const ViewerOnDisplay&) = delete;
  ViewerOnDisplay& operator=(const ViewerOnDisplay&) = delete;
  // The id of the window titled LYRAPLOT; empty when none appeared in ten seconds.
  std::string FindWindow();
  // True when the viewer ended within timeoutMs; ExitCode is then set (-1
  // after a signal).
  bool WaitForEnd(int timeoutMs);
  std::string Out() const;
  std::string Err() const;
  const VirtualDisplay& Display;
  pid_t Pid = -1;
  int Input = -1;  // the open pipe's writing end, for OpenPipe
  int ExitCode = -1;
  std::string OutPath, ErrPath;
};

// The 640 x 480 framebuffer of a run without a window on the same command
// line in the same folder after these keys (PC encoding), as the window
// should show it.
std::vector<uint8_t> HeadlessScreen(const std::vector<std::string>& parameters,
                                    const std::string& folder, const std::string& keys);
