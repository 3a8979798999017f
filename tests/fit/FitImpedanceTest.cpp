// The fit on drivers of known truth: recovery, honest uncertainty, the
// refusals and the warnings.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fit/FitImpedance.h"
#include "fit/SyntheticDriver.h"

namespace {

bool Mentions(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += t + "; ";
  return all;
}

// Re, fs, Qms, Qes, Qts.
constexpr double Tolerance[fit::ReadCount] = {0.01, 0.01, 0.03, 0.02, 0.015};

void ExpectRecovered(const fit::FitResult& r, const fit::ClassicReading& truth, int& covered,
                     const std::string& what) {
  ASSERT_TRUE(r.Fitted) << what << ": " << r.Refusal;
  bool all = true;
  for (int v = 0; v < fit::ReadCount; ++v) {
    EXPECT_NEAR(r.Values[v] / truth.Values[v], 1, Tolerance[v])
        << what << " " << fit::ReadingNames[v] << " truth " << truth.Values[v];
    all = all && std::fabs(r.Values[v] - truth.Values[v]) <= 3 * r.Sigma[v];
  }
  covered += all;
  EXPECT_LT(r.RmsPercent, 2.5) << what;
}

TEST(FitImpedanceTest, RecoversDriversOfKnownTruthWithinTheirUncertainty) {
  int covered = 0, count = 0;
  for (const SyntheticDriver& d : SyntheticDrivers()) {
    const std::string what = "driver fs " + std::to_string(d.Fs) + " " + fit::CoilKindName(d.Coil);
    const fit::FitResult r =
        fit::FitImpedance(SyntheticCurve(d, 350, 5, 20000, 0.01, 7 + count), {});
    ExpectRecovered(r, Truth(d), covered, what);
    EXPECT_TRUE(r.Plausible) << what << ": " << Joined(r.Warnings);
    EXPECT_FALSE(r.MagnitudeOnly);
    ++count;
  }
  EXPECT_GE(covered, 8) << "drivers whose five values all lie within 3 sigma of the truth";
}

TEST(FitImpedanceTest, FitsBandAveragedThirdOctavesByAveragingTheModel) {
  // An analyser's band average holds many lines: less noise than a point.
  int covered = 0, count = 0;
  for (const SyntheticDriver& d : SyntheticDrivers()) {
    const std::string what = "driver fs " + std::to_string(d.Fs);
    const fit::FitResult r = fit::FitImpedance(BandAveragedCurve(d, 3, 0.003, 11 + count++), {});
    ExpectRecovered(r, Truth(d), covered, what);
  }
  EXPECT_GE(covered, 8);
  // Read as values at the band centres, the same bands miss the resonance.
  const SyntheticDriver& d = SyntheticDrivers()[2];
  fit::ImpedanceCurve asPoints = BandAveragedCurve(d, 3, 0.003, 1);
  asPoints.BandsPerOctave = 0;
  const fit::FitResult r = fit::FitImpedance(asPoints, {});
  ASSERT_TRUE(r.Fitted);
  EXPECT_GT(std::fabs(r.Values[fit::ReadQms] / Truth(d).Values[fit::ReadQms] - 1), 0.1);
}

TEST(FitImpedanceTest, FitsMagnitudeAloneAndHoldsAGivenRe) {
  const SyntheticDriver& d = SyntheticDrivers()[0];
  fit::ImpedanceCurve curve = SyntheticCurve(d, 350, 5, 20000, 0.01, 3);
  curve.HasPhase = false;
  for (fit::ImpedancePoint& p : curve.Points) p.PhaseDeg = 0;
  int covered = 0;
  const fit::FitResult r = fit::FitImpedance(curve, {});
  EXPECT_TRUE(r.MagnitudeOnly);
  ExpectRecovered(r, Truth(d), covered, "magnitude alone");

  fit::FitOptions held;
  held.FixedRe = 6.3;
  const fit::FitResult h = fit::FitImpedance(SyntheticCurve(d, 350, 5, 20000, 0.01, 3), held);
  ASSERT_TRUE(h.Fitted);
  EXPECT_EQ(h.Values[fit::ReadRe], 6.3);  // as given, not as exp(ln 6.3)
  EXPECT_EQ(h.Sigma[fit::ReadRe], 0);
}

TEST(FitImpedanceTest, DropsHeldLowEndValuesAndKeepsTheRange) {
  const SyntheticDriver& d = SyntheticDrivers()[0];
  fit::ImpedanceCurve curve = SyntheticCurve(d, 350, 5, 20000, 0.01, 5);
  // A rig that holds its value in steps of three points below 20 Hz.
  size_t held = 0;
  for (size_t k = 1; k < curve.Points.size() && curve.Points[k].FrequencyHz < 20; ++k) {
    if (k % 3 != 0) {
      curve.Points[k].Magnitude = curve.Points[k - 1].Magnitude;
      curve.Points[k].PhaseDeg = curve.Points[k - 1].PhaseDeg;
      held += curve.Points[k].FrequencyHz >= 10;
    }
  }
  int covered = 0;
  const fit::FitResult r = fit::FitImpedance(curve, {});
  ExpectRecovered(r, Truth(d), covered, "held values");
  size_t inRange = 0;
  for (const fit::ImpedancePoint& p : curve.Points)
    inRange += p.FrequencyHz >= 10 && p.FrequencyHz <= r.RangeHighHz;
  EXPECT_EQ(static_cast<size_t>(r.Points), inRange - held);
  EXPECT_GE(r.RangeLowHz, 10);
  // 40 x fs, within 1 to 20 kHz.
  EXPECT_NEAR(r.RangeHighHz, 40 * 35.7, 40 * 35.7 * 0.03);

  fit::FitOptions ranged;
  ranged.RangeLowHz = 15;
  ranged.RangeHighHz = 600;
  const fit::FitResult g = fit::FitImpedance(curve, ranged);
  ASSERT_TRUE(g.Fitted);
  EXPECT_GE(g.RangeLowHz, 15);
  EXPECT_LE(g.RangeHighHz, 600);
}

TEST(FitImpedanceTest, FitsBroadResonancesWithoutFalseWarnings) {
  // So broad and low that its lower -3 dB point lies near 7 Hz: the points
  // below 10 Hz are taken in. The data's own reading of a broad peak
  // scatters with the noise, which is no reason to doubt the model.
  const SyntheticDriver low = {
      6.0, 18, 1.2, 0.25, 0.05, fit::LadderCoil, {0.4e-3, 0.5e-3, 6, 1e-3, 3}};
  const SyntheticDriver broad = {6.0, 120, 1.2, 1.4, 0.02, fit::SemiInductanceCoil, {3, 0.8}};
  int covered = 0;
  const fit::FitResult r = fit::FitImpedance(SyntheticCurve(low, 350, 5, 20000, 0.01, 3), {});
  ExpectRecovered(r, Truth(low), covered, "fs 18 Hz, Qts 0.2");
  EXPECT_LT(r.RangeLowHz, 7);
  EXPECT_TRUE(r.Plausible) << Joined(r.Warnings);
  fit::FitOptions quick;
  quick.BootstrapRuns = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const fit::FitResult b =
        fit::FitImpedance(SyntheticCurve(broad, 350, 5, 20000, 0.01, seed), quick);
    EXPECT_FALSE(Mentions(b.Warnings, "shape")) << "seed " << seed << ": " << Joined(b.Warnings);
  }
}

