#include "analysis/ComputeTSParameters.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "analysis/NetworkElements.h"
#include "analysis/OverlaySimulatedImpedance.h"
#include "display/DrawFrame.h"
#include "display/NumberToText.h"
#include "platform/Console.h"
#include "platform/Graphics.h"
#include "state/ProgramState.h"

namespace {
constexpr double RadianPerMillihenry = 2.0 * std::numbers::pi / 1000.0;
constexpr double RunningMaximumStart = -9999.9;
constexpr double RunningMinimumStart = 9999.9;
constexpr double Unknown = std::numeric_limits<double>::quiet_NaN();

// The band between the legend's rule and the status bar's rule, which stay.
constexpr int16_t BandTopFromMaxY = 88;
constexpr int16_t BandBottomFromMaxY = 14;
constexpr int16_t RuleFromMaxY = 72;

bool AllFinite(const TSParameters& v) {
  const double all[] = {v.Fmax, v.Zmax, v.Fmin, v.Zmin, v.Rdc, v.Z3dB, v.Flow, v.Fup,
                        v.Err,  v.Qmec, v.Qele, v.Qtot, v.Cls, v.Rls,  v.Lls,  v.Lvc};
  for (double value : all) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}
}  // namespace

const PanelRow PanelRows[PanelRowCount] = {
    {0, 80}, {0, 60}, {0, 48}, {0, 36}, {0, 24}, {248, 60}, {248, 48}, {248, 36}, {248, 24},
};

void AnalyseImpedance(int16_t slot, TSAnalysis& analysis) {
  const SpectrumSlot& s = State.Slots[slot];
  TSParameters& v = analysis.Values;
  v = {Unknown, Unknown, Unknown, Unknown, Unknown, Unknown, Unknown, Unknown,
       Unknown, Unknown, Unknown, Unknown, Unknown, Unknown, Unknown, Unknown};
  analysis.Stage = TSNoResonance;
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
    return;
  }
  analysis.Stage = TSResonance;

  v.Rdc = v.Zmin;
  if (!(v.Rdc > 0.0)) return;  // no root of Zmax * Rdc, no division by Rdc
  v.Z3dB = std::sqrt(v.Zmax * v.Rdc);

  // Of several crossings below the resonance the one with the lowest
  // indices counts, above it the one with the highest.
  double flow = NotFoundValue;
  for (int i = p; i >= 1; --i) {
    if (level[i] >= v.Z3dB && level[i - 1] <= v.Z3dB) {
      flow = freq[i - 1] +
             (v.Z3dB - level[i - 1]) / (level[i] - level[i - 1]) * (freq[i] - freq[i - 1]);
      analysis.FlowFound = true;
    }
  }
  double fup = NotFoundValue;
  for (int i = p; i <= n - 2; ++i) {
    if (level[i] >= v.Z3dB && level[i + 1] <= v.Z3dB) {
      fup = freq[i] + (level[i] - v.Z3dB) / (level[i] - level[i + 1]) * (freq[i + 1] - freq[i]);
      analysis.FupFound = true;
    }
  }
  if (analysis.FlowFound) v.Flow = flow;
  if (analysis.FupFound) v.Fup = fup;
  if (!analysis.FlowFound || !analysis.FupFound) return;

  v.Err = 1.0 - std::sqrt(v.Flow * v.Fup) / v.Fmax;
  v.Qmec = v.Fmax * std::sqrt(v.Zmax / v.Rdc) / (v.Fup - v.Flow);
  v.Qele = v.Qmec / (v.Zmax / v.Rdc - 1.0);
  v.Qtot = v.Qmec * v.Qele / (v.Qmec + v.Qele);
  ComputeNetworkElements(v);
  const int l = n - 1;
  v.Lvc = std::sqrt(level[l] * level[l] - v.Rdc * v.Rdc) / (freq[l] * RadianPerMillihenry);

  if (!AllFinite(v)) return;
  analysis.Stage = TSComplete;
  analysis.LargeDeviation = std::fabs(v.Err) > DeviationLimit;
}

