#include "fit/sandwich.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace fit::sandwich {

namespace {

// Samples per stretch of the batch forms (their work arrays stay small).
constexpr int32_t STRETCH = 2048;
// N·R² of the squared residuals on the model value above this: the noise is
// not even (χ² with one degree of freedom beyond it in 1 of 1000 profiles).
constexpr double EVENCHI2 = 10.83;

}  // namespace

void SIGMA(nlfit::TREGFUNC F, nlfit::TDERIVPROC DERIV, const nlfit::TBATCH& forms, const nlfit::TVECTOR& X,
           const nlfit::TVECTOR& Y, int32_t N, const nlfit::TVECTOR& B, int32_t p, const nlfit::TMATRIX& V,
           double SIGMA[6]) {
  for (int k = 0; k < 6; ++k) SIGMA[k] = std::numeric_limits<double>::quiet_NaN();
  if (N <= p || p < 1 || p > 5) return;
  // The model values and residuals, then the test of even noise: the
  // squared residuals regressed on the model value (Breusch and Pagan); N·R²
  // of that regression is χ² with one degree of freedom where the noise is
  // the same everywhere.
  std::vector<double> model(static_cast<size_t>(N)), r(static_cast<size_t>(N));
  if (forms.REGBATCH)
    forms.REGBATCH(&X[1], model.data(), N, B);
  else
    for (int32_t i = 0; i < N; ++i) model[static_cast<size_t>(i)] = F(X[i + 1], B);
  double mm = 0, me = 0;
  for (int32_t i = 0; i < N; ++i) {
    r[static_cast<size_t>(i)] = Y[i + 1] - model[static_cast<size_t>(i)];
    mm += model[static_cast<size_t>(i)];
    me += r[static_cast<size_t>(i)] * r[static_cast<size_t>(i)];
  }
  mm /= N;
  me /= N;
  double smm = 0, see = 0, sme = 0;
  for (int32_t i = 0; i < N; ++i) {
    const double dm = model[static_cast<size_t>(i)] - mm;
    const double de = r[static_cast<size_t>(i)] * r[static_cast<size_t>(i)] - me;
    smm += dm * dm;
    see += de * de;
    sme += dm * de;
  }
  if (!(smm > 0 && see > 0) || N * (sme * sme / (smm * see)) < EVENCHI2) return;
  // M = Σ r² J Jᵀ, stretch by stretch.
  double M[6][6] = {};
  std::vector<double> rows[6];
  double* D[6] = {};
  for (int k = 1; k <= p; ++k) {
    rows[k].resize(STRETCH);
    D[k] = rows[k].data();
  }
  nlfit::TVECTOR d;
  nlfit::DIMVECTOR(d, 5);
  for (int32_t from = 1; from <= N; from += STRETCH) {
    const int32_t n = std::min(STRETCH, N - from + 1);
    const double* x = &X[from];
    const double* m = model.data() + (from - 1);
    if (forms.DERIVBATCH) {
      forms.DERIVBATCH(x, m, n, B, D);
    } else {
      for (int32_t i = 0; i < n; ++i) {
        DERIV(x[i], m[i], B, d);
        for (int k = 1; k <= p; ++k) D[k][i] = d[k];
      }
    }
    const double* res = r.data() + (from - 1);
    for (int32_t i = 0; i < n; ++i) {
      const double r2 = res[i] * res[i];
      for (int j = 1; j <= p; ++j)
        for (int k = j; k <= p; ++k) M[j][k] += r2 * D[j][i] * D[k][i];
    }
  }
  for (int j = 1; j <= p; ++j)
    for (int k = 1; k < j; ++k) M[j][k] = M[k][j];
  // C = V M V, its diagonal only.
  const double scale = static_cast<double>(N) / static_cast<double>(N - p);
  for (int k = 1; k <= p; ++k) {
    double c = 0;
    for (int i = 1; i <= p; ++i)
      for (int j = 1; j <= p; ++j) c += V[k][i] * M[i][j] * V[j][k];
    c *= scale;
    if (c > 0 && std::isfinite(c)) SIGMA[k] = std::sqrt(c);
  }
}

}  // namespace fit::sandwich