TEST(FitImpedanceTest, RefusesWhatItCannotFit) {
  const SyntheticDriver& d = SyntheticDrivers()[0];  // fs 35.7 Hz
  struct Case {
    const char* What;
    fit::ImpedanceCurve Curve;
    fit::FitOptions Options;
    const char* Reason;
  };
  fit::ImpedanceCurve flat = SyntheticCurve(d, 200, 300, 2000, 0.002, 1);
  for (fit::ImpedancePoint& p : flat.Points) p.Magnitude = 80 + 5 * std::sin(p.FrequencyHz / 50);
  fit::ImpedanceCurve unordered = SyntheticCurve(d, 350, 5, 20000, 0.01, 1);
  std::swap(unordered.Points[100], unordered.Points[101]);
  fit::FitOptions belowTop;
  belowTop.RangeLowHz = 10;
  belowTop.RangeHighHz = 38;
  fit::FitOptions impatient;
  impatient.MaxIterations = 1;
  const Case cases[] = {
      {"starts above fs", SyntheticCurve(d, 300, 60, 5000, 0.01, 1), {}, "starts above"},
      {"no crossing above", SyntheticCurve(d, 350, 5, 20000, 0.01, 1), belowTop, "-3 dB points"},
      {"no resonance", flat, {}, "no resonance"},
      {"too few points", SyntheticCurve(d, 12, 10, 1000, 0.01, 1), {}, "too few points"},
      {"frequencies fall", unordered, {}, "do not rise"},
      {"no convergence", SyntheticCurve(d, 350, 5, 20000, 0.01, 1), impatient, "converge"},
  };
  for (const Case& c : cases) {
    const fit::FitResult r = fit::FitImpedance(c.Curve, c.Options);
    EXPECT_FALSE(r.Fitted) << c.What;
    EXPECT_NE(r.Refusal.find(c.Reason), std::string::npos) << c.What << ": " << r.Refusal;
  }
}

