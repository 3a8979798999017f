#include "analysis/AnalyseImpedance.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "analysis/NetworkElements.h"

namespace {
constexpr double RadianPerMillihenry = 2.0 * std::numbers::pi / 1000.0;
constexpr double RunningMaximumStart = -9999.9;
constexpr double RunningMinimumStart = 9999.9;
constexpr double Unknown = std::numeric_limits<double>::quiet_NaN();

bool AllFinite(const TSParameters& v) {
  const double all[] = {v.Fmax, v.Zmax, v.Fmin, v.Zmin, v.Rdc, v.Z3dB, v.Flow, v.Fup,
                        v.Err,  v.Qmec, v.Qele, v.Qtot, v.Cls, v.Rls,  v.Lls,  v.Lvc};
  for (double value : all) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}
}  // namespace

void AnalyseImpedance(const SpectrumSlot& s, TSAnalysis& analysis) {
  TSParameters& v = analysis.Values;
  v = {Unknown, Unknown, Unknown, Unknown, Unknown, Unknown, Unknown, Unknown,
       Unknown, Unknown, Unknown, Unknown, Unknown, Unknown, Unknown, Unknown};
  analysis.Stage = TSNoResonance;
  analysis.Stop = TSNoPeak;
  analysis.FlowFound = false;
  analysis.FupFound = false;
  analysis.LargeDeviation = false;

  int n = s.LineCount - HeaderLines;
  if (n > PointCapacity) n = PointCapacity;
  const double* level = s.Level;
  const double* freq = s.Frequency;

  // Peaks are strict local maxima; a flat top of equal points is none.
  int16_t peaks[MaxPeaks];
  int peakCount = 0;
  for (int i = 1; i <= n - 2 && peakCount < MaxPeaks; ++i) {
    if (level[i] > level[i - 1] && level[i] > level[i + 1])
      peaks[peakCount++] = static_cast<int16_t>(i);
  }
  if (peakCount == 0) return;

  // Of equally high peaks the first wins; when none beats the start value
  // (levels of -9999.9 or below) the first peak stands.
  int p = peaks[0];
  double runningMax = RunningMaximumStart;
  for (int j = 0; j < peakCount; ++j) {
    if (level[peaks[j]] > runningMax) {
      runningMax = level[peaks[j]];
      p = peaks[j];
    }
  }
  int m = 0;
  double runningMin = RunningMinimumStart;
  for (int k = 0; k < n; ++k) {
    if (level[k] < runningMin) {
      runningMin = level[k];
      m = k;
    }
  }
  v.Fmax = freq[p];
  v.Zmax = level[p];
  v.Fmin = freq[m];
  v.Zmin = level[m];
  if (!std::isfinite(v.Fmax) || !std::isfinite(v.Zmax) || !std::isfinite(v.Fmin) ||
      !std::isfinite(v.Zmin)) {
    analysis.Stop = TSNotFiniteInput;
    return;
  }
  analysis.Stage = TSResonance;

  v.Rdc = v.Zmin;
  if (!(v.Rdc > 0.0)) {  // no root of Zmax * Rdc, no division by Rdc
    analysis.Stop = TSRdcNotPositive;
    return;
  }
  v.Z3dB = std::sqrt(v.Zmax * v.Rdc);

  // Of several crossings below the resonance the one with the lowest
  // indices counts, above it the one with the highest.
  // A crossing between two points that both lie at Z3dB divides 0 by 0.
  double flow = NotFoundValue;
  bool flat = false;
  for (int i = p; i >= 1; --i) {
    if (level[i] >= v.Z3dB && level[i - 1] <= v.Z3dB) {
      flow = freq[i - 1] +
             (v.Z3dB - level[i - 1]) / (level[i] - level[i - 1]) * (freq[i] - freq[i - 1]);
      analysis.FlowFound = true;
      flat = level[i] == level[i - 1];
    }
  }
  double fup = NotFoundValue;
  bool flatAbove = false;
  for (int i = p; i <= n - 2; ++i) {
    if (level[i] >= v.Z3dB && level[i + 1] <= v.Z3dB) {
      fup = freq[i] + (level[i] - v.Z3dB) / (level[i] - level[i + 1]) * (freq[i + 1] - freq[i]);
      analysis.FupFound = true;
      flatAbove = level[i] == level[i + 1];
    }
  }
  if (analysis.FlowFound) v.Flow = flow;
  if (analysis.FupFound) v.Fup = fup;
  if (!analysis.FlowFound || !analysis.FupFound) {
    analysis.Stop = analysis.FlowFound ? TSNoHighCrossing : TSNoLowCrossing;
    return;
  }

  v.Err = 1.0 - std::sqrt(v.Flow * v.Fup) / v.Fmax;
  v.Qmec = v.Fmax * std::sqrt(v.Zmax / v.Rdc) / (v.Fup - v.Flow);
  v.Qele = v.Qmec / (v.Zmax / v.Rdc - 1.0);
  v.Qtot = v.Qmec * v.Qele / (v.Qmec + v.Qele);
  ComputeNetworkElements(v);
  const int l = n - 1;
  v.Lvc = std::sqrt(level[l] * level[l] - v.Rdc * v.Rdc) / (freq[l] * RadianPerMillihenry);

  if (!AllFinite(v)) {
    analysis.Stop = flat || flatAbove                     ? TSFlatAtZ3dB
                    : v.Flow == v.Fup                     ? TSFlowIsFup
                    : !(v.Fmax > 0.0) || !(freq[l] > 0.0) ? TSZeroFrequency
                                                          : TSNotFinite;
    return;
  }
  analysis.Stage = TSComplete;
  analysis.Stop = TSNoStop;
  analysis.LargeDeviation = std::fabs(v.Err) > DeviationLimit;
}
