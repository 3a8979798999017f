#include "fit/LeastSquares.h"

#include <algorithm>
#include <cmath>

namespace fit {

namespace {

// Solves a * out = b for a symmetric positive definite n x n a; false when a
// is not positive definite.
bool CholeskySolve(std::vector<double> a, int n, const double* b, double* out) {
  for (int j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (int k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
    if (!(d > 0)) return false;
    d = std::sqrt(d);
    a[j * n + j] = d;
    for (int i = j + 1; i < n; ++i) {
      double s = a[i * n + j];
      for (int k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
      a[i * n + j] = s / d;
    }
  }
  for (int i = 0; i < n; ++i) {
    double s = b[i];
    for (int k = 0; k < i; ++k) s -= a[i * n + k] * out[k];
    out[i] = s / a[i * n + i];
  }
  for (int i = n - 1; i >= 0; --i) {
    double s = out[i];
    for (int k = i + 1; k < n; ++k) s -= a[k * n + i] * out[k];
    out[i] = s / a[i * n + i];
  }
  return true;
}

double HalfSquaredSum(const std::vector<double>& r) {
  double s = 0;
  for (double v : r) s += v * v;
  return 0.5 * s;
}

struct Normal {
  std::vector<double> A;  // J^T J over the free parameters
  std::vector<double> G;  // J^T r
};

void FormNormal(const std::vector<double>& jac, const std::vector<double>& r, int m, int n,
                const std::vector<int>& free, Normal& out) {
  const int f = static_cast<int>(free.size());
  out.A.assign(static_cast<size_t>(f * f), 0.0);
  out.G.assign(static_cast<size_t>(f), 0.0);
  for (int row = 0; row < m; ++row) {
    const double* jr = &jac[static_cast<size_t>(row) * n];
    const double rv = r[static_cast<size_t>(row)];
    for (int a = 0; a < f; ++a) {
      const double ja = jr[free[a]];
      if (ja == 0) continue;
      out.G[a] += ja * rv;
      double* arow = &out.A[static_cast<size_t>(a * f)];
      for (int b = 0; b <= a; ++b) arow[b] += ja * jr[free[b]];
    }
  }
  for (int a = 0; a < f; ++a)
    for (int b = a + 1; b < f; ++b) out.A[a * f + b] = out.A[b * f + a];
}

std::vector<int> FreeParameters(const LeastSquaresProblem& p) {
  std::vector<int> free;
  for (int i = 0; i < p.ParameterCount; ++i) {
    if (p.Lower == nullptr || p.Upper == nullptr || p.Lower[i] < p.Upper[i]) free.push_back(i);
  }
  return free;
}

}  // namespace

LeastSquaresResult SolveLeastSquares(const LeastSquaresProblem& p, double* x) {
  const int n = p.ParameterCount;
  const int m = p.ResidualCount;
  const std::vector<int> free = FreeParameters(p);
  const int f = static_cast<int>(free.size());
  LeastSquaresResult result;
  auto clamp = [&](double* v) {
    if (p.Lower == nullptr || p.Upper == nullptr) return;
    for (int i = 0; i < n; ++i) v[i] = std::clamp(v[i], p.Lower[i], p.Upper[i]);
  };
  clamp(x);
  std::vector<double> r(static_cast<size_t>(m)), jac(static_cast<size_t>(m) * n);
  std::vector<double> rTrial(r.size()), jacTrial(jac.size());
  p.Evaluate(x, r.data(), jac.data());
  double cost = HalfSquaredSum(r);
  if (!std::isfinite(cost)) return result;
  Normal normal;
  FormNormal(jac, r, m, n, free, normal);
  double mu = 1e-3;  // damping, relative to the diagonal of J^T J
  double nu = 2;
  std::vector<double> step(static_cast<size_t>(f)), minusG(static_cast<size_t>(f));
  std::vector<double> trial(static_cast<size_t>(n));
  for (result.Iterations = 0; result.Iterations < p.MaxIterations; ++result.Iterations) {
    double gMax = 0;
    for (int a = 0; a < f; ++a) gMax = std::max(gMax, std::fabs(normal.G[a]));
    if (f == 0 || gMax <= 1e-15 * std::max(cost, 1e-300)) {
      result.Converged = true;
      break;
    }
    std::vector<double> damped = normal.A;
    for (int a = 0; a < f; ++a) {
      damped[a * f + a] += mu * std::max(normal.A[a * f + a], 1e-12);
      minusG[a] = -normal.G[a];
    }
    if (!CholeskySolve(damped, f, minusG.data(), step.data())) {
      mu *= nu;
      nu *= 2;
      continue;
    }
    std::copy(x, x + n, trial.begin());
    double stepNorm = 0, xNorm = 0;
    for (int a = 0; a < f; ++a) trial[free[a]] += step[a];
    clamp(trial.data());
    for (int a = 0; a < f; ++a) {
      const double d = trial[free[a]] - x[free[a]];
      stepNorm += d * d;
      xNorm += x[free[a]] * x[free[a]];
    }
    if (std::sqrt(stepNorm) <= 1e-12 * (std::sqrt(xNorm) + 1e-12)) {
      result.Converged = true;
      break;
    }
    p.Evaluate(trial.data(), rTrial.data(), jacTrial.data());
    const double trialCost = HalfSquaredSum(rTrial);
    // The gain the linear model predicted, for the damping update.
    double predicted = 0;
    for (int a = 0; a < f; ++a) {
      predicted +=
          0.5 * step[a] * (mu * std::max(normal.A[a * f + a], 1e-12) * step[a] - normal.G[a]);
    }
    if (std::isfinite(trialCost) && trialCost < cost) {
      const double gain = predicted > 0 ? (cost - trialCost) / predicted : 0.5;
      const bool small = cost - trialCost <= p.RelativeTolerance * cost;
      std::copy(trial.begin(), trial.end(), x);
      r.swap(rTrial);
      jac.swap(jacTrial);
      cost = trialCost;
      FormNormal(jac, r, m, n, free, normal);
      const double t = 2 * gain - 1;
      mu *= std::max(1.0 / 3.0, 1 - t * t * t);
      nu = 2;
      if (small) {
        result.Converged = true;
        ++result.Iterations;
        break;
      }
    } else {
      mu *= nu;
      nu *= 2;
      if (mu > 1e16) {
        result.Converged = true;  // no step lowers the cost: a minimum within rounding
        break;
      }
    }
  }
  result.Cost = cost;
  return result;
}

bool InverseNormalMatrix(const LeastSquaresProblem& p, const double* x,
                         std::vector<double>& inverse, std::vector<double>& residuals) {
  const int n = p.ParameterCount;
  const int m = p.ResidualCount;
  std::vector<int> free;
  for (int i : FreeParameters(p)) {
    // A parameter held at its bound by the fit is no longer free.
    const bool atBound =
        p.Lower != nullptr && p.Upper != nullptr && (x[i] <= p.Lower[i] || x[i] >= p.Upper[i]);
    if (!atBound) free.push_back(i);
  }
  const int f = static_cast<int>(free.size());
  residuals.assign(static_cast<size_t>(m), 0.0);
  std::vector<double> jac(static_cast<size_t>(m) * n);
  p.Evaluate(x, residuals.data(), jac.data());
  Normal normal;
  FormNormal(jac, residuals, m, n, free, normal);
  inverse.assign(static_cast<size_t>(n * n), 0.0);
  // Scaled to a unit diagonal, then a pseudo-inverse through the
  // eigenvalues: a direction the curve does not see (a ladder stage that
  // does nothing) must not flood the others with rounding.
  std::vector<double> scale(static_cast<size_t>(f));
  for (int a = 0; a < f; ++a) {
    const double d = normal.A[a * f + a];
    if (!(d > 0)) return false;
    scale[a] = 1 / std::sqrt(d);
  }
  std::vector<double> s(static_cast<size_t>(f * f)), v(static_cast<size_t>(f * f), 0.0);
  for (int a = 0; a < f; ++a) {
    v[a * f + a] = 1;
    for (int b = 0; b < f; ++b) s[a * f + b] = normal.A[a * f + b] * scale[a] * scale[b];
  }
  // Cyclic Jacobi rotations until the off-diagonal part vanishes.
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0;
    for (int a = 0; a < f; ++a)
      for (int b = a + 1; b < f; ++b) off += s[a * f + b] * s[a * f + b];
    if (off < 1e-30) break;
    for (int a = 0; a < f; ++a) {
      for (int b = a + 1; b < f; ++b) {
        const double apq = s[a * f + b];
        if (std::fabs(apq) < 1e-300) continue;
        const double theta = (s[b * f + b] - s[a * f + a]) / (2 * apq);
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), sn = t * c;
        for (int k = 0; k < f; ++k) {
          const double ska = s[k * f + a], skb = s[k * f + b];
          s[k * f + a] = c * ska - sn * skb;
          s[k * f + b] = sn * ska + c * skb;
        }
        for (int k = 0; k < f; ++k) {
          const double sak = s[a * f + k], sbk = s[b * f + k];
          s[a * f + k] = c * sak - sn * sbk;
          s[b * f + k] = sn * sak + c * sbk;
        }
        for (int k = 0; k < f; ++k) {
          const double vka = v[k * f + a], vkb = v[k * f + b];
          v[k * f + a] = c * vka - sn * vkb;
          v[k * f + b] = sn * vka + c * vkb;
        }
      }
    }
  }
  double largest = 0;
  for (int a = 0; a < f; ++a) largest = std::max(largest, s[a * f + a]);
  for (int a = 0; a < f; ++a) {
    for (int b = 0; b < f; ++b) {
      double sum = 0;
      for (int k = 0; k < f; ++k) {
        const double lambda = s[k * f + k];
        if (lambda > 1e-12 * largest) sum += v[a * f + k] * v[b * f + k] / lambda;
      }
      inverse[free[a] * n + free[b]] = sum * scale[a] * scale[b];
    }
  }
  return true;
}

}  // namespace fit
