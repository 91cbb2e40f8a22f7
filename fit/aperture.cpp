#include "fit/aperture.h"

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "fit/aperture_lanes.h"
#include "fit/edgemodel.h"
#include "fit/fitunit.h"
#include "fit/vec/edgetable.h"

namespace fit::aperture {

using nlfit::TVECTOR;

namespace {

// ----- The sine integral -----------------------------------------------------
// Below SPLIT the power series (in extended precision, where its terms reach
// 40 times the sum at 8) gives Si(x)/x at the Chebyshev nodes; above it the
// continued fraction gives the auxiliary functions, in two ranges: up to
// 2·SPLIT in 1/x, beyond it in 1/x². The series lengths are where the
// coefficients fall below 1e-17 of the leading one.
constexpr double SPLIT = 8.0;
constexpr int32_t NSMALL = lanes::SINSMALL, NMID = lanes::SINMID, NFAR = lanes::SINFAR;
constexpr int32_t NODES = 64;  // Chebyshev nodes the coefficients are taken from
constexpr long double PIL = 3.141592653589793238462643383279502884L;

struct TSICOEF {
  double small[NSMALL];           // Si(x)/x in s = 2(x/8)² − 1
  double fmid[NMID], gmid[NMID];  // x·f(x), x²·g(x) in s = 32/x − 3 (8 ≤ x ≤ 16)
  double ffar[NFAR], gfar[NFAR];  // the same in s = 2(16/x)² − 1 (x ≥ 16)
};

long double siOverX(long double x) {
  long double sum = 0, term = 1;
  for (int n = 0; n < 200; ++n) {
    const long double add = term / (2 * n + 1);
    sum += add;
    if (std::fabs(add) < 1e-24L * std::fabs(sum)) break;
    term *= -x * x / ((2.0L * n + 2) * (2.0L * n + 3));
  }
  return sum;
}

// e^{ix}·E₁(ix) = g(x) − i·f(x) by the continued fraction, evaluated from its
// 400th level up (for x ≥ 8 far more than the 30 levels that reach 1e-16).
void auxiliary(long double x, long double& xf, long double& x2g) {
  using TC = std::complex<long double>;
  const TC z(0, x);
  TC t = z + TC(801);
  for (int k = 400; k >= 1; --k) t = z + TC(2.0L * k - 1) - TC(static_cast<long double>(k) * k) / t;
  const TC r = TC(1) / t;
  xf = -r.imag() * x;
  x2g = r.real() * x * x;
}

// The Chebyshev series of fn on [−1, 1] to n terms, written as the
// polynomial m[0] + m[1]·s + … + m[n−1]·s^(n−1) (the conversion in extended
// precision; the series fall off tenfold per term or faster, so the
// polynomial's terms stay near the value's size on [−1, 1] and it is
// evaluated by Horner's rule with one multiply-add per term).
template <class FN>
void chebyshev(FN fn, double* m, int32_t n) {
  constexpr int32_t MAXN = 32;
  long double vals[NODES], c[MAXN], t0[MAXN] = {1}, t1[MAXN] = {0, 1}, poly[MAXN] = {};
  for (int32_t j = 0; j < NODES; ++j) vals[j] = fn(std::cos(PIL * (j + 0.5L) / NODES));
  for (int32_t k = 0; k < n; ++k) {
    long double sum = 0;
    for (int32_t j = 0; j < NODES; ++j) sum += vals[j] * std::cos(PIL * k * (j + 0.5L) / NODES);
    c[k] = 2 * sum / NODES / (k == 0 ? 2 : 1);
  }
  // Σ c_k·T_k, with T_{k+1} = 2s·T_k − T_{k−1}.
  for (int32_t k = 0; k < n; ++k) {
    const long double* tk = k == 0 ? t0 : t1;
    for (int32_t j = 0; j < n; ++j) poly[j] += c[k] * tk[j];
    if (k >= 1) {
      long double next[MAXN] = {};
      for (int32_t j = 0; j + 1 < MAXN; ++j) next[j + 1] = 2 * t1[j];
      for (int32_t j = 0; j < MAXN; ++j) next[j] -= t0[j];
      for (int32_t j = 0; j < MAXN; ++j) {
        t0[j] = t1[j];
        t1[j] = next[j];
      }
    }
  }
  for (int32_t j = 0; j < n; ++j) m[j] = static_cast<double>(poly[j]);
}

const TSICOEF& coefficients() {
  static const TSICOEF c = [] {
    TSICOEF t{};
    chebyshev([](long double s) { return siOverX(SPLIT * std::sqrt((s + 1) / 2)); }, t.small, NSMALL);
    // x from s in each range of the auxiliary functions.
    const auto mid = [](long double s) { return 4 * SPLIT / (s + 3); };
    const auto far = [](long double s) { return 2 * SPLIT / std::sqrt((s + 1) / 2); };
    const auto xf = [](long double x) {
      long double f, g;
      auxiliary(x, f, g);
      return f;
    };
    const auto x2g = [](long double x) {
      long double f, g;
      auxiliary(x, f, g);
      return g;
    };
    chebyshev([&](long double s) { return xf(mid(s)); }, t.fmid, NMID);
    chebyshev([&](long double s) { return x2g(mid(s)); }, t.gmid, NMID);
    chebyshev([&](long double s) { return xf(far(s)); }, t.ffar, NFAR);
    chebyshev([&](long double s) { return x2g(far(s)); }, t.gfar, NFAR);
    return t;
  }();
  return c;
}

// m[0] + m[1]·s + … + m[n−1]·s^(n−1) by Horner's rule.
inline double horner(const double* m, int32_t n, double s) {
  double p = m[n - 1];
  for (int32_t k = n - 2; k >= 0; --k) p = p * s + m[k];
  return p;
}

}  // namespace

const lanes::TSISERIES& lanes::SISERIES() {
  static const lanes::TSISERIES s = [] {
    const TSICOEF& c = coefficients();
    return lanes::TSISERIES{c.small, c.fmid, c.gmid, c.ffar, c.gfar, SPLIT};
  }();
  return s;
}

double SI(double x, double sinx, double cosx) {
  const TSICOEF& c = coefficients();
  const double ax = std::fabs(x);
  if (ax <= SPLIT) return x * horner(c.small, NSMALL, ax * ax / (SPLIT * SPLIT / 2) - 1);
  if (std::isinf(x)) return std::copysign(M_PI_2, x);
  const bool mid = ax <= 2 * SPLIT;
  const double t = 2 * SPLIT / ax;
  const double s = mid ? 4 * SPLIT / ax - 3 : 2 * t * t - 1;
  const double f = horner(mid ? c.fmid : c.ffar, mid ? NMID : NFAR, s) / ax;
  const double g = horner(mid ? c.gmid : c.gfar, mid ? NMID : NFAR, s) / (ax * ax);
  // f and g belong to |x|: sin|x| = ±sin x, cos|x| = cos x.
  const double si = M_PI_2 - f * cosx - g * (x < 0 ? -sinx : sinx);
  return x < 0 ? -si : si;
}

double SI(double x) {
  if (std::fabs(x) <= SPLIT) return SI(x, 0, 0);
  return SI(x, std::sin(x), std::cos(x));
}

const TGAUSS& GAUSS() {
  static const TGAUSS rule = [] {
    TGAUSS g{};
    const int n = GLPOINTS;
    for (int i = 0; i < n; ++i) {
      long double t = std::cos(PIL * (i + 0.75L) / (n + 0.5L)), dp = 1;
      for (int it = 0; it < 100; ++it) {
        long double p0 = 1, p1 = t;
        for (int k = 2; k <= n; ++k) {
          const long double p2 = ((2 * k - 1) * t * p1 - (k - 1) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        dp = n * (t * p1 - p0) / (t * t - 1);
        const long double step = p1 / dp;
        t -= step;
        if (std::fabs(step) < 1e-21L) break;
      }
      g.t[i] = static_cast<double>(t);
      g.w[i] = static_cast<double>(1 / ((1 - t * t) * dp * dp));  // 2/(...) halved: an average
    }
    return g;
  }();
  return rule;
}

namespace {

// sin u/u and its derivative; near 0 from their series (the quotients would
// lose digits there).
inline void sinc(double u, double& s, double& d) {
  if (std::fabs(u) < 0.25) {
    const double z = u * u;
    s = 1 + z * (-1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040 + z * (1.0 / 362880 + z * (-1.0 / 39916800)))));
    d = u * (-1.0 / 3 +
             z * (1.0 / 30 + z * (-1.0 / 840 + z * (1.0 / 45360 + z * (-1.0 / 3991680 + z / 518918400)))));
    return;
  }
  const double sn = std::sin(u), cs = std::cos(u);
  s = sn / u;
  d = (cs - s) / u;
}

// ----- The slits ---------------------------------------------------------------
// Eight samples at a time in fit/aperture_lanes.cpp, the per-sample forms as
// groups of one.

lanes::TSLITPARAMS slitOf(const TVECTOR& B, bool two) {
  return {B[0], B[1], B[2], B[3], B[4], two ? B[5] : 0.0, two};
}

template <bool TWO>
double slitModel(double X, const TVECTOR& B) {
  if (!(B[0] > 0)) return TWO ? fit::fitunit::MODEL2(X, B) : fit::fitunit::MODEL1(X, B);
  double y;
  lanes::SLIT(slitOf(B, TWO), &X, 1, &y, nullptr);
  return y;
}

template <bool TWO>
void slitDeriv(double X, double Y, const TVECTOR& B, TVECTOR& D) {
  if (!(B[0] > 0)) {
    TWO ? fit::fitunit::DERIVPROC2(X, Y, B, D) : fit::fitunit::DERIVPROC(X, Y, B, D);
    return;
  }
  double c[6] = {};
  double* const cols[6] = {c, c + 1, c + 2, c + 3, c + 4, c + 5};
  lanes::SLIT(slitOf(B, TWO), &X, 1, nullptr, cols);
  for (int k = 0; k <= (TWO ? 5 : 4); ++k) D[k] = c[k];
}

template <bool TWO>
void slitRegBatch(const double* X, double* Y, int32_t N, const TVECTOR& B) {
  if (!(B[0] > 0)) {
    for (int32_t k = 0; k < N; ++k) Y[k] = slitModel<TWO>(X[k], B);
    return;
  }
  static_assert(nlfit::BLOCK <= lanes::SCANMAX, "the engine's stretches fit the scan's buffers");
  if (lanes::SLITSCAN(slitOf(B, TWO), X, N, Y)) return;
  lanes::SLIT(slitOf(B, TWO), X, N, Y, nullptr);
}

template <bool TWO>
void slitDerivBatch(const double* X, const double* Y, int32_t N, const TVECTOR& B, double* const* D) {
  if (!(B[0] > 0)) {
    TWO ? fit::fitunit::DERIVBATCH2(X, Y, N, B, D) : fit::fitunit::DERIVBATCH1(X, Y, N, B, D);
    return;
  }
  lanes::SLIT(slitOf(B, TWO), X, N, nullptr, D);
}

// ----- The straight edge ----------------------------------------------------------
// The closed form and the narrow boxes' rule are the batch kernel's
// (fit/vec/edgekern.h KEDGEBOX), on every instruction-set path alike; one
// sample at a time it runs on the scalar path, which gives the same bits.

// Δv below which a box may take the rule: there the closed form's two ends
// cancel to ε/Δv of the peak, 2e-14 at this width.
constexpr double EDGECLOSED = 0.05;

const fit::vec::TBOXRULE& edgeRule() {
  static const fit::vec::TBOXRULE rule{GAUSS().t, GAUSS().w, GLPOINTS, GLREACH, EDGECLOSED};
  return rule;
}

template <int SIDE>
double edgeModel(double X, const TVECTOR& B) {
  if (!(B[0] > 0)) return fit::edgemodel::MODELFUNC(SIDE)(X, B);
  double y;
  fit::vec::KERNELS(fit::vec::TISA::SCALAR).EDGEBOX(&X, 1, &B[0], SIDE, edgeRule(), &y, nullptr);
  return y;
}

template <int SIDE>
void edgeDeriv(double X, double Y, const TVECTOR& B, TVECTOR& D) {
  if (!(B[0] > 0)) {
    fit::edgemodel::DERIVFUNC(SIDE)(X, Y, B, D);
    return;
  }
  double* const cols[5] = {&D[0], &D[1], &D[2], &D[3], &D[4]};
  fit::vec::KERNELS(fit::vec::TISA::SCALAR).EDGEBOX(&X, 1, &B[0], SIDE, edgeRule(), nullptr, cols);
}

template <int SIDE>
void edgeRegBatch(const double* X, double* Y, int32_t N, const TVECTOR& B) {
  if (!(B[0] > 0)) {
    fit::edgemodel::EDGEBATCH(SIDE, fit::vec::BEST()).REGBATCH(X, Y, N, B);
    return;
  }
  fit::vec::KERNELS(fit::vec::BEST()).EDGEBOX(X, N, &B[0], SIDE, edgeRule(), Y, nullptr);
}

template <int SIDE>
void edgeDerivBatch(const double* X, const double* Y, int32_t N, const TVECTOR& B, double* const* D) {
  if (!(B[0] > 0)) {
    fit::edgemodel::EDGEBATCH(SIDE, fit::vec::BEST()).DERIVBATCH(X, Y, N, B, D);
    return;
  }
  fit::vec::KERNELS(fit::vec::BEST()).EDGEBOX(X, N, &B[0], SIDE, edgeRule(), nullptr, D);
}

// ----- The edge's screening table ----------------------------------------------------
// ∫ of FASTINTENSITY's linear interpolation from −∞: the shadow's asymptote
// 1/(2π²v²) up to the table's first node, then the trapezoids of the nodes.
// Its nodes are those of the point screening table (fit/vec/edgetable.h).
constexpr double TFROM = fit::vec::edgetable::FASTFROM, TTO = fit::vec::edgetable::FASTTO,
                 TSTEPS = fit::vec::edgetable::FASTSTEPS;

// Each node's integral from −∞ and FASTINTENSITY's value there, side by side.
struct TNODE {
  double q, f;
};

const std::vector<TNODE>& integralTable() {
  static const std::vector<TNODE> t = [] {
    const auto n = static_cast<size_t>((TTO - TFROM) * TSTEPS) + 2;
    std::vector<TNODE> q(n);
    for (size_t i = 0; i < n; ++i)
      q[i].f = fit::edgemodel::FASTINTENSITY(TFROM + static_cast<double>(i) / TSTEPS);
    q[0].q = -0.5 / (M_PI * M_PI * TFROM);
    for (size_t i = 1; i < n; ++i) q[i].q = q[i - 1].q + 0.5 * (q[i - 1].f + q[i].f) / TSTEPS;
    return q;
  }();
  return t;
}

// The integral at node i + d·TSTEPS (0 ≤ d < 1/TSTEPS).
inline double integralAt(const std::vector<TNODE>& q, size_t i, double d) {
  return q[i].q + d * (q[i].f + 0.5 * (q[i + 1].f - q[i].f) * d * TSTEPS);
}

double fastIntegral(double v) {
  const std::vector<TNODE>& q = integralTable();
  if (v <= TFROM) return -0.5 / (M_PI * M_PI * v);
  if (v >= TTO) return q[q.size() - 2].q + (v - TTO);  // the plateau beyond the table
  if (!(v > TFROM)) return v;                          // NaN
  const double p = (v - TFROM) * TSTEPS;
  const auto i = static_cast<size_t>(p);
  return integralAt(q, i, (p - static_cast<double>(i)) / TSTEPS);
}

}  // namespace

double SINGLEBOX(double u, double du) {
  if (!(du > 0)) {
    double q, d;
    sinc(u, q, d);
    return q * q;
  }
  double y;
  lanes::SLIT({du, 1, 1, 0, 0, 0, false}, &u, 1, &y, nullptr);
  return y;
}

double DOUBLEBOX(double u, double du, double r) {
  if (!(du > 0)) {
    double q, d;
    sinc(u, q, d);
    const double c = std::cos(r * u);
    return q * q * c * c;
  }
  double y;
  lanes::SLIT({du, 1, 1, 0, 0, r, true}, &u, 1, &y, nullptr);
  return y;
}

double EDGEBOX(double v, double dv) {
  if (!(dv > 0)) return fit::edgemodel::INTENSITY(v);
  // The edge at 0 with w = 1 and I0 = 1 through a box of dv.
  const double B[5] = {dv, 1, 0, 1, 0};
  double y;
  fit::vec::KERNELS(fit::vec::TISA::SCALAR).EDGEBOX(&v, 1, B, 1, edgeRule(), &y, nullptr);
  return y;
}

double FASTEDGEBOX(double v, double dv) {
  // Narrower than the table's step the box changes nothing a screening sees.
  if (!(dv > FASTEDGESTEP)) return fit::edgemodel::FASTINTENSITY(v);
  return (fastIntegral(v + 0.5 * dv) - fastIntegral(v - 0.5 * dv)) / dv;
}

void FASTEDGEBOXTABLE(double dv, std::vector<double>& T) {
  const std::vector<TNODE>& q = integralTable();
  const auto n = static_cast<int64_t>(fit::vec::edgetable::FASTSIZE);
  T.resize(static_cast<size_t>(n));
  // Node i's box ends lie a whole number of nodes and the same share of a
  // node away from it: i + up + fu and i − down + fd.
  const double hs = 0.5 * dv * TSTEPS;
  const auto up = static_cast<int64_t>(std::floor(hs)), down = static_cast<int64_t>(std::ceil(hs));
  const double fu = (hs - static_cast<double>(up)) / TSTEPS, fd = (static_cast<double>(down) - hs) / TSTEPS;
  const int64_t last = static_cast<int64_t>(q.size()) - 2;  // the last node with one after it
  for (int64_t i = 0; i < n; ++i) {
    const double v = TFROM + static_cast<double>(i) / TSTEPS;
    if (i - down < 0 || i + up > last || !(dv > FASTEDGESTEP)) {
      T[static_cast<size_t>(i)] = FASTEDGEBOX(v, dv);
      continue;
    }
    const double hi = integralAt(q, static_cast<size_t>(i + up), fu);
    const double lo = integralAt(q, static_cast<size_t>(i - down), fd);
    T[static_cast<size_t>(i)] = (hi - lo) / dv;
  }
}

double MODEL1(double X, const TVECTOR& B) { return slitModel<false>(X, B); }
double MODEL2(double X, const TVECTOR& B) { return slitModel<true>(X, B); }
double EDGEPLUS(double X, const TVECTOR& B) { return edgeModel<1>(X, B); }
double EDGEMINUS(double X, const TVECTOR& B) { return edgeModel<-1>(X, B); }
void DERIV1(double X, double Y, const TVECTOR& B, TVECTOR& D) { slitDeriv<false>(X, Y, B, D); }
void DERIV2(double X, double Y, const TVECTOR& B, TVECTOR& D) { slitDeriv<true>(X, Y, B, D); }
void DERIVEDGEPLUS(double X, double Y, const TVECTOR& B, TVECTOR& D) { edgeDeriv<1>(X, Y, B, D); }
void DERIVEDGEMINUS(double X, double Y, const TVECTOR& B, TVECTOR& D) { edgeDeriv<-1>(X, Y, B, D); }

nlfit::TREGFUNC MODELFUNC(fit::TMODEL M, int side) {
  switch (M) {
    case fit::TMODEL::DOUBLE: return MODEL2;
    case fit::TMODEL::EDGE: return side < 0 ? EDGEMINUS : EDGEPLUS;
    default: return MODEL1;
  }
}

nlfit::TDERIVPROC DERIVFUNC(fit::TMODEL M, int side) {
  switch (M) {
    case fit::TMODEL::DOUBLE: return DERIV2;
    case fit::TMODEL::EDGE: return side < 0 ? DERIVEDGEMINUS : DERIVEDGEPLUS;
    default: return DERIV1;
  }
}

nlfit::TBATCH BATCH(fit::TMODEL M, int side) {
  switch (M) {
    case fit::TMODEL::DOUBLE: return {slitRegBatch<true>, slitDerivBatch<true>, nullptr};
    case fit::TMODEL::EDGE:
      return side < 0 ? nlfit::TBATCH{edgeRegBatch<-1>, edgeDerivBatch<-1>, nullptr}
                      : nlfit::TBATCH{edgeRegBatch<1>, edgeDerivBatch<1>, nullptr};
    default: return {slitRegBatch<false>, slitDerivBatch<false>, nullptr};
  }
}

}  // namespace fit::aperture
