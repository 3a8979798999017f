#pragma once
// Impedance curves put straight into a slot, as a load would leave them.

#include <cmath>
#include <complex>
#include <initializer_list>
#include <numbers>
#include <vector>

#include "state/ProgramState.h"

inline void FillSlot(int16_t slot, const std::vector<double>& freqHz,
                     const std::vector<double>& levelOhm) {
  SpectrumSlot& s = State.Slots[slot];
  for (size_t k = 0; k < levelOhm.size(); ++k) {
    s.Frequency[k] = freqHz[k];
    s.Level[k] = levelOhm[k];
    s.Phase[k] = 0.0;
  }
  s.LineCount = static_cast<int16_t>(HeaderLines + levelOhm.size());
  s.Loaded = true;
  s.IsImpedance = true;
}

// Levels at the frequencies 10, 20, 30, ... Hz.
inline void FillSlot(int16_t slot, const std::vector<double>& levelOhm) {
  std::vector<double> freqHz;
  for (size_t k = 0; k < levelOhm.size(); ++k) freqHz.push_back(10.0 * static_cast<double>(k + 1));
  FillSlot(slot, freqHz, levelOhm);
}

struct DriverModel {
  double Re;  // ohm
  double Fs;  // Hz
  double Qms;
  double Qes;
  double LeMh;  // mH
};

// |Z| of the electro-mechanical model Re + jwLe + Res / (1 + jQms(f/fs - fs/f)),
// Res = Re Qms / Qes.
inline double ModelImpedance(const DriverModel& d, double f) {
  const double res = d.Re * d.Qms / d.Qes;
  const std::complex<double> motional =
      res / std::complex<double>(1.0, d.Qms * (f / d.Fs - d.Fs / f));
  const std::complex<double> z =
      std::complex<double>(d.Re, 2 * std::numbers::pi * f * d.LeMh / 1000.0) + motional;
  return std::abs(z);
}

// The model sampled at 1/24 octave from 10 Hz up to 20 kHz.
inline void FillSlotFromModel(int16_t slot, const DriverModel& d) {
  std::vector<double> freqHz, levelOhm;
  for (int k = 0; 10.0 * std::pow(2.0, k / 24.0) <= 20000.0; ++k) {
    double f = 10.0 * std::pow(2.0, k / 24.0);
    freqHz.push_back(f);
    levelOhm.push_back(ModelImpedance(d, f));
  }
  FillSlot(slot, freqHz, levelOhm);
}
