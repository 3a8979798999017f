// PLACEHOLDER: the window is being written; these bodies only link.
#include "platform/sdl/Window.h"

#include <SDL.h>

bool OpenWindow() { return false; }
void CloseWindow() {}
bool WindowIsOpen() { return false; }
void PresentWindow(const uint8_t*, const uint32_t*) {}
void PollWindowKeys(void (*)(uint8_t), int) {}
void PlayBeepTone() {}
