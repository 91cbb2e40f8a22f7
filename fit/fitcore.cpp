#include "fit/fitcore.h"

#include <algorithm>
#include <cmath>

#include "fit/aperture.h"
#include "fit/edgemodel.h"
#include "fit/noise.h"
#include "fit/sandwich.h"

namespace fit::fitcore {

using nlfit::TMATRIX;
using nlfit::TVECTOR;

namespace {

constexpr int32_t MAXITER = 1000;

}  // namespace

const fit::fitunit::TBOUND EDGEBOUNDS[6] = {{0, 0},       {0.001, 10000}, {-250, 250},
                                            {0.001, 100}, {0, 10000},     {0, 0}};

nlfit::TREGFUNC MODELFUNC(TMODEL M, int side, double apertureMm) {
  if (apertureMm > 0) return fit::aperture::MODELFUNC(M, side);
  switch (M) {
    case TMODEL::DOUBLE: return fit::fitunit::MODEL2;
    case TMODEL::EDGE: return fit::edgemodel::MODELFUNC(side);
    default: return fit::fitunit::MODEL1;
  }
}

nlfit::TDERIVPROC DERIVFUNC(TMODEL M, int side, double apertureMm) {
  if (apertureMm > 0) return fit::aperture::DERIVFUNC(M, side);
  switch (M) {
    case TMODEL::DOUBLE: return fit::fitunit::DERIVPROC2;
    case TMODEL::EDGE: return fit::edgemodel::DERIVFUNC(side);
    default: return fit::fitunit::DERIVPROC;
  }
}

nlfit::TBATCH FORMS(TMODEL M, int side, fit::vec::TISA P, double apertureMm, bool batch) {
  if (!batch) return {};
  if (apertureMm > 0) return fit::aperture::BATCH(M, side);
  if (M != TMODEL::EDGE) return fit::fitunit::SLITBATCH(M == TMODEL::DOUBLE, P);
  return fit::edgemodel::EDGEBATCH(side, P);
}

int32_t FITDATA(TMODEL M, const TVECTOR& X, const TVECTOR& Y, int32_t N, const TVECTOR& B, const TMATRIX& V,
                const fit::fitunit::TBOUND* bounds, bool batch, fit::vec::TISA P, nlfit::TENGINE& ENGINE,
                int side, double tol, double apertureMm, bool fitAperture) {
  const int32_t lastPar = NPARAMS(M);
  const uint8_t bounded = M == TMODEL::EDGE ? 4 : 5;
  for (uint8_t k = 1; k <= bounded; ++k) ENGINE.SETPARAMBOUNDS(k, bounds[k].lower, bounds[k].upper);
  // The engine refuses a starting value of exactly 0 (a centre picked at
  // 0.0 mm, a background sample of 0 mV); such a value starts just beside 0.
  for (int32_t k = 1; k <= lastPar; ++k)
    if (B[k] == 0.0) B[k] = 1e-9;
  const bool box = apertureMm > 0;
  if (box) {
    // The averaged models read the aperture from B[0], which the engine hands
    // through unfitted (or fits from it, with fitAperture).
    B[0] = apertureMm;
    if (fitAperture) ENGINE.SETPARAMBOUNDS(0, fit::aperture::APERTUREMIN, fit::aperture::APERTUREMAX);
  }
  ENGINE.NLFIT(MODELFUNC(M, side, apertureMm), DERIVFUNC(M, side, apertureMm), X, Y, 1, N, MAXITER, tol, B,
               box && fitAperture ? 0 : 1, lastPar, V, FORMS(M, side, P, apertureMm, batch));
  return nlfit::MATHERR();
}

void WIDENSIGMA(TMODEL M, int side, bool batch, fit::vec::TISA P, const TVECTOR& X, const TVECTOR& Y,
                int32_t N, const TVECTOR& B, const TMATRIX& V, fit::fitresult::TRESULT& r,
                double apertureMm) {
  if (!r.valid) return;
  double sigma[6];
  fit::sandwich::SIGMA(MODELFUNC(M, side, apertureMm), DERIVFUNC(M, side, apertureMm),
                       FORMS(M, side, P, apertureMm, batch), X, Y, N, B, NPARAMS(M), V, sigma);
  for (int k = 1; k <= NPARAMS(M); ++k)
    if (!(sigma[k] > fit::sandwich::CLEARLY * r.SIGMA[k])) sigma[k] = r.SIGMA[k];
  // Readings rounded more coarsely than their noise: the rounding's shared
  // errors, where they give more.
  if (r.STEP > 0) {
    double rounding[6];
    fit::sandwich::ROUNDINGSIGMA(MODELFUNC(M, side, apertureMm), DERIVFUNC(M, side, apertureMm),
                                 FORMS(M, side, P, apertureMm, batch), X, N, B, NPARAMS(M), V, r.STEP, r.S,
                                 rounding);
    for (int k = 1; k <= NPARAMS(M); ++k)
      if (rounding[k] > sigma[k]) sigma[k] = rounding[k];
  }
  fit::fitresult::WIDENSIGMA(r, sigma);
}

TOUTPUT FIT(const TINPUT& IN) {
  TOUTPUT out;
  const int32_t N = static_cast<int32_t>(std::min(IN.X.size(), IN.Y.size()));
  TVECTOR X, Y, B;
  TMATRIX V;
  // The engine indexes up to MAXSIZE; longer inputs are refused as a fit
  // with too few usable samples would be.
  const int32_t n = N <= nlfit::MAXSIZE ? N : 0;
  nlfit::DIMVECTOR(X, std::max(n, 1));
  nlfit::DIMVECTOR(Y, std::max(n, 1));
  for (int32_t i = 1; i <= n; ++i) {
    X[i] = IN.X[static_cast<size_t>(i - 1)];
    Y[i] = IN.Y[static_cast<size_t>(i - 1)];
  }
  const bool edge = IN.model == TMODEL::EDGE;
  // Readings on an ADC's lattice of step q read a dark room as 0, and the
  // background the least squares put under them lies up to q/2 below 0:
  // the background's lower bound is q/2 lower for them. Held at 0, the
  // engine could not reach that minimum (every step towards it leaves the
  // bounds) and would stop where it started.
  fit::fitunit::TBOUND bounds[6];
  std::copy(edge ? EDGEBOUNDS : IN.bounds, (edge ? EDGEBOUNDS : IN.bounds) + 6, bounds);
  if (n > 0) bounds[4].lower -= 0.5 * fit::noise::READINGSTEP(&Y[1], static_cast<size_t>(n));
  nlfit::DIMVECTOR(B, 5);
  // A start outside the bounds (often another fit's result, whose last,
  // undamped step left them: a background just below 0 on a dark room that
  // an ADC reads as 0) starts on the bound: outside, every point the engine
  // tries is 1e30 and it would end where it began.
  for (int32_t k = 1; k <= 5; ++k) {
    B[k] = IN.B[k];
    if (k <= NPARAMS(IN.model) && bounds[k].lower <= bounds[k].upper)
      B[k] = std::clamp(B[k], bounds[k].lower, bounds[k].upper);
  }
  nlfit::DIMMATRIX(V, 5, 5);

  nlfit::TENGINE engine;
  engine.SETTHREADS(IN.threads);
  const int side = IN.side < 0 ? -1 : 1;
  const double aperture = IN.apertureMm > 0 ? IN.apertureMm : 0;
  const bool fitted = IN.fitAperture && aperture > 0;
  const int32_t err =
      FITDATA(IN.model, X, Y, n, B, V, bounds, IN.batch, IN.path, engine, side, IN.tol, aperture, fitted);
  out.summary = engine.SUMMARY();
  for (int32_t k = 0; k <= 5; ++k) out.B[k] = B[k];
  for (int32_t i = 0; i <= 5; ++i)
    for (int32_t j = 0; j <= 5; ++j) out.V[i][j] = V[i][j];
  const fit::TMODEL kind = edge                         ? fit::TMODEL::EDGE
                           : IN.model == TMODEL::DOUBLE ? fit::TMODEL::DOUBLE
                                                        : fit::TMODEL::SINGLE;
  const nlfit::TBATCH forms = FORMS(IN.model, side, IN.path, aperture, IN.batch);
  out.result =
      fit::fitresult::COMPUTE(kind, MODELFUNC(IN.model, side, aperture), B, V, X, Y, n, err, IN.clipped,
                              IN.lambdaNm, IN.distMm, bounds, side, B[0], fitted, forms.REGBATCH);
  // A fit that only makes a start for another (a looser tolerance) shows no
  // σ: the wider estimates are formed for the fits that are results.
  if (!fitted && !(IN.tol > FITTOL))
    WIDENSIGMA(IN.model, side, IN.batch, IN.path, X, Y, n, B, V, out.result, aperture);
  return out;
}

double SSR(const TOUTPUT& out) { return std::isfinite(out.result.SSR) ? out.result.SSR : out.summary.SSR; }

namespace {

// Gauss-Newton steps at most (each one pass of derivatives and two of values,
// and one more for each doubling), and the longest multiple of a step tried.
constexpr int32_t GNSTEPS = 6;
constexpr double GNFURTHEST = 16;
// A step shrinking by less than this share of the last falls short.
constexpr double GNLINEAR = 0.25;

// B + t·δ (1..p; the rest of B as it is) into to; false where it leaves the
// bounds.
bool along(const TVECTOR& B, const double* delta, double t, int32_t p, const fit::fitunit::TBOUND* bounds,
           TVECTOR& to) {
  for (int32_t k = 1; k <= 5; ++k) to[k] = B[k] + (k <= p ? t * delta[k] : 0);
  for (int32_t k = 1; k <= p; ++k)
    if (!(to[k] >= bounds[k].lower && to[k] <= bounds[k].upper)) return false;
  return true;
}

// The sum of squares at B over X[0..n−1], Y (the model's values into m),
// stretch by stretch; with D, the normal equations' G = Jᵀr and H = JᵀJ
// (1..p) as well.
double normalSums(const nlfit::TBATCH& f, const std::vector<double>& X, const std::vector<double>& Y,
                  const TVECTOR& B, int32_t p, double (*H)[6], double* G) {
  double ssr = 0;
  double m[nlfit::BLOCK], cols[6][nlfit::BLOCK];
  double* D[6];
  for (int32_t k = 0; k < 6; ++k) D[k] = cols[k];
  for (size_t k0 = 0; k0 < X.size(); k0 += nlfit::BLOCK) {
    const auto n = static_cast<int32_t>(std::min<size_t>(nlfit::BLOCK, X.size() - k0));
    f.REGBATCH(X.data() + k0, m, n, B);
    for (int32_t i = 0; i < n; ++i) m[i] = Y[k0 + static_cast<size_t>(i)] - m[i];
    for (int32_t i = 0; i < n; ++i) ssr += m[i] * m[i];
    if (!H) continue;
    // The derivative forms read the model values; the residuals are kept in m.
    double y[nlfit::BLOCK];
    for (int32_t i = 0; i < n; ++i) y[i] = Y[k0 + static_cast<size_t>(i)] - m[i];
    f.DERIVBATCH(X.data() + k0, y, n, B, D);
    for (int32_t a = 1; a <= p; ++a) {
      for (int32_t i = 0; i < n; ++i) G[a] += D[a][i] * m[i];
      for (int32_t b = a; b <= p; ++b)
        for (int32_t i = 0; i < n; ++i) H[a][b] += D[a][i] * D[b][i];
    }
  }
  return ssr;
}

// H·δ = G (1..p, H's upper triangle given) by Gaussian elimination with
// partial pivoting; false when singular.
bool solve(double (*H)[6], const double* G, int32_t p, double* delta) {
  double A[6][7] = {};
  for (int32_t a = 1; a <= p; ++a) {
    for (int32_t b = 1; b <= p; ++b) A[a][b] = a <= b ? H[a][b] : H[b][a];
    A[a][6] = G[a];
  }
  for (int32_t c = 1; c <= p; ++c) {
    int32_t piv = c;
    for (int32_t r = c + 1; r <= p; ++r)
      if (std::fabs(A[r][c]) > std::fabs(A[piv][c])) piv = r;
    if (!(std::fabs(A[piv][c]) > 0)) return false;
    for (int32_t k = 1; k <= 6; ++k) std::swap(A[c][k], A[piv][k]);
    for (int32_t r = c + 1; r <= p; ++r) {
      const double q = A[r][c] / A[c][c];
      for (int32_t k = c; k <= 6; ++k) A[r][k] -= q * A[c][k];
    }
  }
  for (int32_t c = p; c >= 1; --c) {
    double v = A[c][6];
    for (int32_t k = c + 1; k <= p; ++k) v -= A[c][k] * delta[k];
    delta[c] = v / A[c][c];
  }
  for (int32_t c = 1; c <= p; ++c)
    if (!std::isfinite(delta[c])) return false;
  return true;
}

// The step δ in units of the tolerance: the largest |δk| over tol·|Bk| (as
// the engine's test of convergence takes it).
double toleranceUnits(const TVECTOR& B, const double* delta, int32_t p, double tol) {
  double size = 0;
  for (int32_t k = 1; k <= p; ++k)
    size = std::max(size, std::fabs(delta[k]) / std::max(tol * std::fabs(B[k]), nlfit::MACHEP));
  return size;
}

// On from B + δ along δ, twice as far each time while the sum of squares
// still falls below after: the furthest such point into moved, its multiple
// of δ into t; returns its sum.
double further(const nlfit::TBATCH& f, const std::vector<double>& X, const std::vector<double>& Y,
               const TVECTOR& B, const double* delta, int32_t p, const fit::fitunit::TBOUND* bounds,
               double after, TVECTOR& moved, double& t) {
  TVECTOR there;
  nlfit::DIMVECTOR(there, 5);
  there[0] = B[0];
  for (double m = 2; m <= GNFURTHEST && along(B, delta, m, p, bounds, there); m *= 2) {
    const double s = normalSums(f, X, Y, there, p, nullptr, nullptr);
    if (!(s < after)) break;
    after = s;
    t = m;
    for (int32_t k = 1; k <= 5; ++k) moved[k] = there[k];
  }
  return after;
}

}  // namespace

void GAUSSNEWTON(TINPUT& IN) {
  const size_t n = std::min(IN.X.size(), IN.Y.size());
  const int32_t p = NPARAMS(IN.model);
  if (n <= static_cast<size_t>(p) || IN.fitAperture) return;
  const int side = IN.side < 0 ? -1 : 1;
  const double aperture = IN.apertureMm > 0 ? IN.apertureMm : 0;
  const nlfit::TBATCH f = FORMS(IN.model, side, IN.path, aperture, true);
  if (!f.REGBATCH || !f.DERIVBATCH) return;
  const fit::fitunit::TBOUND* bounds = IN.model == TMODEL::EDGE ? EDGEBOUNDS : IN.bounds;
  TVECTOR B;
  nlfit::DIMVECTOR(B, 5);
  B[0] = aperture;
  for (int32_t k = 1; k <= 5; ++k) B[k] = IN.B[k];
  const std::vector<double> X(IN.X.begin(), IN.X.begin() + static_cast<std::ptrdiff_t>(n));
  const std::vector<double> Y(IN.Y.begin(), IN.Y.begin() + static_cast<std::ptrdiff_t>(n));
  TVECTOR moved;
  nlfit::DIMVECTOR(moved, 5);
  moved[0] = aperture;
  double last = 0;      // the last step's move in units of the tolerance
  bool curved = false;  // a step fell short
  for (int32_t step = 0; step < GNSTEPS; ++step) {
    double H[6][6] = {}, G[6] = {}, delta[6] = {};
    const double before = normalSums(f, X, Y, B, p, H, G);
    if (!solve(H, G, p, delta)) return;
    if (!along(B, delta, 1, p, bounds, moved)) return;
    double after = normalSums(f, X, Y, moved, p, nullptr, nullptr);
    if (!(after < before)) return;
    const double size = toleranceUnits(B, delta, p, IN.tol);
    // Steps that shrink by less than GNLINEAR each fall short of the minimum
    // by about the same share (where the residuals curve the sum of squares:
    // far fringes near the noise): on along the step then.
    const double shrink = last > 0 ? size / last : 0;
    double t = 1;
    curved = curved || shrink > GNLINEAR;
    if (shrink > GNLINEAR) after = further(f, X, Y, B, delta, p, bounds, after, moved, t);
    for (int32_t k = 1; k <= p; ++k) IN.B[k] = B[k] = moved[k];
    // Close enough: this step moved no parameter by its share tol (the fit's
    // own test of convergence, which then needs one iteration only), or the
    // steps shrink fast and the next would not move one by tol or would
    // change the sum of squares by less than a millionth (once they fell
    // short, only the first).
    const bool fast = last > 0 && shrink <= GNLINEAR && !curved;
    if (t * size < 1 || (fast && (size * shrink < 1 || before - after < 1e-6 * after))) return;
    last = t * size;
  }
}

}  // namespace fit::fitcore
