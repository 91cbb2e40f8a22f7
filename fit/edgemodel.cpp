#include "fit/edgemodel.h"

#include <cerf.h>

#include <cmath>
#include <complex>
#include <vector>

#include "fit/vec/edgetable.h"

namespace fit::edgemodel {

using nlfit::TVECTOR;

void FRESNELCS(double v, double& C, double& S) {
  const double x = std::fabs(v);
  // a = √π/2; the argument of w is a·x·(1 + i), in the upper half plane where
  // w is bounded and libcerf is accurate to a few ulps.
  constexpr double a = 0.88622692545275801364908374167057;
  double _Complex z;
  __real__ z = a * x;
  __imag__ z = a * x;
  const double _Complex w = w_of_z(z);
  const double wr = __real__ w, wi = __imag__ w;
  // exp(iπx²/2), the phase taken modulo 4 in x²/2·… to keep cos and sin exact
  // for large x: πx²/2 = π·(x²/2), and x²/2 mod 2 loses nothing.
  const double h = std::fmod(0.5 * x * x, 2.0);
  const double c = std::cos(M_PI * h), s = std::sin(M_PI * h);
  // erf = 1 − (c + i·s)(wr + i·wi); C + iS = (1 + i)/2 · erf.
  const double er = 1.0 - (c * wr - s * wi);
  const double ei = -(c * wi + s * wr);
  C = 0.5 * (er - ei);
  S = 0.5 * (er + ei);
  if (v < 0) {
    C = -C;
    S = -S;
  }
}

namespace {

// Faddeeva's w along the ray a·(1 + i)·v (W(v), see fit/vec/edgetable.h):
// quintic Hermite interpolation between the table's nodes every 1/64 up to
// v = 32 (error below 1e-14), the asymptotic series w(z) = i/√π · (1/z +
// 1/(2z³) + 3/(4z⁵) + …), seven terms, beyond (|z| > 40, exact to rounding).
// The batch kernels (fit/vec/edgekern.h) do the same operations in the same
// order.
using TCplx = std::complex<double>;
using fit::vec::edgetable::A;
using fit::vec::edgetable::RSQPI;
using fit::vec::edgetable::WSTEP;
using fit::vec::edgetable::WTO;

// W(v) for v ≥ 0, as its real and imaginary part.
void wray(double v, double& wr, double& wi) {
  if (v < WTO) {
    const double* t = fit::vec::edgetable::WNODES();
    const double p = v / WSTEP;
    const auto k = static_cast<size_t>(p);
    const double s = p - static_cast<double>(k);
    const double s2 = s * s, s3 = s2 * s, s4 = s3 * s, s5 = s4 * s;
    const double h0 = 1 - 10 * s3 + 15 * s4 - 6 * s5;
    const double h1 = s - 6 * s3 + 8 * s4 - 3 * s5;
    const double h2 = 0.5 * s2 - 1.5 * s3 + 1.5 * s4 - 0.5 * s5;
    const double h3 = 10 * s3 - 15 * s4 + 6 * s5;
    const double h4 = -4 * s3 + 7 * s4 - 3 * s5;
    const double h5 = 0.5 * s3 - s4 + 0.5 * s5;
    // Node k: wr, wi, d1r, d1i, d2r, d2i; node k + 1 follows.
    const double* a = t + fit::vec::edgetable::NODEWIDTH * k;
    wr = h0 * a[0] + h1 * a[2] + h2 * a[4] + h3 * a[6] + h4 * a[8] + h5 * a[10];
    wi = h0 * a[1] + h1 * a[3] + h2 * a[5] + h3 * a[7] + h4 * a[9] + h5 * a[11];
    return;
  }
  // z = a(1 + i)v: 1/z = (1 − i)/(2av) and q = 1/z² = −i·2/(πv²), no division
  // of complex numbers needed.
  const TCplx q(0, -2 / (M_PI * v * v));
  // 1/z · Σ (2k−1)!!/(2q⁻¹)^k, Horner in q.
  const TCplx sum =
      1.0 + q * (0.5 + q * (0.75 + q * (1.875 + q * (6.5625 + q * (29.53125 + q * 162.421875)))));
  const TCplx w = TCplx(0, RSQPI) * sum * TCplx(1, -1) * (0.5 / (A * v));
  wr = w.real();
  wi = w.imag();
}

// sin(πh) and cos(πh) for 0 ≤ h ≤ 2: h − q/2 with q the nearest whole number
// to 2h is exact and at most 1/4 in size; the quadrant q swaps and signs.
void sincospi(double h, double& s, double& c) {
  const double q = std::nearbyint(2 * h);
  const double t = h - 0.5 * q;
  const double z = t * t;
  // The Taylor series of sin(πt) and cos(πt) to t¹⁷ and t¹⁶.
  const fit::vec::edgetable::TPISERIES& p = fit::vec::edgetable::PISERIES();
  double ps = p.SN[8], pc = p.CS[8];
  for (int k = 7; k >= 0; --k) {
    ps = ps * z + p.SN[k];
    pc = pc * z + p.CS[k];
  }
  const double ss = ps * t, cc = pc;
  switch (static_cast<int>(q) & 3) {
    case 0: s = ss, c = cc; break;
    case 1: s = cc, c = -ss; break;
    case 2: s = -ss, c = -cc; break;
    default: s = -cc, c = ss; break;
  }
}

// C, S and the phase's cosine and sine at v.
void fresnel(double v, double& C, double& S, double& c, double& s) {
  const double x = std::fabs(v);
  // exp(iπx²/2) with x²/2 taken modulo 2 (a period), so cos and sin see a
  // small argument whatever x.
  double h = 0.5 * x * x;
  h -= 2.0 * std::floor(0.5 * h);
  sincospi(h, s, c);
  // C − ½ + i(S − ½) = −(1 + i)/2 · exp(iπx²/2) · W(x).
  double wr, wi;
  wray(x, wr, wi);
  const double er = c * wr - s * wi, ei = c * wi + s * wr;
  C = 0.5 - 0.5 * (er - ei);
  S = 0.5 - 0.5 * (er + ei);
  if (v < 0) {
    C = -C;
    S = -S;
  }
}

}  // namespace

void FRESNELFAST(double v, double& C, double& S) {
  double c, s;
  fresnel(v, C, S, c, s);
}

void INTENSITYD(double v, double& F, double& dF) {
  double C, S, c, s;
  fresnel(v, C, S, c, s);
  F = 0.5 * ((C + 0.5) * (C + 0.5) + (S + 0.5) * (S + 0.5));
  dF = (C + 0.5) * c + (S + 0.5) * s;
}

double INTENSITY(double v) {
  double C, S, c, s;
  fresnel(v, C, S, c, s);
  return 0.5 * ((C + 0.5) * (C + 0.5) + (S + 0.5) * (S + 0.5));
}

namespace {

// v = side·(x − edge)/w.
template <int SIDE>
double model(double X, const TVECTOR& B) {
  return B[1] * INTENSITY(SIDE * (X - B[2]) / B[3]) + B[4];
}

template <int SIDE>
void deriv(double X, double, const TVECTOR& B, TVECTOR& D) {
  const double v = SIDE * (X - B[2]) / B[3];
  double F, dF;
  INTENSITYD(v, F, dF);
  D[1] = F;
  D[2] = -B[1] * dF * SIDE / B[3];
  D[3] = -B[1] * dF * v / B[3];
  D[4] = 1.0;
}

// The batch forms of one side on kernel path P, as plain functions for the
// engine.
template <fit::vec::TISA P, int SIDE>
void regbatch(const double* X, double* Y, int32_t N, const TVECTOR& B) {
  fit::vec::KERNELS(P).EDGEMODEL(X, Y, N, B.data(), SIDE);
}
template <fit::vec::TISA P, int SIDE>
double resbatch(const double* X, const double* Y, double* YC, double* R, int32_t N, const TVECTOR& B) {
  return fit::vec::KERNELS(P).EDGERESID(X, Y, YC, R, N, B.data(), SIDE);
}
template <fit::vec::TISA P, int SIDE>
void derivbatch(const double* X, const double*, int32_t N, const TVECTOR& B, double* const* D) {
  fit::vec::KERNELS(P).EDGEDERIV(X, N, B.data(), SIDE, D);
}
template <fit::vec::TISA P>
nlfit::TBATCH edgeBatch(int side) {
  return side < 0 ? nlfit::TBATCH{regbatch<P, -1>, derivbatch<P, -1>, resbatch<P, -1>}
                  : nlfit::TBATCH{regbatch<P, 1>, derivbatch<P, 1>, resbatch<P, 1>};
}

constexpr double TABLEFROM = fit::vec::edgetable::FASTFROM, TABLETO = fit::vec::edgetable::FASTTO,
                 TABLESTEPS = fit::vec::edgetable::FASTSTEPS;

const std::vector<double>& table() {
  static const std::vector<double> t = [] {
    const auto n = static_cast<size_t>(fit::vec::edgetable::FASTSIZE);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = INTENSITY(TABLEFROM + static_cast<double>(i) / TABLESTEPS);
    return v;
  }();
  return t;
}

}  // namespace

double MODELPLUS(double X, const TVECTOR& B) { return model<1>(X, B); }
double MODELMINUS(double X, const TVECTOR& B) { return model<-1>(X, B); }
void DERIVPLUS(double X, double Y, const TVECTOR& B, TVECTOR& D) { deriv<1>(X, Y, B, D); }
void DERIVMINUS(double X, double Y, const TVECTOR& B, TVECTOR& D) { deriv<-1>(X, Y, B, D); }
nlfit::TBATCH EDGEBATCH(int side, fit::vec::TISA P) {
  switch (P) {
    case fit::vec::TISA::AVX512: return edgeBatch<fit::vec::TISA::AVX512>(side);
    case fit::vec::TISA::AVX2: return edgeBatch<fit::vec::TISA::AVX2>(side);
    default: return edgeBatch<fit::vec::TISA::SCALAR>(side);
  }
}

nlfit::TREGFUNC MODELFUNC(int side) { return side < 0 ? MODELMINUS : MODELPLUS; }
nlfit::TDERIVPROC DERIVFUNC(int side) { return side < 0 ? DERIVMINUS : DERIVPLUS; }

namespace {

// FASTINTENSITY from the table t (table().data()).
inline double fastAt(const double* t, double v) {
  // Beyond the table: deep in the shadow (C + ½)² + (S + ½)² → 1/(π²v²); far
  // in the light the plateau, its ripple (below 0.8 % there) left out.
  if (v <= TABLEFROM) return 0.5 / (M_PI * M_PI * v * v);
  if (v >= TABLETO) return 1.0;
  if (!(v > TABLEFROM)) return INTENSITY(v);  // NaN
  const double p = (v - TABLEFROM) * TABLESTEPS;
  const auto i = static_cast<size_t>(p);
  const double f = p - static_cast<double>(i);
  return t[i] + f * (t[i + 1] - t[i]);
}

}  // namespace

double FASTINTENSITY(double v) { return fastAt(table().data(), v); }

TFASTSUMS FASTSUMS(const double* X, const double* Y, size_t N, int side, double edge, double w,
                   fit::vec::TISA P) {
  double sums[5];
  fit::vec::KERNELS(P).EDGESCREEN(X, Y, static_cast<int32_t>(N), side, edge, w, table().data(), sums);
  TFASTSUMS s;
  s.f = sums[0];
  s.ff = sums[1];
  s.y = sums[2];
  s.fy = sums[3];
  s.yy = sums[4];
  return s;
}

}  // namespace fit::edgemodel