TEST(FitImpedanceTest, WarnsWhenAConvergedFitShouldNotBeTrusted) {
  // A suspension far stiffer in its losses than any driver: Qms at its bound.
  SyntheticDriver stiff = SyntheticDrivers()[2];
  stiff.Qms = 2000;
  stiff.Lambda = 0;
  // A second resonance beside the first, which the model cannot follow.
  const SyntheticDriver& d = SyntheticDrivers()[0];
  fit::ImpedanceCurve twin = SyntheticCurve(d, 350, 5, 20000, 0.0, 1);
  for (fit::ImpedancePoint& p : twin.Points) {
    const double y = 6 * (p.FrequencyHz / 55 - 55 / p.FrequencyHz);
    p.Magnitude += 6 / std::sqrt(1 + y * y);
  }
  // The tail of a resonance below the data, and a narrow spike in it that
  // the first guess takes for the resonance.
  fit::ImpedanceCurve tail = SyntheticCurve(d, 300, 100, 5000, 0.002, 1);
  for (fit::ImpedancePoint& p : tail.Points) {
    const double y = 40 * (p.FrequencyHz / 250 - 250 / p.FrequencyHz);
    p.Magnitude += 40 / (1 + y * y);
  }
  struct Case {
    const char* What;
    fit::ImpedanceCurve Curve;
    const char* Warning;
  };
  const Case cases[] = {
      {"noisy", SyntheticCurve(d, 350, 5, 20000, 0.08, 2), "residual"},
      {"few noisy points", SyntheticCurve(d, 40, 10, 1400, 0.05, 2), "uncertainty"},
      {"at bound", SyntheticCurve(stiff, 350, 5, 20000, 0.002, 2), "Qms ends at its bound"},
      {"two resonances", twin, "resonance's shape"},
      {"resonance below the data", tail, "outside the data"},
  };
  for (const Case& c : cases) {
    const fit::FitResult r = fit::FitImpedance(c.Curve, {});
    ASSERT_TRUE(r.Fitted) << c.What << ": " << r.Refusal;
    EXPECT_FALSE(r.Plausible) << c.What;
    EXPECT_TRUE(Mentions(r.Warnings, c.Warning)) << c.What << ": " << Joined(r.Warnings);
  }
}

}  // namespace
