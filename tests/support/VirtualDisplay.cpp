#include "support/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "driver/Startup.h"
#include "platform/Console.h"
#include "platform/Graphics.h"
#include "platform/Keyboard.h"
#include "support/Scratch.h"

namespace {

bool Have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, count);
    pclose(pipe);
  }
  return text;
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

void Discard(const char*, size_t) {}

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height) {
  for (const char* program : {"Xvfb", "xdotool", "xwd"})
    if (!Have(program)) {
      Why = std::string(program) + " is not installed";
      return;
    }
  // Xvfb picks a free display itself and writes its number to the pipe once
  // it accepts clients, so parallel tests never collide.
  int number[2];
  if (pipe(number) != 0) {
    Why = "no pipe";
    return;
  }
  Server = fork();
  if (Server == 0) {
    close(number[0]);
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    const std::string fd = std::to_string(number[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(number[1]);
  std::string digits;
  pollfd ready = {number[0], POLLIN, 0};
  char c;
  while (poll(&ready, 1, 10000) == 1 && read(number[0], &c, 1) == 1 && c != '\n') digits += c;
  close(number[0]);
  if (digits.empty())
    Why = "Xvfb did not start";
  else
    Name = ":" + digits;
}

VirtualDisplay::~VirtualDisplay() {
  if (Server <= 0) return;
  kill(Server, SIGTERM);
  waitpid(Server, nullptr, 0);
}

std::string VirtualDisplay::Xdotool(const std::string& arguments) const {
  return Output("DISPLAY=" + Name + " timeout 10 xdotool " + arguments + " 2>/dev/null");
}

WindowPicture Screenshot(const VirtualDisplay& display, const std::string& window) {
  WindowPicture picture;
  const std::string dump =
      Output("DISPLAY=" + display.Name + " timeout 10 xwd -silent -id " + window + " 2>/dev/null");
  if (dump.size() < 100) return picture;
  const uint32_t headerSize = BigEndian(dump, 0), format = BigEndian(dump, 8);
  const uint32_t width = BigEndian(dump, 16), height = BigEndian(dump, 20);
  const uint32_t byteOrder = BigEndian(dump, 28), bitsPerPixel = BigEndian(dump, 44);
  const uint32_t bytesPerLine = BigEndian(dump, 48);
  const uint32_t masks[3] = {BigEndian(dump, 56), BigEndian(dump, 60), BigEndian(dump, 64)};
  const size_t data = headerSize + size_t{BigEndian(dump, 76)} * 12;
  if (format != 2 || bitsPerPixel != 32) return picture;
  if (dump.size() < data + size_t{height} * bytesPerLine) return picture;
  picture.Width = static_cast<int>(width);
  picture.Height = static_cast<int>(height);
  picture.Rgb.resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = data + size_t{y} * bytesPerLine + size_t{x} * 4;
      uint32_t value = 0;
      for (int i = 0; i < 4; ++i)
        value = value << 8 | static_cast<uint8_t>(dump[at + (byteOrder == 0 ? 3 - i : i)]);
      uint32_t rgb = 0;
      for (uint32_t mask : masks) rgb = rgb << 8 | (((value & mask) >> Shift(mask)) & 0xFF);
      picture.Rgb[size_t{y} * width + x] = rgb;
    }
  }
  return picture;
}

ViewerOnDisplay::ViewerOnDisplay(const VirtualDisplay& display,
                                 const std::vector<std::string>& parameters,
                                 const std::string& folder, ViewerInput input)
    : Display(display) {
  OutPath = folder + "/.viewer-out";
  ErrPath = folder + "/.viewer-err";
  int keys[2] = {-1, -1};
  if (input == ViewerInput::OpenPipe && pipe(keys) != 0) return;
  Pid = fork();
  if (Pid == 0) {
    if (input == ViewerInput::OpenPipe) {
      close(keys[1]);
      dup2(keys[0], STDIN_FILENO);
    } else {
      dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
    }
    dup2(open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
    dup2(open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    setenv("DISPLAY", display.Name.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    // In the sanitizer build: the system's D-Bus library, which SDL loads
    // for the window, keeps a buffer to the end; that is not ours to find.
    const char* asan = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> argv = {const_cast<char*>("lyraplot")};
    for (const std::string& p : parameters) argv.push_back(const_cast<char*>(p.c_str()));
    argv.push_back(nullptr);
    execv(LYRAPLOT_BIN, argv.data());
    _exit(127);
  }
  if (input == ViewerInput::OpenPipe) {
    close(keys[0]);
    Input = keys[1];
  }
}

ViewerOnDisplay::~ViewerOnDisplay() {
  if (Input >= 0) close(Input);
  if (Pid > 0) {
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
}

std::string ViewerOnDisplay::FindWindow() {
  const std::string found = Display.Xdotool("search --sync --name '^LYRAPLOT$'");
  return found.substr(0, found.find('\n'));
}

bool ViewerOnDisplay::WaitForEnd(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Pid > 0) {
    int status = 0;
    if (waitpid(Pid, &status, WNOHANG) == Pid) {
      Pid = -1;
      ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string ViewerOnDisplay::Out() const {
  return ReadFileText(OutPath);
}

std::string ViewerOnDisplay::Err() const {
  return ReadFileText(ErrPath);
}

std::vector<uint8_t> HeadlessScreen(const std::vector<std::string>& parameters,
                                    const std::string& folder, const std::string& keys) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    if (chdir(folder.c_str()) != 0) _exit(1);
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
    ForceHeadless(true);
    SetConsoleSink(Discard);
    SetKeyScript(keys);  // then F10
    std::vector<char*> argv = {const_cast<char*>("lyraplot")};
    for (const std::string& p : parameters) argv.push_back(const_cast<char*>(p.c_str()));
    argv.push_back(nullptr);
    RunViewer(static_cast<int>(argv.size() - 1), argv.data());
    const uint8_t* pixels = FramebufferPixels();
    size_t left = ScreenWidth * ScreenHeight;
    while (left > 0) {
      const ssize_t written = write(channel[1], pixels, left);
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
