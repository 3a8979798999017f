#pragma once
// PNG output for lyratool: an image of palette indices, one byte a pixel.

#include <cstdint>
#include <string>

// Writes width x height indices (row by row) with the given palette
// (0xRRGGBB entries). The file appears only when it is complete: on any
// failure nothing is left at path, and error says what went wrong.
bool WritePalettePng(const char* path, int width, int height, const uint8_t* indices,
                     const uint32_t* paletteRgb, int paletteSize, std::string& error);
