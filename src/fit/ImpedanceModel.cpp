#include "fit/ImpedanceModel.h"

#include <cmath>
#include <numbers>

namespace fit {

namespace {

constexpr double Ln10 = std::numbers::ln10;
constexpr double HalfPi = std::numbers::pi / 2;
const double LnOmega1k = std::log(2 * std::numbers::pi * 1000.0);

// 1 / z without the library's careful complex division, which costs more
// than the whole rest of a point; the values here are never near overflow.
inline Complex Inverse(Complex z) {
  const double d = 1.0 / (z.real() * z.real() + z.imag() * z.imag());
  return {z.real() * d, -z.imag() * d};
}

}  // namespace

ModelValues MakeModelValues(CoilKind kind, const Parameters& x) {
  ModelValues v;
  v.Kind = kind;
  v.Re = std::exp(x[ReIndex]);
  v.LnOmegaS = x[FsIndex] + std::log(2 * std::numbers::pi);
  const double omegaS = std::exp(v.LnOmegaS);
  const double qms = std::exp(x[QmsIndex]);
  const double qes = std::exp(x[QesIndex]);
  v.Lambda = x[LambdaIndex];
  v.Res = v.Re * qms / qes;
  v.Cmes = qes / (omegaS * v.Re);
  v.Lces = v.Re / (omegaS * qes);
  if (kind == LadderCoil) {
    v.Le = std::exp(x[LeIndex]);
    v.L2 = std::exp(x[L2Index]);
    v.R2 = std::exp(x[Corner2Index]) * v.L2;
    v.L3 = std::exp(x[L3Index]);
    v.R3 = std::exp(x[Corner3Index]) * v.L3;
  } else {
    v.K = std::exp(x[KIndex]);
    v.Exponent = x[ExponentIndex];
    v.Turn = std::polar(1.0, v.Exponent * HalfPi);
  }
  return v;
}

int ParameterCount(CoilKind kind) {
  return kind == LadderCoil ? CoilFirst + 5 : CoilFirst + 2;
}

const char* CoilKindName(CoilKind kind) {
  return kind == LadderCoil ? "ladder" : "semi-inductance";
}

bool IsLogParameter(CoilKind kind, int i) {
  if (i == LambdaIndex) return false;
  if (kind == SemiInductanceCoil && i == ExponentIndex) return false;
  return true;
}

double NaturalValue(CoilKind kind, const Parameters& x, int i) {
  return IsLogParameter(kind, i) ? std::exp(x[i]) : x[i];
}

double FitCoordinate(CoilKind kind, int i, double natural) {
  return IsLogParameter(kind, i) ? std::log(natural) : natural;
}

ModelFrequency MakeModelFrequency(double hz) {
  const double omega = 2 * std::numbers::pi * hz;
  return {omega, std::log(omega)};
}

// The motional branch; with dY, its admittance's derivatives by ln Re,
// ln fs, ln Qms, ln Qes and lambda.
static Complex Motional(const ModelValues& v, const ModelFrequency& at, Complex* dY) {
  const Complex creepLog((at.LnOmega - v.LnOmegaS) / Ln10, HalfPi / Ln10);  // log10(jw/ws)
  const Complex creep = 1.0 - v.Lambda * creepLog;
  const double a = 1.0 / v.Res;
  const Complex b(0.0, at.Omega * v.Cmes);
  const Complex t = Inverse(Complex(0.0, at.Omega * v.Lces) * creep);
  const Complex y = a + b + t;
  if (dY != nullptr) {
    const Complex tOverC = t * Inverse(creep);
    dY[0] = -a - b - t;
    dY[1] = -b + t - tOverC * (v.Lambda / Ln10);
    dY[2] = -a;
    dY[3] = a + b + t;
    dY[4] = tOverC * creepLog;
  }
  return Inverse(y);
}

static Complex Parallel(double omega, double l, double r) {
  const Complex s(0.0, omega * l);
  return s * r * Inverse(r + s);
}

static Complex Coil(const ModelValues& v, const ModelFrequency& at) {
  if (v.Kind == LadderCoil) {
    return Complex(0.0, at.Omega * v.Le) + Parallel(at.Omega, v.L2, v.R2) +
           Parallel(at.Omega, v.L3, v.R3);
  }
  return v.K * std::exp(v.Exponent * (at.LnOmega - LnOmega1k)) * v.Turn;
}

ModelParts EvaluateModel(const ModelValues& v, const ModelFrequency& at) {
  ModelParts parts;
  parts.Motional = Motional(v, at, nullptr);
  parts.Coil = Coil(v, at);
  parts.Total = v.Re + parts.Coil + parts.Motional;
  return parts;
}

ModelParts EvaluateModel(CoilKind kind, const Parameters& x, const ModelFrequency& at) {
  return EvaluateModel(MakeModelValues(kind, x), at);
}

Complex EvaluateModelWithDerivatives(const ModelValues& v, const ModelFrequency& at, Complex* d) {
  Complex dY[5];
  const Complex zm = Motional(v, at, dY);
  const Complex z2 = -zm * zm;
  for (int i = 0; i < 5; ++i) d[i] = z2 * dY[i];
  d[ReIndex] += v.Re;
  Complex coil;
  if (v.Kind == LadderCoil) {
    const Complex le(0.0, at.Omega * v.Le);
    d[LeIndex] = le;
    coil = le;
    const double ls[2] = {v.L2, v.L3}, rs[2] = {v.R2, v.R3};
    for (int k = 0; k < 2; ++k) {
      const int li = k == 0 ? L2Index : L3Index;
      const Complex s(0.0, at.Omega * ls[k]);
      const double r = rs[k];
      const Complex inv = Inverse(r + s);
      const Complex stage = s * r * inv;
      coil += stage;
      d[li] = stage;  // L and R = w L scaled together
      d[li + 1] = r * s * s * inv * inv;
    }
  } else {
    const double lnRatio = at.LnOmega - LnOmega1k;
    coil = v.K * std::exp(v.Exponent * lnRatio) * v.Turn;
    d[KIndex] = coil;
    d[ExponentIndex] = coil * Complex(lnRatio, HalfPi);
  }
  return v.Re + coil + zm;
}

Complex MotionalWithRe(const ModelValues& v, double hz) {
  return v.Re + Motional(v, MakeModelFrequency(hz), nullptr);
}

}  // namespace fit
