#include "support/VirtualDisplay.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "support/RunLyraplot.h"

bool ReadXwd(const std::string& data, Screenshot* shot, std::string* why) {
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

VirtualDisplay::~VirtualDisplay() {
  if (Server) Server->Stop();
}

bool VirtualDisplay::Start(const std::string& screen) {
  // The server writes the display number it chose to standard output once
  // it accepts clients.
  ChildSetup setup;
  setup.Args = {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  setup.ErrorFile = "/dev/null";
  setup.TimeoutSeconds = 3600;  // ended by Stop, not by the time bound
  Server = std::make_unique<RunningChild>(setup);
  if (Server->Pid <= 0) return false;
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready = {Server->Out, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[64];
    const ssize_t count = read(Server->Out, buffer, sizeof buffer);
    if (count == 0) break;  // the server ended
    if (count > 0) number.append(buffer, static_cast<size_t>(count));
  }
  if (number.find('\n') == std::string::npos || number.front() == '\n') return false;
  Name = ":" + number.substr(0, number.find('\n'));
  return true;
}

std::string VirtualDisplay::Run(const std::string& command) const {
  ShellResult run = RunShell("DISPLAY=" + Name + " timeout 10 " + command + " 2>/dev/null");
  return run.Status == 0 ? run.Out : std::string();
}

bool VirtualDisplay::Shoot(const std::string& window, Screenshot* shot, std::string* why) const {
  return ReadXwd(Run("xwd -silent -id " + window), shot, why);
}

bool HavePrograms(const std::vector<std::string>& names, std::string* missing) {
  for (const std::string& name : names) {
    if (FindProgram(name).empty()) {
      *missing = name;
      return false;
    }
  }
  return true;
}
