// lyratool prt2png: a print file as a picture of the printed page, or of the
// screen it was dumped from.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tool/Commands.h"
#include "tool/EscpReader.h"
#include "tool/PngWriter.h"

static const char Prt2PngUsage[] =
    "usage: lyratool prt2png [--screen] FILE.PRT OUT.png\n"
    "\n"
    "Writes the page that FILE.PRT prints as a PNG picture: black ink on white\n"
    "paper, one pixel a printer dot at the file's resolution (180 dpi for the\n"
    "viewer's hardcopies), 8 inches wide or as wide as the graphics reach, as\n"
    "long as the paper was fed.\n"
    "\n"
    "  --screen   fold a hardcopy back to the 640 x 480 screen it was made from\n"
    "             (two dots a pixel each way, left margin removed)\n"
    "  --help     this text\n"
    "\n"
    "Print files hold ESC @, ESC l, ESC 3, ESC * (8-dot modes 0-4 and 6,\n"
    "24-dot modes 32, 33, 38-40), CR and LF; anything else is an error.\n";

// A print file is small: a full-screen hardcopy is 150 kB.
static constexpr size_t MaxPrintFileSize = size_t{64} << 20;

static bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, std::string& error) {
  FILE* in = std::fopen(path, "rb");
  if (in == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  uint8_t buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + count);
    if (bytes.size() > MaxPrintFileSize) {
      std::fclose(in);
      error = "offset " + std::to_string(MaxPrintFileSize) + ": longer than 64 MiB, no print file";
      return false;
    }
  }
  bool failed = std::ferror(in) != 0;
  int readErrno = errno;
  std::fclose(in);
  if (failed) {
    error = std::strerror(readErrno);
    return false;
  }
  return true;
}

int Prt2PngCommand(int argc, char** argv) {
  bool screen = false;
  const char* paths[2] = {nullptr, nullptr};
  int pathCount = 0;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!optionsEnded && arg[0] == '-' && arg[1] != 0) {
      if (std::strcmp(arg, "--") == 0) {
        optionsEnded = true;
      } else if (std::strcmp(arg, "--screen") == 0) {
        screen = true;
      } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
        std::fputs(Prt2PngUsage, stdout);
        return 0;
      } else {
        std::fprintf(stderr, "prt2png: unknown option '%s'\n\n%s", arg, Prt2PngUsage);
        return 2;
      }
      continue;
    }
    if (pathCount == 2) {
      std::fprintf(stderr, "prt2png: too many arguments\n\n%s", Prt2PngUsage);
      return 2;
    }
    paths[pathCount++] = arg;
  }
  if (pathCount != 2) {
    std::fprintf(stderr, "prt2png: needs a print file and a PNG file\n\n%s", Prt2PngUsage);
    return 2;
  }
  const char* inPath = paths[0];
  const char* outPath = paths[1];

  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(inPath, bytes, error)) {
    std::fprintf(stderr, "prt2png: %s: %s\n", inPath, error.c_str());
    return 1;
  }
  PrintFileError bad;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  bool read = false;
  if (screen) {
    read = ReadDumpedScreen(bytes.data(), bytes.size(), pixels, bad);
    width = DumpScreenWidth;
    height = DumpScreenHeight;
  } else {
    PrintedPage page;
    read = ReadPrintedPage(bytes.data(), bytes.size(), page, bad);
    width = page.Width;
    height = page.Height;
    pixels.swap(page.Dots);
  }
  if (!read) {
    std::fprintf(stderr, "prt2png: %s: offset %zu: %s\n", inPath, bad.Offset, bad.Message.c_str());
    return 1;
  }
  static const uint32_t inkOnPaper[2] = {0xFFFFFF, 0x000000};
  if (!WritePalettePng(outPath, width, height, pixels.data(), inkOnPaper, 2, error)) {
    std::fprintf(stderr, "prt2png: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
