#pragma once
// The electro-mechanical model of a loudspeaker driver's impedance that
// lyratool fit adjusts to a measured curve:
//
//   Z = Re + Zcoil + Zmot
//
// Zmot is the motional branch Res || Lces || Cmes, with the suspension's
// creep: the compliance (Lces) is multiplied by 1 - lambda * log10(jw / ws).
// Zcoil is either a ladder Le + (L2 || R2) + (L3 || R3) or a
// semi-inductance K * (jw / w0)^n with w0 = 2 pi 1 kHz.
//
// Parameters are held in the fit's own coordinates: the natural logarithm of
// every positive value, lambda and n as they are.

#include <array>
#include <complex>

namespace fit {

using Complex = std::complex<double>;

enum CoilKind { LadderCoil = 0, SemiInductanceCoil = 1 };
constexpr int CoilKindCount = 2;

// Positions in the parameter vector; the coil's parameters follow CoilFirst.
enum : int { ReIndex = 0, FsIndex, QmsIndex, QesIndex, LambdaIndex, CoilFirst };
// Ladder: Le, L2, w2, L3, w3 (henry, rad/s), each stage's resistance being
// R = w L, so that its corner w is bounded to where a stage is a coil's loss
// and not a resistor in series with Re. Semi-inductance: K (ohm), n.
enum : int { LeIndex = CoilFirst, L2Index, Corner2Index, L3Index, Corner3Index };
enum : int { KIndex = CoilFirst, ExponentIndex };
constexpr int MaxParameters = CoilFirst + 5;

int ParameterCount(CoilKind kind);
const char* CoilKindName(CoilKind kind);  // "ladder", "semi-inductance"
// Whether parameter i is held as a logarithm.
bool IsLogParameter(CoilKind kind, int i);

using Parameters = std::array<double, MaxParameters>;  // fit coordinates

// The value in natural units (ohm, Hz, henry, none) of parameter i.
double NaturalValue(CoilKind kind, const Parameters& x, int i);
double FitCoordinate(CoilKind kind, int i, double natural);

// One frequency the model is evaluated at, with what depends on it alone.
struct ModelFrequency {
  double Omega;    // rad/s
  double LnOmega;  // ln(Omega)
};
ModelFrequency MakeModelFrequency(double hz);

// The parameters in natural units, worked out once for many frequencies.
struct ModelValues {
  CoilKind Kind = LadderCoil;
  double Re = 0, LnOmegaS = 0, Lambda = 0;
  double Res = 0, Cmes = 0, Lces = 0;             // ohm, farad, henry
  double Le = 0, L2 = 0, R2 = 0, L3 = 0, R3 = 0;  // ladder
  double K = 0, Exponent = 0;                     // semi-inductance
  Complex Turn;                                   // j^Exponent
};
ModelValues MakeModelValues(CoilKind kind, const Parameters& x);

// The model's parts at one frequency.
struct ModelParts {
  Complex Coil;
  Complex Motional;
  Complex Total;  // Re + Coil + Motional
};
ModelParts EvaluateModel(const ModelValues& v, const ModelFrequency& at);
ModelParts EvaluateModel(CoilKind kind, const Parameters& x, const ModelFrequency& at);

// Z and its derivatives dZ/dx[i] for i < ParameterCount(kind).
Complex EvaluateModelWithDerivatives(const ModelValues& v, const ModelFrequency& at,
                                     Complex* derivatives);

// Re + Zmot, the coil removed: what the classic reading looks at.
Complex MotionalWithRe(const ModelValues& v, double hz);

}  // namespace fit
