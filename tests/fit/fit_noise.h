// How closely a least-squares fit can recover the parameters a noisy profile
// was made with: the standard error of parameter j is sigma * sqrt(C[j][j]),
// C = (J'J)^-1 and J the model's derivatives at the true parameters over the
// fitted positions. Fit tests accept a result within a few standard errors.
#pragma once

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "fit/fitunit.h"

namespace fitnoise {

// Parameters 1..npar (4: single slit, 5: double slit); element 0 unused.
inline std::array<double, 6> STDERRORS(const std::vector<double>& xs, const nlfit::TVECTOR& trueB, int npar,
                                       double sigma) {
  double a[6][12] = {};
  nlfit::TVECTOR d;
  nlfit::DIMVECTOR(d, 5);
  for (double x : xs) {
    if (npar == 5)
      fit::fitunit::DERIVPROC2(x, 0.0, trueB, d);
    else
      fit::fitunit::DERIVPROC(x, 0.0, trueB, d);
    for (int i = 1; i <= npar; ++i)
      for (int j = 1; j <= npar; ++j) a[i][j] += d[i] * d[j];
  }
  // Gauss-Jordan with partial pivoting on [J'J | I].
  for (int i = 1; i <= npar; ++i) a[i][npar + i] = 1.0;
  for (int c = 1; c <= npar; ++c) {
    int p = c;
    for (int r = c + 1; r <= npar; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    for (int k = 1; k <= 2 * npar; ++k) std::swap(a[c][k], a[p][k]);
    const double piv = a[c][c];
    for (int k = 1; k <= 2 * npar; ++k) a[c][k] /= piv;
    for (int r = 1; r <= npar; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (int k = 1; k <= 2 * npar; ++k) a[r][k] -= f * a[c][k];
    }
  }
  std::array<double, 6> se{};
  for (int i = 1; i <= npar; ++i) se[static_cast<size_t>(i)] = sigma * std::sqrt(a[i][npar + i]);
  return se;
}

}  // namespace fitnoise
