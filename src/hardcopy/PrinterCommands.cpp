#include "hardcopy/PrinterCommands.h"

#include "platform/PrinterPort.h"

int16_t JobPrinterType = 0;
int16_t JobPrintMode = 0;
ByteFile PrintFile;
ShortText PrintFileName;

void ResetPrinter() {
  if (JobPrinterType == 1) SendPrinterBytes(2, 27, 64, 0, 0, 0, 0, 0, 0);
}

void SetLeftMargin(uint8_t column) {
  if (JobPrinterType == 1) SendPrinterBytes(3, 27, 108, column, 0, 0, 0, 0, 0);
}

void SetLineSpacing() {
  SendPrinterBytes(3, 27, 51, 24, 0, 0, 0, 0, 0);
}

void SendLineEnd() {
  SendPrinterBytes(2, 13, 10, 0, 0, 0, 0, 0, 0);
}

// Every screen column goes out as two dot columns, so the dot count the
// command announces is twice the column count.
void StartGraphicsLine(uint16_t columnCount) {
  const uint16_t dotColumns = static_cast<uint16_t>(2 * columnCount);
  if (JobPrinterType == 1) {
    SendPrinterBytes(5, 27, 42, 39, static_cast<uint8_t>(dotColumns & 0xFF),
                     static_cast<uint8_t>(dotColumns >> 8), 0, 0, 0);
  }
}

bool PrinterReady() {
  return (ReadPrinterStatus() & 0x90) == 0x90;
}
