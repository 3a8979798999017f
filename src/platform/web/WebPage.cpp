// The web page front end: the canvas shows the framebuffer, the page's
// keyboard delivers the keys, Web Audio beeps. The page itself
// (web/site/viewer.js) does the browser's side of every call below.
//
// A key wait hands control back to the browser: the wait is an asynchronous
// call, and Asyncify unwinds the program's stack into memory and rewinds it
// when a key or the time-out comes, so the program's loops stay as they are.

#include <emscripten.h>

#include <cstdint>

#include "platform/Window.h"

namespace {

bool PageOpen = true;  // the canvas is there from the start, console waits included

// Waits up to timeoutMs for keys (at once when some are queued) and copies
// at most room PC key bytes to out; returns how many.
EM_ASYNC_JS(int, WaitForPageKeys, (uint8_t * out, int room, int timeoutMs), {
  const bytes = await Module.page.waitForKeys(timeoutMs);
  const count = Math.min(bytes.length, room);
  for (let i = 0; i < count; i++) HEAPU8[out + i] = bytes[i];
  Module.page.keep(bytes.slice(count));
  return count;
});

EM_JS(void, ShowOnPage, (const uint8_t* pixels, const uint32_t* paletteRgb), {
  Module.page.present(HEAPU8.subarray(pixels, pixels + 640 * 480),
                      HEAPU32.subarray(paletteRgb >> 2, (paletteRgb >> 2) + 16));
});

EM_JS(void, CloseOnPage, (), { Module.page.closeScreen(); });

EM_JS(void, BeepOnPage, (), { Module.page.beep(); });

}  // namespace

bool OpenWindow() {
  PageOpen = true;
  return true;
}

bool WindowCanOpen() {
  return true;
}

void CloseWindow() {
  if (PageOpen) CloseOnPage();
  PageOpen = false;
}

bool WindowIsOpen() {
  return PageOpen;
}

void PresentWindow(const uint8_t* pixels, const uint32_t* paletteRgb) {
  ShowOnPage(pixels, paletteRgb);
}

void PollWindowKeys(void (*deliver)(uint8_t byte), int timeoutMs) {
  uint8_t bytes[64];
  int count = WaitForPageKeys(bytes, sizeof bytes, timeoutMs < 0 ? 0 : timeoutMs);
  for (int i = 0; i < count; ++i) deliver(bytes[i]);
}

void PlayBeepTone() {
  BeepOnPage();
}
