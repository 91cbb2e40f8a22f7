#include "fit/edgemodel.h"

#include <cerf.h>

#include <cmath>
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

// C, S and the phase's cosine and sine at v (fit/vec/edgetable.h).
void fresnel(double v, double& C, double& S, double& c, double& s) {
  fit::vec::edgetable::FRESNEL(v, C, S, c, s);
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
