#include "fit/edgemodel.h"

#include <cerf.h>

#include <cmath>
#include <vector>

namespace edgemodel {

using utypes::TVECTOR;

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

void INTENSITYD(double v, double& F, double& dF) {
  double C, S;
  FRESNELCS(v, C, S);
  const double h = std::fmod(0.5 * v * v, 2.0);
  const double c = std::cos(M_PI * h), s = std::sin(M_PI * h);
  F = 0.5 * ((C + 0.5) * (C + 0.5) + (S + 0.5) * (S + 0.5));
  dF = (C + 0.5) * c + (S + 0.5) * s;
}

double INTENSITY(double v) {
  double C, S;
  FRESNELCS(v, C, S);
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

utypes::TREGFUNC MODELFUNC(int side) { return side < 0 ? MODELMINUS : MODELPLUS; }
utypes::TDERIVPROC DERIVFUNC(int side) { return side < 0 ? DERIVMINUS : DERIVPLUS; }

double FASTINTENSITY(double v) {
  if (!(v > TABLEFROM && v < TABLETO)) return INTENSITY(v);
  const std::vector<double>& t = table();
  const double p = (v - TABLEFROM) * TABLESTEPS;
  const auto i = static_cast<size_t>(p);
  const double f = p - static_cast<double>(i);
  return t[i] + f * (t[i + 1] - t[i]);
}

}  // namespace edgemodel
