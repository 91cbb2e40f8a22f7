#include "fit/sandwich.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace fit::sandwich {

namespace {

// Samples per stretch of the batch forms (their work arrays stay small).
constexpr int32_t STRETCH = 2048;

}  // namespace

void SIGMA(nlfit::TREGFUNC F, nlfit::TDERIVPROC DERIV, const nlfit::TBATCH& forms, const nlfit::TVECTOR& X,
           const nlfit::TVECTOR& Y, int32_t N, const nlfit::TVECTOR& B, int32_t p, const nlfit::TMATRIX& V,
           double SIGMA[6]) {
  for (int k = 0; k < 6; ++k) SIGMA[k] = std::numeric_limits<double>::quiet_NaN();
  if (N <= p || p < 1 || p > 5) return;
  // M = Σ r² J Jᵀ, stretch by stretch.
  double M[6][6] = {};
  std::vector<double> model(STRETCH), rows[6];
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
    if (forms.REGBATCH)
      forms.REGBATCH(x, model.data(), n, B);
    else
      for (int32_t i = 0; i < n; ++i) model[i] = F(x[i], B);
    if (forms.DERIVBATCH) {
      forms.DERIVBATCH(x, model.data(), n, B, D);
    } else {
      for (int32_t i = 0; i < n; ++i) {
        DERIV(x[i], model[i], B, d);
        for (int k = 1; k <= p; ++k) D[k][i] = d[k];
      }
    }
    for (int32_t i = 0; i < n; ++i) {
      const double r = Y[from + i] - model[i], r2 = r * r;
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
