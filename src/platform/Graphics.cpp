// PLACEHOLDER: the graphics device is being written; these bodies only link.
#include "platform/Graphics.h"

const uint32_t PaletteRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
static uint8_t Pixels[ScreenHeight * ScreenWidth];

bool OpenGraphics() {
  return true;
}
void CloseGraphics() {}
int16_t ScreenMaxX() {
  return ScreenWidth - 1;
}
int16_t ScreenMaxY() {
  return ScreenHeight - 1;
}
void SetBackground(int16_t) {}
void ClearScreen() {}
void SetPenColor(int16_t) {}
void SetPenStyle(int16_t, uint16_t, int16_t) {}
void DrawLine(int, int, int, int) {}
void DrawRectangle(int, int, int, int) {}
void SetClipWindow(int, int, int, int, bool) {}
void SetTextLayout(int16_t, int16_t) {}
void SetTextDirection(int16_t) {}
void DrawTextAt(int, int, std::string_view) {}
int16_t ReadPixel(int, int) {
  return 0;
}
const uint8_t* FramebufferPixels() {
  return Pixels;
}
void ForceHeadless(bool) {}
void PresentScreen() {}
