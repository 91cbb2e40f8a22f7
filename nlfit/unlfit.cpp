#include "unlfit.h"

#include "umarq.h"

namespace unlfit {

using namespace utypes;

namespace detail {
TVECTOR GBMIN, GBMAX;
TVECTOR GX, GY;
TVECTOR GYCALC, GR;
TVECTOR GD;
int32_t GLB = 0, GUB = 0, GFIRSTPAR = 0, GLASTPAR = 0;
TREGFUNC GREGFUNC = nullptr;
TDERIVPROC GDERIVPROC = nullptr;
int64_t OBJCOUNT = 0;
int64_t HESSCOUNT = 0;
}  // namespace detail

using namespace detail;

namespace {

void CREATEBOUNDS() {
  if (GBMIN.empty()) DIMVECTOR(GBMIN, MAXPARAM);
  if (GBMAX.empty()) DIMVECTOR(GBMAX, MAXPARAM);
}

void SETGLOBALVAR(TREGFUNC REGFUNC, TDERIVPROC DERIVPROC, const TVECTOR& X, const TVECTOR& Y, int32_t LB,
                  int32_t UB, int32_t FIRSTPAR, int32_t LASTPAR) {
  if (LASTPAR > MAXPARAM) {
    SETERRCODE(NLMAXPAR);
    return;
  }
  const int32_t NPTS = UB - LB + 1;
  const int32_t NPAR = LASTPAR - FIRSTPAR + 1;
  if (NPTS <= NPAR) {
    SETERRCODE(MATERRDIM);
    return;
  }
  GX = X;
  GY = Y;
  DIMVECTOR(GYCALC, UB);
  DIMVECTOR(GR, UB);

  CREATEBOUNDS();
  for (int32_t I = FIRSTPAR; I <= LASTPAR; ++I) {
    if (GBMIN[I] >= GBMAX[I]) {
      GBMIN[I] = -MAX_BOUND;
      GBMAX[I] = MAX_BOUND;
    }
  }

  DIMVECTOR(GD, LASTPAR);
  GLB = LB;
  GUB = UB;
  GFIRSTPAR = FIRSTPAR;
  GLASTPAR = LASTPAR;
  GREGFUNC = REGFUNC;
  GDERIVPROC = DERIVPROC;
  SETERRCODE(MATOK);
}

void NULLPARAM(const TVECTOR& B, int32_t FIRSTPAR, int32_t LASTPAR) {
  for (int32_t I = FIRSTPAR; I <= LASTPAR; ++I) {
    if (B[I] == 0.0) {
      SETERRCODE(NLNULLPAR);
      return;
    }
  }
}

void GENNLFIT(TREGFUNC REGFUNC, TDERIVPROC DERIVPROC, const TVECTOR& X, const TVECTOR& Y, int32_t LB,
              int32_t UB, int32_t MAXITER, double TOL, const TVECTOR& B, int32_t FIRSTPAR, int32_t LASTPAR,
              const TMATRIX& V) {
  SETGLOBALVAR(REGFUNC, DERIVPROC, X, Y, LB, UB, FIRSTPAR, LASTPAR);
  if (MATHERR() != MATOK) return;

  NULLPARAM(B, FIRSTPAR, LASTPAR);
  if (MATHERR() != MATOK) return;

  TVECTOR G;
  DIMVECTOR(G, LASTPAR);
  double F_MIN = 0.0;
  double DET = 0.0;
  umarq::MARQUARDT(OLS_OBJFUNC, OLS_HESSGRAD, B, FIRSTPAR, LASTPAR, MAXITER, TOL, F_MIN, G, V, DET);
}

}  // namespace

void SETPARAMBOUNDS(uint8_t I, double PARAMMIN, double PARAMMAX) {
  CREATEBOUNDS();
  if (I > MAXPARAM || PARAMMIN >= PARAMMAX) return;
  GBMIN[I] = PARAMMIN;
  GBMAX[I] = PARAMMAX;
}

void NLFIT(TREGFUNC REGFUNC, TDERIVPROC DERIVPROC, TVECTOR X, TVECTOR Y, int32_t LB, int32_t UB,
           int32_t MAXITER, double TOL, TVECTOR B, int32_t FIRSTPAR, int32_t LASTPAR, TMATRIX V) {
  GENNLFIT(REGFUNC, DERIVPROC, X, Y, LB, UB, MAXITER, TOL, B, FIRSTPAR, LASTPAR, V);
}

namespace detail {

bool OUTOFBOUNDS(const TVECTOR& B) {
  for (int32_t I = GFIRSTPAR; I <= GLASTPAR; ++I) {
    if (B[I] < GBMIN[I] || B[I] > GBMAX[I]) return true;
  }
  return false;
}

double OLS_OBJFUNC(const TVECTOR& B) {
  ++OBJCOUNT;
  if (OUTOFBOUNDS(B)) return MAX_FUNC;

  // One pass over the points; the sum is checked at every point so that a
  // hopeless trial point stops early (the points after it keep the values of
  // an earlier evaluation).
  const TREGFUNC F = GREGFUNC;
  const double* const XK = GX.data();
  const double* const YK = GY.data();
  double* const YCALC = GYCALC.data();
  double* const RK = GR.data();
  const int32_t UB = GUB;
  double S = 0.0;
  for (int32_t K = GLB; K <= UB; ++K) {
    const double YC = F(XK[K], B);
    const double RES = YK[K] - YC;
    YCALC[K] = YC;
    RK[K] = RES;
    S = S + RES * RES;
    if (S > MAX_FUNC) break;
  }
  return S > MAX_FUNC ? MAX_FUNC : S;
}

void OLS_HESSGRAD(const TVECTOR& B, TVECTOR& G, TMATRIX& H) {
  ++HESSCOUNT;
  const int32_t P0 = GFIRSTPAR;
  const int32_t P1 = GLASTPAR;

  // Accumulate in local arrays (at most MAXPARAM + 1 parameters), in the same
  // order as element-wise accumulation into G and H would.
  double GACC[MAXPARAM + 1];
  double HACC[MAXPARAM + 1][MAXPARAM + 1];
  for (int32_t I = P0; I <= P1; ++I) {
    GACC[I] = 0.0;
    for (int32_t J = I; J <= P1; ++J) HACC[I][J] = 0.0;
  }

  const TDERIVPROC DERIV = GDERIVPROC;
  const double* const XK = GX.data();
  const double* const YCALC = GYCALC.data();
  const double* const RK = GR.data();
  const int32_t UB = GUB;
  for (int32_t K = GLB; K <= UB; ++K) {
    DERIV(XK[K], YCALC[K], B, GD);
    const double* const D = GD.data();
    const double RES = RK[K];
    for (int32_t I = P0; I <= P1; ++I) {
      const double DI = D[I];
      GACC[I] = GACC[I] - DI * RES;
      for (int32_t J = I; J <= P1; ++J) HACC[I][J] = HACC[I][J] + DI * D[J];
    }
  }

  for (int32_t I = P0; I <= P1; ++I) {
    G[I] = GACC[I];
    const TVECTOR& HI = H[I];
    for (int32_t J = I; J <= P1; ++J) HI[J] = HACC[I][J];
  }
  for (int32_t I = P0 + 1; I <= P1; ++I) {
    for (int32_t J = P0; J <= I - 1; ++J) H[I][J] = H[J][I];
  }
}

void RESETSTATE() {
  GBMIN = TVECTOR();
  GBMAX = TVECTOR();
  GX = TVECTOR();
  GY = TVECTOR();
  GYCALC = TVECTOR();
  GR = TVECTOR();
  GD = TVECTOR();
  GLB = GUB = GFIRSTPAR = GLASTPAR = 0;
  GREGFUNC = nullptr;
  GDERIVPROC = nullptr;
  OBJCOUNT = 0;
  HESSCOUNT = 0;
}

}  // namespace detail

}  // namespace unlfit
