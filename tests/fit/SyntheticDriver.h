#pragma once
// Drivers of known truth for the fit's tests and benchmarks: the fit's own
// model with chosen parameters, sampled, band-averaged or not, with complex
// noise.

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "fit/FitImpedance.h"

struct SyntheticDriver {
  double Re, Fs, Qms, Qes, Lambda;
  fit::CoilKind Coil;
  double C[5];  // ladder: Le, L2 (H), R2 (ohm), L3 (H), R3; semi-inductance: K (ohm), n
};

inline fit::Parameters TruthParameters(const SyntheticDriver& d) {
  fit::Parameters x{};
  x[fit::ReIndex] = std::log(d.Re);
  x[fit::FsIndex] = std::log(d.Fs);
  x[fit::QmsIndex] = std::log(d.Qms);
  x[fit::QesIndex] = std::log(d.Qes);
  x[fit::LambdaIndex] = d.Lambda;
  const int coilCount = fit::ParameterCount(d.Coil) - fit::CoilFirst;
  for (int i = 0; i < coilCount; ++i)
    x[fit::CoilFirst + i] = fit::FitCoordinate(d.Coil, fit::CoilFirst + i, d.C[i]);
  if (d.Coil == fit::LadderCoil) {  // the fit holds each stage's corner R / L
    x[fit::Corner2Index] = std::log(d.C[2] / d.C[1]);
    x[fit::Corner3Index] = std::log(d.C[4] / d.C[3]);
  }
  return x;
}

// What a fit of this driver should report: the classic reading of its model.
inline fit::ClassicReading Truth(const SyntheticDriver& d) {
  return fit::ReadModel(d.Coil, TruthParameters(d));
}

// Each value times (1 + a + jb), a and b normal with the given deviation.
inline void AddComplexNoise(fit::ImpedanceCurve& curve, double deviation, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0, deviation);
  for (fit::ImpedancePoint& p : curve.Points) {
    std::complex<double> z = std::polar(p.Magnitude, p.PhaseDeg * std::numbers::pi / 180);
    z *= std::complex<double>(1 + normal(random), normal(random));
    p.Magnitude = std::abs(z);
    p.PhaseDeg = std::arg(z) * 180 / std::numbers::pi;
  }
}

inline fit::ImpedancePoint PointOf(double hz, std::complex<double> z) {
  return {hz, std::abs(z), std::arg(z) * 180 / std::numbers::pi};
}

// count points evenly spaced over log frequency from loHz to hiHz.
inline fit::ImpedanceCurve SyntheticCurve(const SyntheticDriver& d, int count, double loHz,
                                          double hiHz, double noise, unsigned seed) {
  const fit::Parameters x = TruthParameters(d);
  fit::ImpedanceCurve curve;
  curve.HasPhase = true;
  for (int i = 0; i < count; ++i) {
    const double hz = loHz * std::pow(hiHz / loHz, i / double(count - 1));
    curve.Points.push_back(
        PointOf(hz, fit::EvaluateModel(d.Coil, x, fit::MakeModelFrequency(hz)).Total));
  }
  AddComplexNoise(curve, noise, seed);
  return curve;
}

// 1/n-octave bands (base 10) from 10 Hz to 20 kHz, each value the average
// of the impedance over its band, as an analyser with evenly spaced lines
// sums them.
inline fit::ImpedanceCurve BandAveragedCurve(const SyntheticDriver& d, int n, double noise,
                                             unsigned seed) {
  const fit::Parameters x = TruthParameters(d);
  fit::ImpedanceCurve curve;
  curve.HasPhase = true;
  curve.BandsPerOctave = n;
  const double half = std::pow(10.0, 0.15 / n);
  for (int k = -30 * n; k <= 30 * n; ++k) {
    const double centre = 1000 * std::pow(10.0, 0.3 * k / n);
    if (centre < 10 * 0.999 || centre > 20000 * 1.001) continue;
    std::complex<double> sum = 0;
    constexpr int Lines = 400;
    for (int s = 0; s < Lines; ++s) {
      const double hz = centre / half + (centre * half - centre / half) * (s + 0.5) / Lines;
      sum += fit::EvaluateModel(d.Coil, x, fit::MakeModelFrequency(hz)).Total;
    }
    curve.Points.push_back(PointOf(centre, sum / double(Lines)));
  }
  AddComplexNoise(curve, noise, seed);
  return curve;
}

// Ten drivers over fs 18 - 250 Hz, Qms 1.2 - 12, Qes 0.25 - 1.4, both coils.
inline const std::vector<SyntheticDriver>& SyntheticDrivers() {
  using fit::LadderCoil;
  using fit::SemiInductanceCoil;
  static const std::vector<SyntheticDriver> drivers = {
      {6.4, 35.7, 2.2, 0.42, 0.05, LadderCoil, {0.3e-3, 0.5e-3, 8, 1e-3, 3}},
      {3.9, 22, 4.0, 0.48, 0.08, SemiInductanceCoil, {20, 0.7}},
      {7.1, 120, 7.3, 0.8, 0.03, SemiInductanceCoil, {4, 0.65}},
      {3.0, 250, 2.5, 1.4, 0.02, LadderCoil, {0.02e-3, 0.02e-3, 5, 0.05e-3, 2}},
      {5.8, 18, 12, 0.25, 0.1, LadderCoil, {0.5e-3, 1e-3, 5, 2e-3, 2}},
      {6.0, 60, 1.2, 0.6, 0.04, SemiInductanceCoil, {4, 0.8}},
      {7.5, 80, 5, 1.0, 0.06, LadderCoil, {0.2e-3, 0.3e-3, 6, 0.6e-3, 2.5}},
      {4.2, 150, 9, 0.35, 0.02, SemiInductanceCoil, {2, 0.75}},
      {5.5, 45, 1.8, 0.3, 0.15, LadderCoil, {0.4e-3, 0.6e-3, 10, 1.5e-3, 4}},
      {3.2, 28, 3, 1.1, 0.1, SemiInductanceCoil, {10, 0.6}},
  };
  return drivers;
}
