#pragma once
// The first parallel printer port: the first printer device that exists of
// /dev/lp0 and /dev/usb/lp0. Its status byte means what the PC BIOS status
// byte means (bit 7 not busy, bit 4 selected, bit 5 out of paper, bit 3 I/O
// error); no device, or one that cannot be opened, reads as 0 (not ready).

#include <cstdint>

// Hands one byte to the printer. The result is not looked at by the program:
// a printer that fails during a job goes unnoticed, as on the old port.
void PrintPortByte(uint8_t byte);
uint8_t ReadPrinterStatus();

// Tests replace the device: nullptr puts the real port back.
using PrinterStatusSource = uint8_t (*)();
using PrinterByteSink = void (*)(uint8_t byte);
void SetPrinterStatusForTesting(PrinterStatusSource source);
void SetPrinterSinkForTesting(PrinterByteSink sink);
