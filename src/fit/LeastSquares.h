#pragma once
// A small dense Levenberg-Marquardt solver for a dozen parameters and a few
// hundred residuals, with box bounds and held parameters.

#include <functional>
#include <vector>

namespace fit {

// Fills residuals[m] and, row by row, jacobian[m * n] at x[n].
using ResidualFunction = std::function<void(const double* x, double* residuals, double* jacobian)>;

struct LeastSquaresProblem {
  int ParameterCount = 0;
  int ResidualCount = 0;
  ResidualFunction Evaluate;
  const double* Lower = nullptr;  // bounds of x; a parameter whose bounds meet is held
  const double* Upper = nullptr;
  int MaxIterations = 200;
  double RelativeTolerance = 1e-9;  // an accepted step that lowers the cost by less ends it
};

struct LeastSquaresResult {
  bool Converged = false;  // stopped by a small step or a small change, not by the count
  int Iterations = 0;
  double Cost = 0;  // half the sum of squared residuals
};

// Improves x (within the bounds) in place.
LeastSquaresResult SolveLeastSquares(const LeastSquaresProblem& problem, double* x);

// The (pseudo-)inverse of J^T J at x over the parameters that are neither
// held nor at a bound (their rows and columns are zero), n x n row by row;
// false when a free parameter does not touch the residuals at all.
bool InverseNormalMatrix(const LeastSquaresProblem& problem, const double* x,
                         std::vector<double>& inverse, std::vector<double>& residuals);

}  // namespace fit
