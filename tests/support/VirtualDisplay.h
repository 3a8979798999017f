#pragma once
// A virtual X server (Xvfb) for the window tests, started on a display
// number of its own choosing so that parallel tests never collide, and the
// one reader of the screenshots that xwd takes of a window.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

// An xwd screenshot (X Window Dump) as colours 0xRRGGBB, row by row.
struct Screenshot {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Rgb;
  uint32_t At(int x, int y) const { return Rgb[static_cast<size_t>(y) * Width + x]; }
};

// Reads a 32-bit TrueColor dump; false, and why, for anything else.
bool ReadXwd(const std::string& data, Screenshot* shot, std::string* why);

class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  ~VirtualDisplay();  // ends the server
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // Starts Xvfb with one screen of this size ("640x480x24"); false when it
  // did not come up within ten seconds.
  bool Start(const std::string& screen);
  // Standard output of a short command run on this display (at most ten
  // seconds), or empty when it failed.
  std::string Run(const std::string& command) const;
  // A screenshot of the window with this X id.
  bool Shoot(const std::string& window, Screenshot* shot, std::string* why) const;

  std::string Name;  // ":N", the value of DISPLAY
 private:
  std::unique_ptr<RunningChild> Server;
};

// True when every one of these programs is on PATH; otherwise missing names
// the first that is not.
bool HavePrograms(const std::vector<std::string>& names, std::string* missing);
