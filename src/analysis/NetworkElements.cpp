#include "analysis/NetworkElements.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double TwoPi = 2.0 * std::numbers::pi;
constexpr double MicrofaradPerRadian = 1e6 / TwoPi;
constexpr double MillihenryPerRadian = 1000.0 / TwoPi;
}  // namespace

void ComputeNetworkElements(TSParameters& values) {
  values.Cls = MicrofaradPerRadian * values.Qele / (values.Fmax * values.Rdc);
  values.Rls = values.Rdc * values.Qmec / values.Qele;
  values.Lls = MillihenryPerRadian * values.Rdc / (values.Fmax * values.Qele);
}

double NetworkImpedance(double frequencyHz, const TSParameters& values) {
  const double rdc = values.Rdc;
  const double lvc = values.Lvc;
  const double rls = values.Rls;
  const double w = TwoPi * frequencyHz;
  const double w2 = w * w;

  // The voice coil: Rdc + jwL, then the parallel connection of Rdc and jwL.
  // The overlay evaluates this at every point, so each quotient is one
  // reciprocal and products.
  const double d = rdc * rdc + w2 * lvc * lvc * 1e-6;
  double x = rdc;
  double y = w * lvc * 1e-3;
  if (d != 0.0) {  // zero only for Rdc = 0 and w * Lvc = 0, where the pair is 0
    const double perD = 1.0 / d;
    x = rdc + w2 * rdc * lvc * lvc * 1e-6 * perD;
    y = (w * lvc + w * rdc * rdc * lvc * perD) * 1e-3;
  }

  // Lls parallel to Cls is the reactance b, in parallel with Rls. At the
  // resonance the denominator is zero, or nearly so: b grows without bound
  // and the pair becomes Rls alone, which is the limit taken here.
  const double denominator = 1.0 - w2 * values.Lls * values.Cls / 1e9;
  if (denominator == 0.0) {
    x += rls;
  } else {
    const double b = 1e-3 * w * values.Lls / denominator;
    const double b2 = b * b;
    if (std::isinf(b2)) {
      x += rls;
    } else {
      const double sum = rls * rls + b2;
      if (sum != 0.0) {
        const double perSum = 1.0 / sum;
        x += rls * b2 * perSum;
        y += rls * rls * b * perSum;
      }
    }
  }
  return std::sqrt(x * x + y * y);
}
