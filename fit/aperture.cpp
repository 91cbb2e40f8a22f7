#include "fit/aperture.h"

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "fit/edgemodel.h"
#include "fit/fitunit.h"

namespace fit::aperture {

using nlfit::TVECTOR;

namespace {

// ----- The sine integral -----------------------------------------------------
// Below SPLIT the power series (in extended precision, where its terms reach
// 40 times the sum at 8) gives Si(x)/x at the Chebyshev nodes; above it the
// continued fraction gives the auxiliary functions. The series lengths are
// where the coefficients fall below 1e-17 of the leading one.
constexpr double SPLIT = 8.0;
constexpr int32_t NSMALL = 18, NAUX = 30;
constexpr int32_t NODES = 64;  // Chebyshev nodes the coefficients are taken from
constexpr long double PIL = 3.141592653589793238462643383279502884L;

struct TSICOEF {
  double small[NSMALL];  // Si(x)/x in s = 2(x/8)² − 1
  double f[NAUX];        // x·f(x) in s = 2(8/x)² − 1
  double g[NAUX];        // x²·g(x) likewise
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

// The first n Chebyshev coefficients of fn on [−1, 1] (the first halved, as
// the sums below take it).
template <class FN>
void chebyshev(FN fn, double* c, int32_t n) {
  long double vals[NODES];
  for (int32_t j = 0; j < NODES; ++j) vals[j] = fn(std::cos(PIL * (j + 0.5L) / NODES));
  for (int32_t k = 0; k < n; ++k) {
    long double sum = 0;
    for (int32_t j = 0; j < NODES; ++j) sum += vals[j] * std::cos(PIL * k * (j + 0.5L) / NODES);
    c[k] = static_cast<double>(2 * sum / NODES / (k == 0 ? 2 : 1));
  }
}

const TSICOEF& coefficients() {
  static const TSICOEF c = [] {
    TSICOEF t{};
    chebyshev([](long double s) { return siOverX(SPLIT * std::sqrt((s + 1) / 2)); }, t.small, NSMALL);
    chebyshev(
        [](long double s) {
          long double xf, x2g;
          auxiliary(SPLIT / std::sqrt((s + 1) / 2), xf, x2g);
          return xf;
        },
        t.f, NAUX);
    chebyshev(
        [](long double s) {
          long double xf, x2g;
          auxiliary(SPLIT / std::sqrt((s + 1) / 2), xf, x2g);
          return x2g;
        },
        t.g, NAUX);
    return t;
  }();
  return c;
}

// Σ c[k]·T_k(s), k = 0..n−1, by Clenshaw's recurrence.
inline double clenshaw(const double* c, int32_t n, double s) {
  double b1 = 0, b2 = 0;
  const double s2 = 2 * s;
  for (int32_t k = n - 1; k >= 1; --k) {
    const double b0 = s2 * b1 - b2 + c[k];
    b2 = b1;
    b1 = b0;
  }
  return s * b1 - b2 + c[0];
}

}  // namespace

double SI(double x, double sinx, double cosx) {
  const TSICOEF& c = coefficients();
  const double ax = std::fabs(x);
  if (ax <= SPLIT) return x * clenshaw(c.small, NSMALL, ax * ax / (SPLIT * SPLIT / 2) - 1);
  if (std::isinf(x)) return std::copysign(M_PI_2, x);
  const double t = SPLIT / ax;
  const double s = 2 * t * t - 1;
  const double f = clenshaw(c.f, NAUX, s) / ax;
  const double g = clenshaw(c.g, NAUX, s) * (t / SPLIT) * (t / SPLIT);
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

// One evaluation's parameters and the way its boxes are averaged.
struct TSLIT {
  double a, h, I0, k1, x0, A, k2, r;
  bool two, narrow;
};

TSLIT slitOf(const TVECTOR& B, bool two) {
  TSLIT p{};
  p.a = B[0];
  p.h = 0.5 * p.a;
  p.I0 = B[1];
  p.k1 = B[2];
  p.x0 = B[3];
  p.A = B[4];
  p.two = two;
  p.k2 = two ? B[5] : 0;
  p.r = p.k1 > 0 ? std::fabs(p.k2) / p.k1 : 0;
  // The highest angular frequency of the pattern in x is 2(k1 + k2).
  p.narrow = !(p.k1 > 0) || 2 * (p.k1 + std::fabs(p.k2)) * p.a <= GLREACH;
  return p;
}

// The point model (normalised: I0 = 1, A = 0) at y = x − x0 and its
// derivatives with respect to k1, x0 and k2 (of the normalised model too).
struct TPOINT {
  double f, dk1, dx0, dk2;
};

TPOINT slitPoint(const TSLIT& p, double y) {
  double s, d;
  sinc(p.k1 * y, s, d);
  const double f = s * s, df = 2 * s * d;
  if (!p.two) return {f, y * df, -p.k1 * df, 0};
  const double v = p.k2 * y;
  const double sv = std::sin(v), cv = std::cos(v);
  const double c2 = cv * cv, dc2 = -2 * sv * cv;
  return {f * c2, y * df * c2, -(p.k1 * df * c2 + f * p.k2 * dc2), f * y * dc2};
}

// The box average of the point model and its derivatives by the Gauss–
// Legendre rule.
TPOINT slitNarrow(const TSLIT& p, double y) {
  const TGAUSS& g = GAUSS();
  TPOINT sum{0, 0, 0, 0};
  for (int32_t j = 0; j < GLPOINTS; ++j) {
    const TPOINT q = slitPoint(p, y + p.h * g.t[j]);
    sum.f += g.w[j] * q.f;
    sum.dk1 += g.w[j] * q.dk1;
    sum.dx0 += g.w[j] * q.dx0;
    sum.dk2 += g.w[j] * q.dk2;
  }
  return sum;
}

// What a box end gives the closed forms: the antiderivative F, u·f(u) (P),
// the point model f and, for the double slit, H of the k2 derivative.
struct TEND {
  double F, P, f, H;
};

TEND singleEnd(double u) {
  if (u == 0) return {0, 0, 1, 0};
  const double sn = std::sin(u), cs = std::cos(u);
  const double P = sn * (sn / u);
  double s, d;
  sinc(u, s, d);
  return {SI(2 * u, 2 * sn * cs, 1 - 2 * sn * sn) - P, P, s * s, 0};
}

TEND doubleEnd(double u, double r) {
  if (u == 0) return {0, 0, 1, 0};
  const double sn = std::sin(u), cs = std::cos(u);
  const double sr = std::sin(r * u), cr = std::cos(r * u);
  // sin and cos of cⱼu/2 = ru, u, (1 + r)u, |1 − r|u, and the Si at cⱼu.
  const double below = r < 1 ? 1.0 : (r > 1 ? -1.0 : 0.0);  // sign of 1 − r
  const double hs[4] = {sr, sn, sn * cr + cs * sr, below * (sn * cr - cs * sr)};
  const double hc[4] = {cr, cs, cs * cr - sn * sr, cs * cr + sn * sr};
  const double c[4] = {2 * r, 2, 2 * (1 + r), 2 * std::fabs(1 - r)};
  const double alpha[4] = {-1, 1, 0.5, 0.5};
  double si[4], F = 0;
  for (int j = 0; j < 4; ++j) {
    si[j] = SI(c[j] * u, 2 * hs[j] * hc[j], 1 - 2 * hs[j] * hs[j]);
    F += alpha[j] * (c[j] * si[j] - 2 * hs[j] * (hs[j] / u));
  }
  double s, d;
  sinc(u, s, d);
  const double f = s * s * cr * cr;
  return {0.25 * F, u * f, f, 0.5 * si[0] - 0.25 * si[2] + 0.25 * below * si[3]};
}

// The box average and its derivatives from the closed forms.
TPOINT slitClosed(const TSLIT& p, double y) {
  const double u1 = p.k1 * (y - p.h), u2 = p.k1 * (y + p.h);
  const double du = u2 - u1;
  const TEND e1 = p.two ? doubleEnd(u1, p.r) : singleEnd(u1);
  const TEND e2 = p.two ? doubleEnd(u2, p.r) : singleEnd(u2);
  TPOINT out{};
  out.f = (e2.F - e1.F) / du;
  out.dx0 = -p.k1 * (e2.f - e1.f) / du;
  out.dk2 = p.two ? -(e2.H - e1.H) / (p.k1 * du) : 0;
  out.dk1 = ((e2.P - e1.P) / du - out.f - p.k2 * out.dk2) / p.k1;
  return out;
}

TPOINT slitBox(const TSLIT& p, double x) {
  const double y = x - p.x0;
  return p.narrow ? slitNarrow(p, y) : slitClosed(p, y);
}

template <bool TWO>
double slitModel(double X, const TVECTOR& B) {
  if (!(B[0] > 0)) return TWO ? fit::fitunit::MODEL2(X, B) : fit::fitunit::MODEL1(X, B);
  const TSLIT p = slitOf(B, TWO);
  return p.I0 * slitBox(p, X).f + p.A;
}

inline void slitColumns(const TSLIT& p, const TPOINT& q, double* d1, double* d2, double* d3, double* d4,
                        double* d5) {
  *d1 = q.f;
  *d2 = p.I0 * q.dk1;
  *d3 = p.I0 * q.dx0;
  *d4 = 1.0;
  if (d5) *d5 = p.I0 * q.dk2;
}

template <bool TWO>
void slitDeriv(double X, double Y, const TVECTOR& B, TVECTOR& D) {
  if (!(B[0] > 0)) {
    TWO ? fit::fitunit::DERIVPROC2(X, Y, B, D) : fit::fitunit::DERIVPROC(X, Y, B, D);
    return;
  }
  const TSLIT p = slitOf(B, TWO);
  slitColumns(p, slitBox(p, X), &D[1], &D[2], &D[3], &D[4], TWO ? &D[5] : nullptr);
}

template <bool TWO>
void slitRegBatch(const double* X, double* Y, int32_t N, const TVECTOR& B) {
  if (!(B[0] > 0)) {
    for (int32_t k = 0; k < N; ++k) Y[k] = slitModel<TWO>(X[k], B);
    return;
  }
  const TSLIT p = slitOf(B, TWO);
  for (int32_t k = 0; k < N; ++k) Y[k] = p.I0 * slitBox(p, X[k]).f + p.A;
}

template <bool TWO>
void slitDerivBatch(const double* X, const double* Y, int32_t N, const TVECTOR& B, double* const* D) {
  if (!(B[0] > 0)) {
    TWO ? fit::fitunit::DERIVBATCH2(X, Y, N, B, D) : fit::fitunit::DERIVBATCH1(X, Y, N, B, D);
    return;
  }
  const TSLIT p = slitOf(B, TWO);
  for (int32_t k = 0; k < N; ++k)
    slitColumns(p, slitBox(p, X[k]), D[1] + k, D[2] + k, D[3] + k, D[4] + k, TWO ? D[5] + k : nullptr);
}

// ----- The straight edge ----------------------------------------------------------

struct TEDGE {
  double I0, e, w, A, hv;
};

TEDGE edgeOf(const TVECTOR& B) { return {B[1], B[2], B[3], B[4], 0.5 * B[0] / B[3]}; }

// The normalised average over the box around v and its derivatives with
// respect to v (the average of I′) and, as dw, −avg(v·I′).
struct TEDGEBOX {
  double f, dv, dw;
};

TEDGEBOX edgeNarrow(double v, double hv) {
  const TGAUSS& g = GAUSS();
  TEDGEBOX sum{0, 0, 0};
  for (int32_t j = 0; j < GLPOINTS; ++j) {
    const double vj = v + hv * g.t[j];
    double F, dF;
    fit::edgemodel::INTENSITYD(vj, F, dF);
    sum.f += g.w[j] * F;
    sum.dv += g.w[j] * dF;
    sum.dw -= g.w[j] * vj * dF;
  }
  return sum;
}

// I(v) and Φ(v) at a box end.
void edgeEnd(double v, double& I, double& Phi) {
  double C, S, c, s;
  fit::edgemodel::FRESNELPHASE(v, C, S, c, s);
  const double p = C + 0.5, q = S + 0.5;
  I = 0.5 * (p * p + q * q);
  Phi = v * I - (p * s - q * c) / M_PI;
}

TEDGEBOX edgeBox(double v, double hv) {
  const double v1 = v - hv, v2 = v + hv;
  const double dv = v2 - v1;
  if (!(dv * (M_PI * std::max(std::fabs(v1), std::fabs(v2)) + 2) > GLREACH)) return edgeNarrow(v, hv);
  double I1, P1, I2, P2;
  edgeEnd(v1, I1, P1);
  edgeEnd(v2, I2, P2);
  TEDGEBOX out{};
  out.f = (P2 - P1) / dv;
  out.dv = (I2 - I1) / dv;
  // ∫ v·I′ dv = v·I − Φ.
  out.dw = -((v2 * I2 - v1 * I1) / dv - out.f);
  return out;
}

template <int SIDE>
double edgeModel(double X, const TVECTOR& B) {
  if (!(B[0] > 0)) return fit::edgemodel::MODELFUNC(SIDE)(X, B);
  const TEDGE p = edgeOf(B);
  return p.I0 * edgeBox(SIDE * (X - p.e) / p.w, p.hv).f + p.A;
}

template <int SIDE>
inline void edgeColumns(const TEDGE& p, double X, double* d1, double* d2, double* d3, double* d4) {
  const TEDGEBOX q = edgeBox(SIDE * (X - p.e) / p.w, p.hv);
  *d1 = q.f;
  *d2 = -p.I0 * q.dv * SIDE / p.w;
  *d3 = p.I0 * q.dw / p.w;
  *d4 = 1.0;
}

template <int SIDE>
void edgeDeriv(double X, double Y, const TVECTOR& B, TVECTOR& D) {
  if (!(B[0] > 0)) {
    fit::edgemodel::DERIVFUNC(SIDE)(X, Y, B, D);
    return;
  }
  edgeColumns<SIDE>(edgeOf(B), X, &D[1], &D[2], &D[3], &D[4]);
}

template <int SIDE>
void edgeRegBatch(const double* X, double* Y, int32_t N, const TVECTOR& B) {
  for (int32_t k = 0; k < N; ++k) Y[k] = edgeModel<SIDE>(X[k], B);
}

template <int SIDE>
void edgeDerivBatch(const double* X, const double* Y, int32_t N, const TVECTOR& B, double* const* D) {
  if (!(B[0] > 0)) {
    (SIDE > 0 ? fit::edgemodel::DERIVBATCHPLUS : fit::edgemodel::DERIVBATCHMINUS)(X, Y, N, B, D);
    return;
  }
  const TEDGE p = edgeOf(B);
  for (int32_t k = 0; k < N; ++k) edgeColumns<SIDE>(p, X[k], D[1] + k, D[2] + k, D[3] + k, D[4] + k);
}

// ----- The edge's screening table ----------------------------------------------------
// ∫ of FASTINTENSITY's linear interpolation from −∞: the shadow's asymptote
// 1/(2π²v²) up to the table's first node, then the trapezoids of the nodes.
constexpr double TFROM = -8.0, TTO = 60.0, TSTEPS = 256.0;

const std::vector<double>& integralTable() {
  static const std::vector<double> t = [] {
    const auto n = static_cast<size_t>((TTO - TFROM) * TSTEPS) + 1;
    std::vector<double> q(n);
    q[0] = -0.5 / (M_PI * M_PI * TFROM);
    for (size_t i = 1; i < n; ++i) {
      const double v0 = TFROM + static_cast<double>(i - 1) / TSTEPS, v1 = v0 + 1 / TSTEPS;
      q[i] =
          q[i - 1] + 0.5 * (fit::edgemodel::FASTINTENSITY(v0) + fit::edgemodel::FASTINTENSITY(v1)) / TSTEPS;
    }
    return q;
  }();
  return t;
}

double fastIntegral(double v) {
  const std::vector<double>& q = integralTable();
  if (v <= TFROM) return -0.5 / (M_PI * M_PI * v);
  if (v >= TTO) return q.back() + (v - TTO);
  const double p = (v - TFROM) * TSTEPS;
  const auto i = static_cast<size_t>(p);
  const double d = (p - static_cast<double>(i)) / TSTEPS;
  const double f0 = fit::edgemodel::FASTINTENSITY(TFROM + static_cast<double>(i) / TSTEPS);
  const double f1 = fit::edgemodel::FASTINTENSITY(TFROM + static_cast<double>(i + 1) / TSTEPS);
  return q[i] + d * (f0 + 0.5 * (f1 - f0) * d * TSTEPS);
}

}  // namespace

double SINGLEBOX(double u, double du) {
  TVECTOR B;
  nlfit::DIMVECTOR(B, 5);
  B[0] = du;
  B[1] = 1;
  B[2] = 1;
  if (!(du > 0)) {
    double s, d;
    sinc(u, s, d);
    return s * s;
  }
  return slitBox(slitOf(B, false), u).f;
}

double DOUBLEBOX(double u, double du, double r) {
  TVECTOR B;
  nlfit::DIMVECTOR(B, 5);
  B[0] = du;
  B[1] = 1;
  B[2] = 1;
  B[5] = r;
  if (!(du > 0)) {
    double s, d;
    sinc(u, s, d);
    const double c = std::cos(r * u);
    return s * s * c * c;
  }
  return slitBox(slitOf(B, true), u).f;
}

double EDGEBOX(double v, double dv) {
  if (!(dv > 0)) return fit::edgemodel::INTENSITY(v);
  return edgeBox(v, 0.5 * dv).f;
}

double FASTEDGEBOX(double v, double dv) {
  // Narrower than the table's step the box changes nothing a screening sees.
  if (!(dv > 1 / TSTEPS)) return fit::edgemodel::FASTINTENSITY(v);
  return (fastIntegral(v + 0.5 * dv) - fastIntegral(v - 0.5 * dv)) / dv;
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
