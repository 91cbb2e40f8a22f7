#include "fit/edgemodel.h"

#include <cerf.h>

#include <cmath>
#include <complex>
#include <vector>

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

// Faddeeva's w along the ray a·(1 + i)·v, v ≥ 0, where the Fresnel integrals
// take it: W(v) = w(a(1 + i)v) is smooth and does not oscillate (the
// oscillation of C and S is all in exp(iπv²/2)), so it interpolates well.
// Nodes every 1/64 from 0 to 32 hold W, dW/dv and d²W/dv² from libcerf and
// w'(z) = −2z·w(z) + 2i/√π, w'' = −2w − 2z·w'; in between, quintic Hermite
// interpolation (error below 1e-14). Beyond 32 (|z| > 40) the asymptotic
// series w(z) = i/√π · (1/z + 1/(2z³) + 3/(4z⁵) + …), seven terms, is exact
// to rounding.
using TCplx = std::complex<double>;
constexpr double A = 0.88622692545275801364908374167057;      // √π/2
constexpr double RSQPI = 0.56418958354775628694807945156077;  // 1/√π
constexpr double WSTEP = 1.0 / 64, WTO = 32.0;

TCplx faddeeva(TCplx z) {
  double _Complex c;
  __real__ c = z.real();
  __imag__ c = z.imag();
  const double _Complex r = w_of_z(c);
  return {__real__ r, __imag__ r};
}

// One node of the table: W, h·dW/dv and h²·d²W/dv² at v = k·h, side by side
// so one interpolation reads two neighbouring nodes from one place.
struct TNODE {
  double wr, wi, d1r, d1i, d2r, d2i;
};

const std::vector<TNODE>& wtable() {
  static const std::vector<TNODE> t = [] {
    std::vector<TNODE> t;
    const auto n = static_cast<size_t>(WTO / WSTEP) + 2;
    const TCplx c1(A, A);      // dz/dv
    const TCplx c2 = c1 * c1;  // (dz/dv)²
    for (size_t k = 0; k < n; ++k) {
      const TCplx z = c1 * (static_cast<double>(k) * WSTEP);
      const TCplx w = faddeeva(z);
      const TCplx w1 = -2.0 * z * w + TCplx(0, 2 * RSQPI);
      const TCplx w2 = -2.0 * w - 2.0 * z * w1;
      const TCplx d1 = w1 * c1 * WSTEP, d2 = w2 * c2 * (WSTEP * WSTEP);
      t.push_back({w.real(), w.imag(), d1.real(), d1.imag(), d2.real(), d2.imag()});
    }
    return t;
  }();
  return t;
}

// W(v) for v ≥ 0, as its real and imaginary part.
void wray(double v, double& wr, double& wi) {
  if (v < WTO) {
    const TNODE* t = wtable().data();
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
    const TNODE& a = t[k];
    const TNODE& b = t[k + 1];
    wr = h0 * a.wr + h1 * a.d1r + h2 * a.d2r + h3 * b.wr + h4 * b.d1r + h5 * b.d2r;
    wi = h0 * a.wi + h1 * a.d1i + h2 * a.d2i + h3 * b.wi + h4 * b.d1i + h5 * b.d2i;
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

// sin(πt) and cos(πt) for |t| ≤ 1/4 from their Taylor series to t¹⁷ and t¹⁶
// (remainders below 1e-17).
struct TPISERIES {
  double sn[9], cs[9];
};
const TPISERIES& piSeries() {
  static const TPISERIES p = [] {
    TPISERIES p{};
    const long double pi = 3.141592653589793238462643383279502884L;
    long double term = pi;  // π^(2k+1)/(2k+1)!
    for (int k = 0; k < 9; ++k) {
      p.sn[k] = static_cast<double>(k % 2 ? -term : term);
      term *= pi * pi / ((2 * k + 2) * (2 * k + 3));
    }
    term = 1;  // π^(2k)/(2k)!
    for (int k = 0; k < 9; ++k) {
      p.cs[k] = static_cast<double>(k % 2 ? -term : term);
      term *= pi * pi / ((2 * k + 1) * (2 * k + 2));
    }
    return p;
  }();
  return p;
}

// sin(πh) and cos(πh) for 0 ≤ h ≤ 2: h − q/2 with q the nearest whole number
// to 2h is exact and at most 1/4 in size; the quadrant q swaps and signs.
void sincospi(double h, double& s, double& c) {
  const double q = std::nearbyint(2 * h);
  const double t = h - 0.5 * q;
  const double z = t * t;
  const TPISERIES& p = piSeries();
  double ps = p.sn[8], pc = p.cs[8];
  for (int k = 7; k >= 0; --k) {
    ps = ps * z + p.sn[k];
    pc = pc * z + p.cs[k];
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

void FRESNELPHASE(double v, double& C, double& S, double& c, double& s) { fresnel(v, C, S, c, s); }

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

template <int SIDE>
void regbatch(const double* X, double* Y, int32_t N, const TVECTOR& B) {
  for (int32_t k = 0; k < N; ++k) Y[k] = model<SIDE>(X[k], B);
}

template <int SIDE>
void derivbatch(const double* X, const double*, int32_t N, const TVECTOR& B, double* const* D) {
  const double I0 = B[1], e = B[2], w = B[3];
  for (int32_t k = 0; k < N; ++k) {
    const double v = SIDE * (X[k] - e) / w;
    double F, dF;
    INTENSITYD(v, F, dF);
    D[1][k] = F;
    D[2][k] = -I0 * dF * SIDE / w;
    D[3][k] = -I0 * dF * v / w;
    D[4][k] = 1.0;
  }
}

constexpr double TABLEFROM = -8.0, TABLETO = 60.0, TABLESTEPS = 256.0;

const std::vector<double>& table() {
  static const std::vector<double> t = [] {
    const auto n = static_cast<size_t>((TABLETO - TABLEFROM) * TABLESTEPS) + 2;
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
void REGBATCHPLUS(const double* X, double* Y, int32_t N, const TVECTOR& B) { regbatch<1>(X, Y, N, B); }
void REGBATCHMINUS(const double* X, double* Y, int32_t N, const TVECTOR& B) { regbatch<-1>(X, Y, N, B); }
void DERIVBATCHPLUS(const double* X, const double* Y, int32_t N, const TVECTOR& B, double* const* D) {
  derivbatch<1>(X, Y, N, B, D);
}
void DERIVBATCHMINUS(const double* X, const double* Y, int32_t N, const TVECTOR& B, double* const* D) {
  derivbatch<-1>(X, Y, N, B, D);
}

nlfit::TREGFUNC MODELFUNC(int side) { return side < 0 ? MODELMINUS : MODELPLUS; }
nlfit::TDERIVPROC DERIVFUNC(int side) { return side < 0 ? DERIVMINUS : DERIVPLUS; }

double FASTINTENSITY(double v) {
  // Beyond the table: deep in the shadow (C + ½)² + (S + ½)² → 1/(π²v²); far
  // in the light the plateau, its ripple (below 0.8 % there) left out.
  if (v <= TABLEFROM) return 0.5 / (M_PI * M_PI * v * v);
  if (v >= TABLETO) return 1.0;
  if (!(v > TABLEFROM)) return INTENSITY(v);  // NaN
  const std::vector<double>& t = table();
  const double p = (v - TABLEFROM) * TABLESTEPS;
  const auto i = static_cast<size_t>(p);
  const double f = p - static_cast<double>(i);
  return t[i] + f * (t[i + 1] - t[i]);
}

}  // namespace fit::edgemodel
