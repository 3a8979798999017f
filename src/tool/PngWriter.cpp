#include "tool/PngWriter.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct PngFailure {
  char Message[256];
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->Message, sizeof failure->Message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Everything that libpng may jump out of lives here, free of destructors.
bool EncodePng(FILE* out, int width, int height, const uint8_t* indices, const uint32_t* paletteRgb,
               int paletteSize, PngFailure& failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(failure.Message, sizeof failure.Message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out);
  int bitDepth = paletteSize <= 2 ? 1 : paletteSize <= 4 ? 2 : paletteSize <= 16 ? 4 : 8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               bitDepth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (int i = 0; i < paletteSize; ++i) {
    palette[i].red = static_cast<png_byte>(paletteRgb[i] >> 16);
    palette[i].green = static_cast<png_byte>(paletteRgb[i] >> 8);
    palette[i].blue = static_cast<png_byte>(paletteRgb[i]);
  }
  png_set_PLTE(png, info, palette, paletteSize);
  // Screens and pages are large flat areas of few colours: the fastest
  // compression level without row filters packs them nearly as well, and
  // compressing was most of the time lyratool render takes.
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  // One byte an index in, packed to the bit depth by libpng.
  if (bitDepth < 8) png_set_packing(png);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, indices + static_cast<size_t>(y) * static_cast<size_t>(width));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePalettePng(const char* path, int width, int height, const uint8_t* indices,
                     const uint32_t* paletteRgb, int paletteSize, std::string& error) {
  if (width <= 0 || height <= 0 || width > 1000000 || height > 1000000) {
    error = "image size " + std::to_string(width) + " x " + std::to_string(height) +
            " cannot be written";
    return false;
  }
  if (paletteSize < 1 || paletteSize > 256) {
    error = "a palette of " + std::to_string(paletteSize) + " colours cannot be written";
    return false;
  }
  for (size_t i = 0, n = static_cast<size_t>(width) * static_cast<size_t>(height); i < n; ++i) {
    if (indices[i] >= paletteSize) {
      error = "pixel index " + std::to_string(indices[i]) + " is outside the palette";
      return false;
    }
  }
  // The rename below replaces whatever has the name: a device, a pipe or a
  // directory must never be, and a symbolic link is written through.
  std::string target = path;
  struct stat info;
  if (lstat(path, &info) == 0) {
    if (S_ISLNK(info.st_mode)) {
      char* resolved = realpath(path, nullptr);
      if (resolved == nullptr || stat(resolved, &info) != 0) {
        std::free(resolved);
        error = std::string(path) + ": a symbolic link to nothing";
        return false;
      }
      target = resolved;
      std::free(resolved);
    }
    if (!S_ISREG(info.st_mode)) {
      error = std::string(path) + ": not a regular file";
      return false;
    }
  }
  // The picture is written beside its final name and renamed when complete,
  // so a reader never sees half a file and a failure leaves nothing behind.
  std::string temporary = target + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = std::string(path) + ": " + std::strerror(errno);
    return false;
  }
  FILE* out = fdopen(fd, "wb");
  if (out == nullptr) {
    error = std::string(path) + ": " + std::strerror(errno);
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  PngFailure failure{};
  bool encoded = EncodePng(out, width, height, indices, paletteRgb, paletteSize, failure);
  int writeErrno = ferror(out) ? errno : 0;
  bool flushed = std::fflush(out) == 0;
  if (!flushed && writeErrno == 0) writeErrno = errno;
  bool closed = std::fclose(out) == 0;
  if (!closed && writeErrno == 0) writeErrno = errno;
  if (!encoded || !flushed || !closed) {
    unlink(temporary.c_str());
    if (writeErrno != 0) {
      error = std::string(path) + ": " + std::strerror(writeErrno);
    } else {
      error = std::string(path) + ": " + failure.Message;
    }
    return false;
  }
  // mkstemp makes the file private; a picture is as readable as any other
  // file the user makes.
  mode_t mask = umask(0);
  umask(mask);
  chmod(temporary.c_str(), 0666 & ~mask);
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    error = std::string(path) + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}
