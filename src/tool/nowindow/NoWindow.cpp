// lyratool's window front end: there is none. lyratool never opens a window
// (render runs the viewer headless), and linking this instead of the SDL
// front end spares every run the loading of SDL and the fifty libraries
// behind it, which costs more than drawing a whole screen.

#include "platform/sdl/Window.h"

bool OpenWindow() {
  return false;
}
void CloseWindow() {}
bool WindowIsOpen() {
  return false;
}
void PresentWindow(const uint8_t*, const uint32_t*) {}
void PollWindowKeys(void (*)(uint8_t), int) {}
void PlayBeepTone() {}
