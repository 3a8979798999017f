#pragma once
// Numbers as the screen shows them: rounded to the decimals asked for,
// right-aligned in a field of at least the width, a leading minus sign for a
// negative value, never cut.

#include <cstdint>

#include "platform/ShortText.h"

void AppendReal(ShortText& text, double value, int width, int decimals);
void AppendInteger(ShortText& text, int32_t value, int width);
