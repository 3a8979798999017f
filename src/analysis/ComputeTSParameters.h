#pragma once
// Thiele/Small parameters of a loudspeaker from the impedance curve in one
// slot. AnalyseImpedance is the computation alone, for lyratool and the
// tests; ComputeTSParameters runs it and draws the parameter panel and the
// simulated curve for the viewer.

#include <cstdint>

#include "platform/ShortText.h"

struct TSParameters {
  double Fmax;  // Hz, frequency of the resonance peak
  double Zmax;  // ohm, magnitude at the resonance
  double Fmin;  // Hz, frequency of the smallest magnitude
  double Zmin;  // ohm, the smallest magnitude
  double Rdc;   // ohm, DC resistance of the voice coil (= Zmin)
  double Z3dB;  // ohm, sqrt(Zmax * Rdc)
  double Flow;  // Hz, lower -3 dB frequency
  double Fup;   // Hz, upper -3 dB frequency
  double Err;   // fraction, 1 - sqrt(Flow * Fup) / Fmax
  double Qmec;  // mechanical Q
  double Qele;  // electrical Q
  double Qtot;  // total Q
  double Cls;   // uF, equivalent network
  double Rls;   // ohm, equivalent network
  double Lls;   // mH, equivalent network
  double Lvc;   // mH, voice-coil inductance
};

constexpr int16_t MaxPeaks = 9;
constexpr double NotFoundValue = -9999.9;
constexpr double DeviationLimit = 0.1;

// How far an analysis got, which is also how much of the panel it shows.
enum : int16_t {
  TSNoResonance = 0,  // no peak: nothing is drawn
  TSResonance = 1,    // header, rule and the Fmax and Fmin rows only
  TSComplete = 2,     // every value found and finite: the whole panel and the overlay
};

struct TSAnalysis {
  TSParameters Values;  // a value not found or not computed is a quiet NaN
  int16_t Stage;        // TSNoResonance, TSResonance or TSComplete
  bool FlowFound;       // a crossing of Z3dB below the resonance was found
  bool FupFound;        // and one above it
  bool LargeDeviation;  // complete, and |Err| > DeviationLimit: the warning beep
};

// The computation over slot's points; reads the slot and changes nothing.
// A curve whose values would divide by zero, take the root of a negative
// number or give a value that is not finite stops at TSResonance.
void AnalyseImpedance(int16_t slot, TSAnalysis& analysis);

// The viewer's analysis of slot: the panel below the plot, and when every
// value was found the network drawing and the simulated curve. True when the
// analysis is complete; the caller beeps on false.
bool ComputeTSParameters(int16_t slot);

// The panel's rows as the screen shows them, for the drawing and the tests.
// Row 0 is the header; rows 1 and 2 the Fmax and Fmin rows; 3 and 4 the Flow
// and Fup rows; 5 to 8 the middle column.
constexpr int16_t PanelRowCount = 9;
struct PanelRow {
  int16_t X;
  int16_t DyFromMaxY;  // the row's y is MaxY - DyFromMaxY
};
extern const PanelRow PanelRows[PanelRowCount];
void FormatPanelRow(int16_t row, int16_t slot, const TSParameters& values, ShortText& text);
