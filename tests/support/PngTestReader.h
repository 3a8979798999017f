#pragma once
// Reads a PNG back for the tests: its size, palette size and RGB pixels.

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct DecodedPng {
  int Width = 0;
  int Height = 0;
  int PaletteSize = 0;        // 0 for an image without a palette
  std::vector<uint32_t> Rgb;  // 0xRRGGBB, row by row
};

inline bool DecodePng(const std::string& path, DecodedPng& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  out.Width = static_cast<int>(image.width);
  out.Height = static_cast<int>(image.height);
  out.PaletteSize =
      (image.format & PNG_FORMAT_FLAG_COLORMAP) ? static_cast<int>(image.colormap_entries) : 0;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
  out.Rgb.resize(static_cast<size_t>(out.Width) * out.Height);
  for (size_t i = 0; i < out.Rgb.size(); ++i) {
    out.Rgb[i] =
        (uint32_t{bytes[3 * i]} << 16) | (uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
  }
  return true;
}
