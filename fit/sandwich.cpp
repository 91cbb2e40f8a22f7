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

namespace {

// The model values and the derivative rows at X[1..N] (rows[k][i], k = 1..p).
void modelRows(nlfit::TREGFUNC F, nlfit::TDERIVPROC DERIV, const nlfit::TBATCH& forms,
               const nlfit::TVECTOR& X, int32_t N, const nlfit::TVECTOR& B, int32_t p,
               std::vector<double>& model, std::vector<double> (&rows)[6]) {
  model.assign(static_cast<size_t>(N), 0.0);
  for (int k = 1; k <= p; ++k) rows[k].assign(static_cast<size_t>(N), 0.0);
  nlfit::TVECTOR d;
  nlfit::DIMVECTOR(d, 5);
  for (int32_t from = 1; from <= N; from += STRETCH) {
    const int32_t n = std::min(STRETCH, N - from + 1);
    const double* x = &X[from];
    double* m = model.data() + (from - 1);
    double* D[6] = {};
    for (int k = 1; k <= p; ++k) D[k] = rows[k].data() + (from - 1);
    if (forms.REGBATCH && forms.DERIVBATCH) {
      forms.REGBATCH(x, m, n, B);
      forms.DERIVBATCH(x, m, n, B, D);
      continue;
    }
    for (int32_t i = 0; i < n; ++i) {
      m[i] = F(x[i], B);
      DERIV(x[i], m[i], B, d);
      for (int k = 1; k <= p; ++k) D[k][i] = d[k];
    }
  }
}

}  // namespace

double NOISEBEFORE(double q, double s) { return std::max(0.0, s * s - q * q / 12); }

bool ROUNDINGAPPLIES(double q, double s) { return q > 0 && s > 0 && NOISEBEFORE(q, s) < q * q; }

void ROUNDINGFORM(const double* m, const double* const* c, int32_t P, int32_t N, double q, double s,
                  double M[6][6]) {
  const double sn2 = NOISEBEFORE(q, s);
  // cᵀc, row by row of the upper triangle.
  std::vector<double> ccv(36, 0.0);
  auto cc = [&ccv](int a, int b) -> double& {
    return ccv[static_cast<size_t>(a) * 6 + static_cast<size_t>(b)];
  };
  for (int a = 1; a <= P; ++a)
    for (int b = a; b <= P; ++b) {
      double sum = 0;
      for (int32_t i = 0; i < N; ++i) sum += c[a][i] * c[b][i];
      cc(a, b) = sum;
      M[a][b] = (sn2 + q * q / 12) * sum;
    }
  // e^(iθᵢ), θᵢ = 2π·mᵢ/q, and its powers term by term.
  std::vector<double> c1(static_cast<size_t>(N)), s1(static_cast<size_t>(N)), ck(static_cast<size_t>(N), 1.0),
      sk(static_cast<size_t>(N), 0.0);
  for (int32_t i = 0; i < N; ++i) {
    // The phase from m's remainder on the lattice keeps its digits.
    const double t = m[i] / q - std::floor(m[i] / q);
    c1[static_cast<size_t>(i)] = std::cos(2 * M_PI * t);
    s1[static_cast<size_t>(i)] = std::sin(2 * M_PI * t);
  }
  for (int32_t k = 1; k <= ROUNDINGTERMS; ++k) {
    const double damp = std::exp(-4 * M_PI * M_PI * k * k * sn2 / (q * q));
    if (damp < 1e-6) break;
    const double w = q * q * damp / (2 * M_PI * M_PI * k * k);
    double re[6] = {}, im[6] = {};
    for (int32_t i = 0; i < N; ++i) {
      const size_t u = static_cast<size_t>(i);
      const double cn = ck[u] * c1[u] - sk[u] * s1[u], sn = sk[u] * c1[u] + ck[u] * s1[u];
      ck[u] = cn;
      sk[u] = sn;
      for (int a = 1; a <= P; ++a) {
        re[a] += c[a][i] * cn;
        im[a] += c[a][i] * sn;
      }
    }
    for (int a = 1; a <= P; ++a)
      for (int b = a; b <= P; ++b) M[a][b] += w * (re[a] * re[b] + im[a] * im[b] - cc(a, b));
  }
  for (int a = 1; a <= P; ++a)
    for (int b = 1; b < a; ++b) M[a][b] = M[b][a];
}

void ROUNDINGSIGMA(nlfit::TREGFUNC F, nlfit::TDERIVPROC DERIV, const nlfit::TBATCH& forms,
                   const nlfit::TVECTOR& X, int32_t N, const nlfit::TVECTOR& B, int32_t p,
                   const nlfit::TMATRIX& V, double q, double s, double SIGMA[6]) {
  for (int k = 0; k < 6; ++k) SIGMA[k] = std::numeric_limits<double>::quiet_NaN();
  if (!ROUNDINGAPPLIES(q, s) || N <= p || p < 1 || p > 5) return;
  std::vector<double> model, rows[6];
  modelRows(F, DERIV, forms, X, N, B, p, model, rows);
  const double* cols[6] = {};
  for (int k = 1; k <= p; ++k) cols[k] = rows[k].data();
  double M[6][6] = {};
  ROUNDINGFORM(model.data(), cols, p, N, q, s, M);
  for (int k = 1; k <= p; ++k) {
    double c = 0;
    for (int i = 1; i <= p; ++i)
      for (int j = 1; j <= p; ++j) c += V[k][i] * M[i][j] * V[j][k];
    if (c > 0 && std::isfinite(c)) SIGMA[k] = std::sqrt(c);
  }
}

}  // namespace fit::sandwich
