// PLACEHOLDER: PNG output is being written; this body only links.
#include "tool/PngWriter.h"

bool WritePalettePng(const char*, int, int, const uint8_t*, const uint32_t*, int,
                     std::string& error) {
  error = "PNG output is not available yet";
  return false;
}
