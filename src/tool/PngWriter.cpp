#include "tool/PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

// Packs one row of indices, one a byte, into bitDepth bits each, the first
// pixel in the high bits as PNG wants them.
void PackRow(const uint8_t* indices, int width, int bitDepth, uint8_t* packed) {
  if (bitDepth == 8) {
    std::memcpy(packed, indices, static_cast<size_t>(width));
    return;
  }
  if (bitDepth == 4) {
    int pairs = width / 2;
    for (int i = 0; i < pairs; ++i)
      packed[i] = static_cast<uint8_t>(indices[2 * i] << 4 | indices[2 * i + 1]);
    if (width % 2 != 0) packed[pairs] = static_cast<uint8_t>(indices[width - 1] << 4);
    return;
  }
  const int perByte = 8 / bitDepth;
  const size_t bytes = static_cast<size_t>((width + perByte - 1) / perByte);
  std::memset(packed, 0, bytes);
  for (int x = 0; x < width; ++x) {
    int shift = 8 - bitDepth * (x % perByte + 1);
    packed[x / perByte] = static_cast<uint8_t>(packed[x / perByte] | indices[x] << shift);
  }
}

// Everything that libpng may jump out of lives here, free of destructors
// but for the output, which the caller owns.
bool EncodePng(std::string* out, int width, int height, const uint8_t* indices,
               const uint32_t* paletteRgb, int paletteSize, uint8_t* row, PngFailure& failure) {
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
  png_set_write_fn(png, out, AppendToString, NoFlush);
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
  for (int y = 0; y < height; ++y) {
    PackRow(indices + static_cast<size_t>(y) * static_cast<size_t>(width), width, bitDepth, row);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePalettePng(int width, int height, const uint8_t* indices, const uint32_t* paletteRgb,
                      int paletteSize, std::string& png, std::string& error) {
  png.clear();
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
  std::vector<uint8_t> row(static_cast<size_t>(width));
  PngFailure failure{};
  if (!EncodePng(&png, width, height, indices, paletteRgb, paletteSize, row.data(), failure)) {
    png.clear();
    error = failure.Message;
    return false;
  }
  return true;
}
