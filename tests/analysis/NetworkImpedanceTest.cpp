#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "analysis/NetworkElements.h"

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

TSParameters Network(double fmax, double rdc, double qmec, double qele, double lvcMh) {
  TSParameters v{};
  v.Fmax = fmax;
  v.Rdc = rdc;
  v.Qmec = qmec;
  v.Qele = qele;
  v.Lvc = lvcMh;
  ComputeNetworkElements(v);
  return v;
}

// The network worked out with complex numbers: Rdc + jwL + (Rdc || jwL) +
// (Rls || jwLls || 1/(jwCls)).
double ReferenceImpedance(double f, const TSParameters& v) {
  using C = std::complex<double>;
  const double w = TwoPi * f;
  const C coil(0, w * v.Lvc / 1000);
  const C coilPair = v.Rdc * coil / (v.Rdc + coil);
  const C admittance = 1.0 / v.Rls + 1.0 / C(0, w * v.Lls / 1000) + C(0, w * v.Cls * 1e-6);
  return std::abs(v.Rdc + coil + coilPair + 1.0 / admittance);
}

TEST(NetworkImpedanceTest, ElementsResonateAtFmax) {
  TSParameters v = Network(35.7, 6.4, 1.22, 0.42, 0.73);
  EXPECT_DOUBLE_EQ(v.Cls, 1e6 / TwoPi * 0.42 / (35.7 * 6.4));
  EXPECT_DOUBLE_EQ(v.Rls, 6.4 * 1.22 / 0.42);
  EXPECT_DOUBLE_EQ(v.Lls, 1000 / TwoPi * 6.4 / (35.7 * 0.42));
  EXPECT_NEAR(v.Lls * v.Cls * 1e-9 * std::pow(TwoPi * 35.7, 2), 1.0, 1e-12);
}

TEST(NetworkImpedanceTest, MatchesTheComplexNetwork) {
  const TSParameters v = Network(35.7, 6.4, 1.22, 0.42, 0.73);
  EXPECT_EQ(NetworkImpedance(0.0, v), 6.4);  // exactly Rdc at 0 Hz
  for (double f : {1.0, 10.0, 30.0, 40.0, 100.0, 1000.0, 20000.0}) {
    SCOPED_TRACE(f);
    EXPECT_NEAR(NetworkImpedance(f, v), ReferenceImpedance(f, v), 1e-9 * ReferenceImpedance(f, v));
  }
  // Far above the resonance the coil pair tends to 2 Rdc + jwLvc.
  const double f = 1e7;
  EXPECT_NEAR(NetworkImpedance(f, v), std::hypot(2 * 6.4, TwoPi * f * 0.73 / 1000), 1e-3);
}

// At Fmax the parallel circuit's denominator is zero or a rounding error
// from it: the magnitude must be that of (X + Rls) + jY, and finite.
TEST(NetworkImpedanceTest, ResonanceTakesTheLimit) {
  int exactZeros = 0;
  for (double fmax = 20.0; fmax < 2000.0; fmax *= 1.0293) {
    const TSParameters v = Network(fmax, 5.0, 2.5, 0.5, 0.4);
    const double w = TwoPi * fmax;
    if (1.0 - w * w * v.Lls * v.Cls / 1e9 == 0.0) ++exactZeros;
    const double d = 25.0 + w * w * 0.16 * 1e-6;
    const double x = 5.0 + w * w * 5.0 * 0.16 * 1e-6 / d + v.Rls;
    const double y = (w * 0.4 + w * 25.0 * 0.4 / d) * 1e-3;
    SCOPED_TRACE(fmax);
    const double z = NetworkImpedance(fmax, v);
    ASSERT_TRUE(std::isfinite(z));
    EXPECT_NEAR(z, std::hypot(x, y), 1e-9 * z);
  }
  EXPECT_GT(exactZeros, 0);  // the exact zero did occur among these
}

}  // namespace