void FormatPanelRow(int16_t row, int16_t slot, const TSParameters& v, ShortText& text) {
  text.Clear();
  switch (row) {
    case 0:
      text.Append("T/S-Parameter of: ");
      text.Append(State.Slots[slot].Title.View());
      break;
    case 1:
      text.Append("Fmax=");
      AppendReal(text, v.Fmax, 6, 1);
      text.Append(" Hz  Zmax=");
      AppendReal(text, v.Zmax, 6, 1);
      text.Append(" \xEA");
      break;
    case 2:
      text.Append("Fmin=");
      AppendReal(text, v.Fmin, 6, 1);
      text.Append(" Hz  Zmin=");
      AppendReal(text, v.Zmin, 6, 1);
      text.Append(" \xEA");
      break;
    case 3:
      text.Append("Flow=");
      AppendReal(text, v.Flow, 6, 1);
      text.Append(" Hz  Z3dB=");
      AppendReal(text, v.Z3dB, 6, 1);
      text.Append(" \xEA");
      break;
    case 4:
      text.Append("Fup =");
      AppendReal(text, v.Fup, 6, 1);
      text.Append(" Hz  Err =");
      AppendReal(text, 100.0 * v.Err, 6, 1);
      text.Append(" %");
      break;
    case 5:
      text.Append("Qmec=");
      AppendReal(text, v.Qmec, 6, 3);
      text.Append("    Cls=");
      AppendReal(text, v.Cls, 6, 2);
      text.Append(
          " \xE6"
          "F");
      break;
    case 6:
      text.Append("Qele=");
      AppendReal(text, v.Qele, 6, 3);
      text.Append("    Rls=");
      AppendReal(text, v.Rls, 6, 2);
      text.Append(" \xEA");
      break;
    case 7:
      text.Append("Qtot=");
      AppendReal(text, v.Qtot, 6, 3);
      text.Append("    Lls=");
      AppendReal(text, v.Lls, 6, 2);
      text.Append(" mH");
      break;
    case 8:
      text.Append("Rdc =");
      AppendReal(text, v.Rdc, 6, 2);
      text.Append(" \xEA  Lvc=");
      AppendReal(text, v.Lvc, 6, 2);
      text.Append(" mH");
      break;
    default:
      break;
  }
}

namespace {
void DrawPanelRow(int16_t row, int16_t slot, const TSParameters& v) {
  FormatPanelRow(row, slot, v, State.ScratchText);
  DrawLabel(PanelRows[row].X, static_cast<int16_t>(State.MaxY - PanelRows[row].DyFromMaxY),
            State.ForeColor, LeftText, MiddleText, State.ScratchText.View());
}
}  // namespace

bool ComputeTSParameters(int16_t slot) {
  TSAnalysis analysis;
  AnalyseImpedance(slot, analysis);
  if (analysis.Stage == TSNoResonance) return false;
  const TSParameters& v = analysis.Values;

  SetPenColor(State.BackColor);
  SetPenStyle(SolidLine, 0);
  for (int y = State.MaxY - BandTopFromMaxY; y <= State.MaxY - BandBottomFromMaxY; ++y) {
    DrawLine(0, y, State.MaxX, y);
  }
  DrawPanelRow(0, slot, v);
  // DrawLabel left the pen in ForeColor.
  DrawLine(0, State.MaxY - RuleFromMaxY, State.MaxX, State.MaxY - RuleFromMaxY);
  DrawPanelRow(1, slot, v);
  DrawPanelRow(2, slot, v);
  if (analysis.Stage != TSComplete) return false;

  if (analysis.LargeDeviation) Beep();
  for (int16_t row = 3; row < PanelRowCount; ++row) DrawPanelRow(row, slot, v);
  OverlaySimulatedImpedance(slot, v);
  return true;
}
