#pragma once
// The key buffer behind KeyWaiting and GetKey, fed by the window, a raw
// terminal or piped standard input. Keys are in the PC buffer's encoding: an
// ordinary key is its character, an extended key a 0 followed by its scan code.

#include <cstdint>
#include <string_view>

// The key waits of the program are KeyWaiting and GetKey in Platform.h, which
// first show the screen and flush the console; these are the buffer's side.

// What the end of standard input means when no window is open: an F10 that
// stays waiting for ever (no key source is left), or only the end of that
// source, while a window is going to open and take the keys.
enum class InputEnd { EndlessF10, SourceOnly };

// Looks for keys a short while; true when a key is waiting (also while the
// scan code of an extended key is still to be fetched). Takes nothing.
bool KeyInBuffer(InputEnd end = InputEnd::EndlessF10);
// True while a key is waiting or one can still come: from standard input,
// a key script or an open window.
bool KeySourceLeft();
// Waits for a key and takes it.
uint8_t TakeKey();

// Replaces every key source by this byte stream in the PC encoding; when it
// runs out, an F10 stays waiting for ever. For tests and lyratool render.
void SetKeyScript(std::string_view bytes);

// Makes standard input a key source (the keyboard's side of InitPlatform):
// decoded as a terminal when it is one, else taken as bytes in the PC
// encoding. Does nothing while a key script is set.
void AttachStdinKeys();
// Forgets the key script and every key source and key held (tests that run
// several sessions in one process).
void ResetKeySources();
