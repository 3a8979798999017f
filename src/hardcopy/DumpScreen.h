#pragma once
// The screen dump: the graphics screen as 24-needle graphics, two printer
// dots a pixel each way, to the printer or into a new print file LYRAnnnn.PRT
// in the current directory.

#include <cstdint>

// In file mode creates the next free print file; then resets the printer and
// sets the left margin (in character columns) and the line spacing.
void OpenPrintJob(uint8_t leftMargin);
// Pixels that differ from backColor print; rows below lastRow never do.
void DumpScreen(int16_t printerType, int16_t printMode, int16_t firstColumn, int16_t lastColumn,
                int16_t lastRow, int16_t backColor);

// The last number of an 8.3 print file name: after it the search for a free
// name goes on from 1 rather than write a five-digit name.
constexpr int16_t LastPrintFileNumber = 9999;
