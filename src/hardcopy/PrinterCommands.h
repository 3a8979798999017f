#pragma once
// The printer command layer: the few ESC/P commands a screen dump needs, and
// the route of the bytes to the printer port or into the print file.

#include <cstdint>

#include "platform/ByteFile.h"
#include "platform/PrinterPort.h"
#include "platform/ShortText.h"

// The hardcopy subsystem's own state; the commands route by these copies
// only, never by ProgramState.
extern int16_t JobPrinterType;   // printer type of the current or last dump; always 1
extern int16_t JobPrintMode;     // destination of the current or last dump: 0 printer, 1 file
extern ByteFile PrintFile;       // open only from OpenPrintJob to the end of DumpScreen
extern ShortText PrintFileName;  // LYRAnnnn.PRT of the current or last dump

// Sends b1 to b<count> (count 0 to 8) to the printer or the print file.
// Inline: a screen dump calls it once for every one of its 25600 columns.
inline void SendPrinterBytes(uint8_t count, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4,
                             uint8_t b5, uint8_t b6, uint8_t b7, uint8_t b8) {
  const uint8_t bytes[8] = {b1, b2, b3, b4, b5, b6, b7, b8};
  if (count > 8) count = 8;
  if (JobPrintMode == 0) {
    for (uint8_t i = 0; i < count; ++i) PrintPortByte(bytes[i]);
  } else {
    WriteBytes(PrintFile, bytes, count);
  }
}

void ResetPrinter();                 // ESC @
void SetLeftMargin(uint8_t column);  // ESC l n
void SetLineSpacing();               // ESC 3 24: one 24-dot line
void SendLineEnd();                  // CR LF
// ESC * 39 nL nH: 24-dot graphics at 180 dpi for columnCount screen columns,
// each sent as two dot columns.
void StartGraphicsLine(uint16_t columnCount);

// Not busy and selected; does not depend on the print mode.
bool PrinterReady();
