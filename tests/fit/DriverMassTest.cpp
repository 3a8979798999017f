// Moving mass by added mass and volume by closed box on synthetic drivers
// built from mechanical values.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fit/DriverMass.h"
#include "fit/SyntheticDriver.h"

namespace {

// A 6.5" woofer: Mms 15 g, Cms 0.8 mm/N, Bl 7 T m, Rms 1.5 kg/s, Sd 132 cm2.
constexpr double Mms = 0.015, Cms = 0.8e-3, Bl = 7, Rms = 1.5, Re = 5.7, Sd = 132e-4;

// The driver with extra moving mass and the suspension stiffened by a box
// whose compliance is boxCms (0: free air).
SyntheticDriver Mechanical(double extraKg, double boxCms) {
  const double mass = Mms + extraKg;
  const double cms = boxCms > 0 ? Cms * boxCms / (Cms + boxCms) : Cms;
  const double omega = 1 / std::sqrt(mass * cms);
  return {Re,
          omega / (2 * std::numbers::pi),
          omega * mass / Rms,
          omega * mass * Re / (Bl * Bl),
          0.03,
          fit::SemiInductanceCoil,
          {3, 0.7}};
}

fit::FitResult FitOf(const SyntheticDriver& d, unsigned seed) {
  return fit::FitImpedance(SyntheticCurve(d, 350, 5, 20000, 0.01, seed), {});
}

TEST(DriverMassTest, AddedMassGivesTheMovingMassAndWhatFollows) {
  const fit::FitResult free = FitOf(Mechanical(0, 0), 1);
  const std::vector<fit::FitResult> loaded = {FitOf(Mechanical(0.008, 0), 2),
                                              FitOf(Mechanical(0.016, 0), 3)};
  ASSERT_TRUE(free.Fitted && loaded[0].Fitted && loaded[1].Fitted);
  fit::MassReading mass;
  std::string error;
  ASSERT_TRUE(fit::ReadAddedMass(free, loaded, {0.008, 0.016}, mass, error)) << error;
  EXPECT_NEAR(mass.MmsKg / Mms, 1, 0.02);
  EXPECT_GT(mass.MmsFromFsKg, 0);  // a check: creep makes it read low

  const fit::MechanicalParameters m = fit::FromMovingMass(free, mass.MmsKg, Sd);
  EXPECT_NEAR(m.Bl / Bl, 1, 0.03);
  EXPECT_NEAR(m.CmsMPerN / Cms, 1, 0.04);
  EXPECT_NEAR(m.VasM3 / (fit::GammaP0 * Sd * Sd * Cms), 1, 0.04);
  EXPECT_GT(m.Eta0, 0.001);
  EXPECT_LT(m.Eta0, 0.02);
  EXPECT_NEAR(m.SplDb, 112.1 + 10 * std::log10(m.Eta0), 0.2);
  // Without a cone area there is no volume.
  EXPECT_TRUE(std::isnan(fit::FromMovingMass(free, mass.MmsKg, 0).VasM3));

  // The same curve twice shows no added mass.
  EXPECT_FALSE(fit::ReadAddedMass(free, {free}, {0.008}, mass, error));
  EXPECT_NE(error.find("no more moving mass"), std::string::npos);
}

TEST(DriverMassTest, ClosedBoxGivesTheEquivalentVolume) {
  const double vas = fit::GammaP0 * Sd * Sd * Cms;  // about 20 litres
  const double box = 0.010;
  const double boxCms = box / (fit::GammaP0 * Sd * Sd);
  const fit::FitResult free = FitOf(Mechanical(0, 0), 4);
  const fit::FitResult boxed = FitOf(Mechanical(0, boxCms), 5);
  ASSERT_TRUE(free.Fitted && boxed.Fitted);
  double read = 0;
  std::string error;
  ASSERT_TRUE(fit::ReadClosedBox(free, boxed, box, read, error)) << error;
  EXPECT_NEAR(read / vas, 1, 0.04);
  const fit::MechanicalParameters m = fit::FromVolume(free, read, Sd);
  EXPECT_NEAR(m.MmsKg / Mms, 1, 0.05);
  EXPECT_NEAR(m.Bl / Bl, 1, 0.04);
  EXPECT_FALSE(fit::ReadClosedBox(boxed, free, box, read, error));
}

}  // namespace
