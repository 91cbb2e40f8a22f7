#include "fit/vec/edgetable.h"

#include <cerf.h>

#include <cmath>
#include <complex>
#include <vector>

namespace fit::vec::edgetable {

namespace {

using TCplx = std::complex<double>;

TCplx faddeeva(TCplx z) {
  double _Complex c;
  __real__ c = z.real();
  __imag__ c = z.imag();
  const double _Complex r = w_of_z(c);
  return {__real__ r, __imag__ r};
}

std::vector<double> buildNodes() {
  std::vector<double> t;
  t.reserve(static_cast<size_t>(NODES) * NODEWIDTH);
  const TCplx c1(A, A);      // dz/dv
  const TCplx c2 = c1 * c1;  // (dz/dv)²
  for (int32_t k = 0; k < NODES; ++k) {
    const TCplx z = c1 * (static_cast<double>(k) * WSTEP);
    const TCplx w = faddeeva(z);
    const TCplx w1 = -2.0 * z * w + TCplx(0, 2 * RSQPI);
    const TCplx w2 = -2.0 * w - 2.0 * z * w1;
    const TCplx d1 = w1 * c1 * WSTEP, d2 = w2 * c2 * (WSTEP * WSTEP);
    for (double x : {w.real(), w.imag(), d1.real(), d1.imag(), d2.real(), d2.imag()}) t.push_back(x);
  }
  return t;
}

}  // namespace

const double* WNODES() {
  static const std::vector<double> t = buildNodes();
  return t.data();
}

const double* WCOLUMNS() {
  static const std::vector<double> c = [] {
    std::vector<double> c(static_cast<size_t>(NODEWIDTH) * COLUMNSTRIDE, 0.0);
    const double* t = WNODES();
    for (int32_t j = 0; j < NODEWIDTH; ++j)
      for (int32_t k = 0; k < NODES; ++k)
        c[static_cast<size_t>(j) * COLUMNSTRIDE + static_cast<size_t>(k)] =
            t[static_cast<size_t>(NODEWIDTH) * static_cast<size_t>(k) + static_cast<size_t>(j)];
    return c;
  }();
  return c.data();
}

const TPISERIES& PISERIES() {
  static const TPISERIES p = [] {
    TPISERIES p{};
    const long double pi = 3.141592653589793238462643383279502884L;
    long double term = pi;  // π^(2k+1)/(2k+1)!
    for (int k = 0; k < 9; ++k) {
      p.SN[k] = static_cast<double>(k % 2 ? -term : term);
      term *= pi * pi / ((2 * k + 2) * (2 * k + 3));
    }
    term = 1;  // π^(2k)/(2k)!
    for (int k = 0; k < 9; ++k) {
      p.CS[k] = static_cast<double>(k % 2 ? -term : term);
      term *= pi * pi / ((2 * k + 1) * (2 * k + 2));
    }
    return p;
  }();
  return p;
}

namespace {

// W(v) for v ≥ 0, as its real and imaginary part: quintic Hermite
// interpolation between the nodes up to v = WTO (error below 1e-14), the
// asymptotic series w(z) = i/√π · (1/z + 1/(2z³) + 3/(4z⁵) + …), seven terms,
// beyond (|z| > 40, exact to rounding). The wide paths' kernels
// (edgekern.h) do the same operations in the same order.
void wray(double v, double& wr, double& wi) {
  if (v < WTO) {
    const double* t = WNODES();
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
    const double* a = t + NODEWIDTH * k;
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
  const TPISERIES& p = PISERIES();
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

}  // namespace

void FRESNEL(double v, double& C, double& S, double& c, double& s) {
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

}  // namespace fit::vec::edgetable
