#pragma once
// The moving mass, compliance, force factor and equivalent volume of a
// driver from fits of its impedance: with added masses or in a closed box.

#include <string>
#include <vector>

#include "fit/FitImpedance.h"

namespace fit {

constexpr double GammaP0 = 1.4 * 101325;  // Pa: air's adiabatic bulk modulus
constexpr double AirDensity = 1.204;      // kg/m^3 at 20 degrees C

struct MassReading {
  double MmsKg = 0;        // from the fitted capacitances, averaged over the runs
  double MmsFromFsKg = 0;  // M / ((fs / fs')^2 - 1), averaged: a check
};

// Mms = M Cmes / (Cmes' - Cmes) for each loaded run (addedKg[i] for
// loaded[i]). False with the reason in error when a run shows no added mass.
bool ReadAddedMass(const FitResult& free, const std::vector<FitResult>& loaded,
                   const std::vector<double>& addedKg, MassReading& out, std::string& error);

// The closed-box volume reading, Q-corrected: Vas = Vb (fc Qec / (fs Qes) - 1),
// in m^3. False with the reason when the boxed curve shows no stiffer
// suspension.
bool ReadClosedBox(const FitResult& free, const FitResult& boxed, double boxM3, double& vasM3,
                   std::string& error);

// Everything that follows from one of Mms or Vas; NaN where it needs a cone
// area that is not known (sdM2 = 0).
struct MechanicalParameters {
  double MmsKg, CmsMPerN, Bl, VasM3, Eta0, SplDb;
};
MechanicalParameters FromMovingMass(const FitResult& free, double mmsKg, double sdM2);
MechanicalParameters FromVolume(const FitResult& free, double vasM3, double sdM2);

}  // namespace fit
