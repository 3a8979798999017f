// PLACEHOLDER: the frame is being written; these bodies only link.
#include "display/DrawFrame.h"

void InitDisplay() {}
void DrawFrame() {}
void DrawLabel(int16_t, int16_t, int16_t, int16_t, int16_t, std::string_view) {}
Pen SlotPen(int16_t) { return {15, 0, 0xFFFF}; }
void UseSlotPen(int16_t) {}
