#pragma once
// The one global record of the viewer. Every subsystem reads and writes its
// fields directly: State.FileCount, State.Slots[n].Shown. Slots are numbered
// 1 to 6; Slots[0] exists only so that the numbers index the array as they
// stand, and is never used.

#include <cstdint>

#include "platform/ShortText.h"
#include "platform/TextFile.h"

constexpr int16_t SlotCount = 6;        // slots 1 to 6
constexpr int16_t PointCapacity = 278;  // points 0 to 277 of a slot
constexpr int16_t HeaderLines = 11;     // lines in front of the first data line

enum : int16_t { NoKind = 0, AutopowerKind = 1, ImpedanceKind = 2 };

struct SpectrumSlot {
  double Level[PointCapacity];      // column 2: level in dB, or impedance in ohms
  double Phase[PointCapacity];      // column 3: phase in degrees
  double Frequency[PointCapacity];  // column 1: band frequency in Hz
  int16_t LineCount;                // lines read by the last load, the 11 header lines included
  ShortText FileName;               // the parameter that named the file, a-z turned into A-Z
  ShortText Title;                  // header line 2 from its seventh character
  bool Rejected;                    // refused at start-up, and the console said so
  bool Shown;                       // the curve is switched on
  bool Loaded;                      // the data lines are in Level, Phase and Frequency
  bool IsAutopower;                 // result type "Autopower Spectrum [dB]"
  bool IsImpedance;                 // result type "Impedance Spectrum [Ohm]"
  const char* OpenPath;             // the parameter as typed: file systems here are
                                    // case-sensitive, so the file is opened by this
};

struct ProgramState {
  TextFile SpectrumFile;  // open from a header check until start-up closes it, and during a load
  ShortText ScratchText;  // general scratch text; nothing relies on it between operations
  int16_t CurrentSlot;    // slot being filled at start-up; later the slot last loaded for range or
                          // analysis
  int16_t FileCount;      // accepted files, 0 to 6, in slots 1 to FileCount
  int16_t RangeValue;     // top of the level scale: x 10 dB, or x 5 ohms
  int16_t MaxX;           // largest x of the screen (639)
  int16_t MaxY;           // largest y of the screen (479)
  int16_t PlotLeft;       // plot box: MaxX div 12 (53)
  int16_t PlotTop;        // 30
  int16_t PlotWidth;      // MaxX * 7 / 8 (559)
  int16_t PlotHeight;     // MaxY - 156 (323)
  int16_t OptionCount;    // command-line parameters that begin with '-'
  int16_t PrinterType;    // printer model for hardcopies; only 1 exists
  int16_t PrintMode;      // hardcopy to 0 the printer port, 1 a print file
  int16_t ValCode;        // last number conversion: 0, or the position of the first bad character
  int16_t KeySlot;        // slot of the last F1-F6 or Shift-F1-F6
  int16_t SkippedCount;   // file parameters refused so far at start-up
  double PeakValue;       // running maximum of one slot's levels, for AutoRange
  SpectrumSlot Slots[SlotCount + 1];  // Slots[1] to Slots[6]
  uint8_t LastKey;                    // last character the command loop read
  bool QuitRequested;                 // F10: the command loop ends
  bool PhaseView;                     // phase curves instead of level curves (F7)
  bool PrintAborted;                  // a hardcopy check failed for this F9
  bool Inverted;                      // white background (key I)
  bool MixedTypes;                    // the accepted files hold both result types
  int16_t ForeColor;                  // text, frame and grid: 15, or 8 when inverted
  int16_t BackColor;                  // background: 0, or 15 when inverted
  int16_t DataKind;                   // NoKind, AutopowerKind or ImpedanceKind on the screen
  int16_t ShownCount;                 // slots whose curve is switched on
};

extern ProgramState State;

// Every field back to zero, false, empty or closed, as at program start.
// For tests and lyratool, which run the viewer's code more than once.
void ResetProgramState();
