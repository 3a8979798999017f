#pragma once
// The Thiele/Small parameters of a loudspeaker and its equivalent network.

struct TSParameters {
  double Fmax;  // Hz, frequency of the resonance peak
  double Zmax;  // ohm, magnitude at the resonance
  double Fmin;  // Hz, frequency of the smallest magnitude
  double Zmin;  // ohm, the smallest magnitude
  double Rdc;   // ohm, DC resistance of the voice coil (= Zmin)
  double Z3dB;  // ohm, sqrt(Zmax * Rdc)
  double Flow;  // Hz, lower -3 dB frequency
  double Fup;   // Hz, upper -3 dB frequency
  double Err;   // fraction, 1 - sqrt(Flow * Fup) / Fmax
  double Qmec;  // mechanical Q
  double Qele;  // electrical Q
  double Qtot;  // total Q
  double Cls;   // uF, equivalent network
  double Rls;   // ohm, equivalent network
  double Lls;   // mH, equivalent network
  double Lvc;   // mH, voice-coil inductance
};
