#include "hardcopy/DumpScreen.h"

#include "hardcopy/PrinterCommands.h"
#include "platform/DiskServices.h"
#include "platform/Graphics.h"
#include "platform/RuntimeError.h"

static ShortText ProgressMessage;  // "Creating file LYRAnnnn.PRT for offline printing . . ."

static void FormPrintFileName(int32_t number) {
  char digits[5] = {'0', '0', '0', '0', 0};
  for (int i = 3; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + number % 10);
    number /= 10;
  }
  PrintFileName.Assign("LYRA");
  PrintFileName.Append(digits);
  PrintFileName.Append(".PRT");
}

// The number after the count of existing print files is only a first guess:
// after a file was removed it can be taken, and an existing file is never
// replaced, so the numbers after it are tried in turn up to LYRA9999.PRT, and
// then the ones from LYRA0001.PRT, so that a gap left below is used.
static void CreatePrintFile() {
  int32_t first = CountMatchingEntries("LYRA????.PRT") + 1;
  if (first < 1 || first > LastPrintFileNumber) first = 1;
  for (int32_t tried = 0; tried < LastPrintFileNumber; ++tried) {
    FormPrintFileName((first - 1 + tried) % LastPrintFileNumber + 1);
    if (CreateByteFileExclusive(PrintFile, PrintFileName.CString()) == 0) return;
  }
  RuntimeError(AccessDenied, "no free print file name up to", "LYRA9999.PRT");
}

void OpenPrintJob(uint8_t leftMargin) {
  if (JobPrintMode != 0) CreatePrintFile();
  ResetPrinter();
  SetLeftMargin(leftMargin);
  SetLineSpacing();
}

// Pixel row k of a band drives needles 2k+1 and 2k+2: two bits of byte k/4.
static const uint8_t NeedleMask[4] = {0xC0, 0x30, 0x0C, 0x03};

// The byte of four pixel rows of a full band. Written out rather than looped:
// the reads are most of a dump's time, and this lets them run back to back.
static inline uint8_t NeedleByte(int x, int row, int16_t backColor) {
  return static_cast<uint8_t>((ReadPixel(x, row) != backColor ? 0xC0 : 0) |
                              (ReadPixel(x, row + 1) != backColor ? 0x30 : 0) |
                              (ReadPixel(x, row + 2) != backColor ? 0x0C : 0) |
                              (ReadPixel(x, row + 3) != backColor ? 0x03 : 0));
}

void DumpScreen(int16_t printerType, int16_t printMode, int16_t firstColumn, int16_t lastColumn,
                int16_t lastRow, int16_t backColor) {
  JobPrinterType = printerType;
  JobPrintMode = printMode;
  OpenPrintJob(4);
  const bool toFile = JobPrintMode != 0;
  if (toFile) {
    ProgressMessage.Assign("Creating file ");
    ProgressMessage.Append(PrintFileName.View());
    ProgressMessage.Append(" for offline printing . . .");
    SetTextLayout(CentreText, BottomText);
    SetTextDirection(HorizontalText);
  }
  const int lastBand = lastRow / 12;
  for (int band = 0; band <= lastBand; ++band) {
    if (toFile) {
      SetPenColor(band % 2 == 0 ? 4 : backColor);
      DrawTextAt(319, 24, ProgressMessage.View());
      // The window shows the message as it appears: on a slow disk the dump
      // takes a while, and the screen is otherwise shown at key waits only.
      if (band == 0) PresentScreen();
    }
    StartGraphicsLine(static_cast<uint16_t>(lastColumn - firstColumn + 1));
    const int firstRow = 12 * band;
    const int rowsInBand = lastRow - firstRow + 1 < 12 ? lastRow - firstRow + 1 : 12;
    for (int x = firstColumn; x <= lastColumn; ++x) {
      uint8_t column[3] = {0, 0, 0};  // top, middle, bottom
      if (rowsInBand == 12) {
        column[0] = NeedleByte(x, firstRow, backColor);
        column[1] = NeedleByte(x, firstRow + 4, backColor);
        column[2] = NeedleByte(x, firstRow + 8, backColor);
      } else {
        for (int k = 0; k < rowsInBand; ++k) {
          if (ReadPixel(x, firstRow + k) != backColor) column[k / 4] |= NeedleMask[k % 4];
        }
      }
      // Each pixel is two dots wide: the column goes out twice.
      SendPrinterBytes(6, column[0], column[1], column[2], column[0], column[1], column[2], 0, 0);
    }
    SendLineEnd();
  }
  SendLineEnd();
  ResetPrinter();
  if (toFile) {
    CloseByteFile(PrintFile);
    SetPenColor(backColor);
    DrawTextAt(319, 24, ProgressMessage.View());
    PresentScreen();  // and as it goes
  }
}
