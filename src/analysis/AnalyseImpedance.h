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

// Why an analysis stopped short of TSComplete.
enum : int16_t {
  TSNoStop = 0,          // it did not: complete
  TSNoPeak = 1,          // no resonance peak (TSNoResonance)
  TSNotFiniteInput = 2,  // the resonance or the minimum is not a finite number
  TSRdcNotPositive = 3,  // the smallest magnitude, Rdc, is 0 or less: no -3 dB level
  TSNoLowCrossing = 4,   // no crossing of Z3dB below the resonance
  TSNoHighCrossing = 5,  // none above it
  TSFlatAtZ3dB = 6,      // the crossing that counts is two neighbours both at Z3dB
  TSFlowIsFup = 7,       // Flow equals Fup: no Q factors
  TSZeroFrequency = 8,   // the resonance or the last point at 0 Hz or below
  TSNotFinite = 9,       // some other value came out not finite
};

struct TSAnalysis {
  TSParameters Values;  // a value not found or not computed is a quiet NaN
  int16_t Stage;        // TSNoResonance, TSResonance or TSComplete
  int16_t Stop;         // why it is not complete: TSNoStop, TSNoPeak, ...
  bool FlowFound;       // a crossing of Z3dB below the resonance was found
  bool FupFound;        // and one above it
  bool LargeDeviation;  // complete, and |Err| > DeviationLimit: the warning beep
};

// The computation over the slot's points; changes nothing. A curve whose
// values would divide by zero, take the root of a negative number or give a
// value that is not finite stops at TSResonance, and Stop says why.
void AnalyseImpedance(const SpectrumSlot& slot, TSAnalysis& analysis);
