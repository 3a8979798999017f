#pragma once
// The red message over the graphics screen when a hardcopy cannot be made.

#include <cstdint>

enum : uint8_t { PrinterNotReady = 1, NotEnoughDiskSpace = 2 };  // PrintErrorKind

// Beeps, shows the message of the kind at (319, 24) just above the plot box,
// waits until a key is waiting (without taking it), beeps and erases it.
void ShowPrintError(uint8_t kind);
