#include "fit/DriverMass.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace fit {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

MechanicalParameters Complete(const FitResult& free, double mms, double cms, double vas,
                              double sdM2) {
  MechanicalParameters m{mms, cms, NaN, vas, NaN, NaN};
  m.Bl = std::sqrt(mms / free.Cmes);
  if (sdM2 > 0) {
    const double c = std::sqrt(GammaP0 / AirDensity);
    m.VasM3 = GammaP0 * sdM2 * sdM2 * cms;
    // The reference efficiency and the level at 1 W, 1 m into half space.
    m.Eta0 = AirDensity / (2 * std::numbers::pi * c) * m.Bl * m.Bl * sdM2 * sdM2 /
             (free.Values[ReadRe] * mms * mms);
    const double intensity = m.Eta0 / (2 * std::numbers::pi);
    m.SplDb = 10 * std::log10(AirDensity * c * intensity / (20e-6 * 20e-6));
  }
  return m;
}

}  // namespace

bool ReadAddedMass(const FitResult& free, const std::vector<FitResult>& loaded,
                   const std::vector<double>& addedKg, MassReading& out, std::string& error) {
  out = {};
  for (size_t i = 0; i < loaded.size(); ++i) {
    const double extra = loaded[i].Cmes - free.Cmes;
    const double ratio = free.Values[ReadFs] / loaded[i].Values[ReadFs];
    if (!(extra > 0) || !(ratio > 1)) {
      error = "run " + std::to_string(i + 1) + " with added mass shows no more moving mass";
      return false;
    }
    out.MmsKg += addedKg[i] * free.Cmes / extra / static_cast<double>(loaded.size());
    out.MmsFromFsKg += addedKg[i] / (ratio * ratio - 1) / static_cast<double>(loaded.size());
  }
  return true;
}

bool ReadClosedBox(const FitResult& free, const FitResult& boxed, double boxM3, double& vasM3,
                   std::string& error) {
  const double ratio =
      boxed.Values[ReadFs] * boxed.Values[ReadQes] / (free.Values[ReadFs] * free.Values[ReadQes]);
  if (!(ratio > 1)) {
    error = "the boxed curve shows no stiffer suspension than the free one";
    return false;
  }
  vasM3 = boxM3 * (ratio - 1);
  return true;
}

MechanicalParameters FromMovingMass(const FitResult& free, double mmsKg, double sdM2) {
  const double omegaS = 2 * std::numbers::pi * free.Values[ReadFs];
  return Complete(free, mmsKg, 1 / (omegaS * omegaS * mmsKg), NaN, sdM2);
}

MechanicalParameters FromVolume(const FitResult& free, double vasM3, double sdM2) {
  if (!(sdM2 > 0)) return {NaN, NaN, NaN, vasM3, NaN, NaN};
  const double cms = vasM3 / (GammaP0 * sdM2 * sdM2);
  const double omegaS = 2 * std::numbers::pi * free.Values[ReadFs];
  MechanicalParameters m = Complete(free, 1 / (omegaS * omegaS * cms), cms, vasM3, sdM2);
  m.VasM3 = vasM3;
  return m;
}

}  // namespace fit
