#pragma once
// The Thiele/Small parameters of a loudspeaker computed from an impedance
// curve: the computation alone, for the viewer, lyratool and the tests.

#include <cstdint>

#include "analysis/TSParameters.h"
#include "state/ProgramState.h"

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

// The computation over the slot's points; changes nothing. A curve whose
// values would divide by zero, take the root of a negative number or give a
// value that is not finite stops at TSResonance.
void AnalyseImpedance(const SpectrumSlot& slot, TSAnalysis& analysis);
