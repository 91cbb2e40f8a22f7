#include "unlfit.h"

#include <algorithm>
#include <cstring>

#include "umarq.h"
#include "upool.h"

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
TBATCH GBATCH;
int32_t THREADS = 0;
int32_t PARMIN = 4096;
int64_t OBJCOUNT = 0;
int64_t HESSCOUNT = 0;
}  // namespace detail

using namespace detail;

namespace {

void CREATEBOUNDS() {
  if (GBMIN.empty()) DIMVECTOR(GBMIN, MAXPARAM);
  if (GBMAX.empty()) DIMVECTOR(GBMAX, MAXPARAM);
}

// ----- Batch passes --------------------------------------------------------
// The data range GLB..GUB is cut into stretches of BLOCK points, stretch b
// starting at GLB + b*BLOCK. Each stretch forms its own sums (eight running
// sums, one per point index mod 8, added pairwise at the end) and the stretches'
// sums are added in stretch order. The stretches are the same however many
// threads share the work, so the objective, G and H come out bit for bit the
// same for one thread or several.
constexpr int32_t MAXBLOCKS = (MAXSIZE + 1) / BLOCK + 1;

// Per-stretch sums of the latest batch pass.
double BLOCKSUM[MAXBLOCKS];
struct THESSPART {
  double G[MAXPARAM + 1];
  double H[MAXPARAM + 1][MAXPARAM + 1];
};
THESSPART HESSPART[MAXBLOCKS];

inline int32_t NBLOCKS() { return (GUB - GLB + 1 + BLOCK - 1) / BLOCK; }

// Threads for a pass over the data range.
int32_t PASSTHREADS() {
  if (GUB - GLB + 1 < PARMIN) return 1;
  const int32_t MAXT = upool::MAXTHREADS();
  return THREADS > 0 ? std::min(THREADS, MAXT) : MAXT;
}

// The two sweeps below run once per point and pass. They keep eight
// running sums, one per point index mod 8, as one vector of eight doubles
// (the compiler maps it onto whatever registers the processor has), and add
// them pairwise at the end. On x86-64 they are compiled for AVX-512 and AVX2
// as well, and the processor picks its widest at load time; the sums are the
// same on every variant (element-wise adds in a fixed order, no fused
// multiply-add: this file is compiled with -ffp-contract=off).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VELMA_NO_CLONES)
#define VELMA_WIDE_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VELMA_WIDE_CLONES
#endif

constexpr int32_t LANES = 8;
using TLANES = double __attribute__((vector_size(LANES * sizeof(double))));

// V = P[0..LANES-1] (no alignment needed; passed by reference, since a
// wide vector by value has a different calling convention per instruction
// set).
inline void LOADLANES(TLANES& V, const double* P) { std::memcpy(&V, P, sizeof V); }

inline double ADDLANES(const TLANES& S) {
  return ((S[0] + S[1]) + (S[2] + S[3])) + ((S[4] + S[5]) + (S[6] + S[7]));
}

// Sum of A[K]*B[K], K = 0..N-1.
VELMA_WIDE_CLONES double DOT(const double* A, const double* B, int32_t N) {
  TLANES S = {};
  int32_t K = 0;
  for (; K + LANES <= N; K += LANES) {
    TLANES AK, BK;
    LOADLANES(AK, A + K);
    LOADLANES(BK, B + K);
    S += AK * BK;
  }
  for (; K < N; ++K) S[K % LANES] += A[K] * B[K];
  return ADDLANES(S);
}

// RK[K] = YK[K] - YCALC[K], K = 0..N-1, and the sum of their squares formed
// as DOT(RK, RK, N) forms it, in one sweep.
VELMA_WIDE_CLONES double RESIDUALS(const double* YK, const double* YCALC, double* RK, int32_t N) {
  TLANES S = {};
  int32_t K = 0;
  for (; K + LANES <= N; K += LANES) {
    TLANES RES, YC;
    LOADLANES(RES, YK + K);
    LOADLANES(YC, YCALC + K);
    RES -= YC;
    std::memcpy(RK + K, &RES, sizeof RES);
    S += RES * RES;
  }
  for (; K < N; ++K) {
    const double RES = YK[K] - YCALC[K];
    RK[K] = RES;
    S[K % LANES] += RES * RES;
  }
  return ADDLANES(S);
}

// Model values, residuals and the sum of squared residuals of stretch IB.
void OBJBLOCK(int32_t IB, const TVECTOR& B) {
  const int32_t K0 = GLB + IB * BLOCK;
  const int32_t N = std::min(BLOCK, GUB - K0 + 1);
  double* const YCALC = GYCALC.data() + K0;
  if (GBATCH.RESBATCH) {
    BLOCKSUM[IB] = GBATCH.RESBATCH(GX.data() + K0, GY.data() + K0, YCALC, GR.data() + K0, N, B);
    return;
  }
  GBATCH.REGBATCH(GX.data() + K0, YCALC, N, B);
  BLOCKSUM[IB] = RESIDUALS(GY.data() + K0, YCALC, GR.data() + K0, N);
}

// S plus the sum of stretch IB. A stretch whose sum is not a number is added
// point by point, stopping as soon as S leaves 0..MAX_FUNC: as in the plain
// pass, a NaN residual after the point where the sum passed the cap does not
// turn the capped result into NaN.
double ADDBLOCK(double S, int32_t IB) {
  const double SB = BLOCKSUM[IB];
  if (SB == SB) return S + SB;
  const int32_t K0 = GLB + IB * BLOCK;
  const int32_t K1 = std::min(GUB, K0 + BLOCK - 1);
  const double* const RK = GR.data();
  for (int32_t K = K0; K <= K1; ++K) {
    S = S + RK[K] * RK[K];
    if (!(S <= MAX_FUNC)) break;
  }
  return S;
}

// The objective through the batch model. On one thread the stretches are
// done in order and the pass stops after the stretch where the sum passes
// the cap (or becomes NaN); the points after it keep their earlier values.
// On several threads every stretch is evaluated and the cap applied when the
// sums are added.
double OBJBATCH(const TVECTOR& B) {
  const int32_t NB = NBLOCKS();
  double S = 0.0;
  const int32_t NT = PASSTHREADS();
  if (NT > 1) {
    upool::RUN(
        NB, NT, [](void* CTX, int32_t IB) { OBJBLOCK(IB, *static_cast<const TVECTOR*>(CTX)); },
        const_cast<TVECTOR*>(&B));
    for (int32_t IB = 0; IB < NB; ++IB) {
      S = ADDBLOCK(S, IB);
      if (!(S <= MAX_FUNC)) break;
    }
  } else {
    for (int32_t IB = 0; IB < NB; ++IB) {
      OBJBLOCK(IB, B);
      S = ADDBLOCK(S, IB);
      if (!(S <= MAX_FUNC)) break;
    }
  }
  return S > MAX_FUNC ? MAX_FUNC : S;
}

// -G and the upper triangle of H over stretch IB, from the batch derivatives.
void HESSBLOCK(int32_t IB, const TVECTOR& B) {
  const int32_t K0 = GLB + IB * BLOCK;
  const int32_t N = std::min(BLOCK, GUB - K0 + 1);
  double COLS[MAXPARAM + 1][BLOCK];
  double* D[MAXPARAM + 1];
  for (int32_t I = 0; I <= MAXPARAM; ++I) D[I] = COLS[I];
  GBATCH.DERIVBATCH(GX.data() + K0, GYCALC.data() + K0, N, B, D);
  const double* const RK = GR.data() + K0;
  THESSPART& P = HESSPART[IB];
  for (int32_t I = GFIRSTPAR; I <= GLASTPAR; ++I) {
    P.G[I] = DOT(D[I], RK, N);
    for (int32_t J = I; J <= GLASTPAR; ++J) P.H[I][J] = DOT(D[I], D[J], N);
  }
}

// G and H through the batch derivatives, stretch sums added in order.
void HESSBATCH(const TVECTOR& B, TVECTOR& G, TMATRIX& H) {
  const int32_t NB = NBLOCKS();
  const int32_t NT = PASSTHREADS();
  if (NT > 1) {
    upool::RUN(
        NB, NT, [](void* CTX, int32_t IB) { HESSBLOCK(IB, *static_cast<const TVECTOR*>(CTX)); },
        const_cast<TVECTOR*>(&B));
  } else {
    for (int32_t IB = 0; IB < NB; ++IB) HESSBLOCK(IB, B);
  }
  for (int32_t I = GFIRSTPAR; I <= GLASTPAR; ++I) {
    double GS = 0.0;
    for (int32_t IB = 0; IB < NB; ++IB) GS += HESSPART[IB].G[I];
    G[I] = -GS;
    const TVECTOR& HI = H[I];
    for (int32_t J = I; J <= GLASTPAR; ++J) {
      double HS = 0.0;
      for (int32_t IB = 0; IB < NB; ++IB) HS += HESSPART[IB].H[I][J];
      HI[J] = HS;
    }
  }
  for (int32_t I = GFIRSTPAR + 1; I <= GLASTPAR; ++I) {
    for (int32_t J = GFIRSTPAR; J <= I - 1; ++J) H[I][J] = H[J][I];
  }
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
              const TMATRIX& V, const TBATCH& BATCH) {
  SETGLOBALVAR(REGFUNC, DERIVPROC, X, Y, LB, UB, FIRSTPAR, LASTPAR);
  if (MATHERR() != MATOK) return;
  GBATCH = BATCH;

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
  GENNLFIT(REGFUNC, DERIVPROC, X, Y, LB, UB, MAXITER, TOL, B, FIRSTPAR, LASTPAR, V, TBATCH());
}

void NLFIT(TREGFUNC REGFUNC, TDERIVPROC DERIVPROC, TVECTOR X, TVECTOR Y, int32_t LB, int32_t UB,
           int32_t MAXITER, double TOL, TVECTOR B, int32_t FIRSTPAR, int32_t LASTPAR, TMATRIX V,
           const TBATCH& BATCH) {
  GENNLFIT(REGFUNC, DERIVPROC, X, Y, LB, UB, MAXITER, TOL, B, FIRSTPAR, LASTPAR, V, BATCH);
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
  if (GBATCH.REGBATCH || GBATCH.RESBATCH) return OBJBATCH(B);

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
  if (GBATCH.DERIVBATCH) {
    HESSBATCH(B, G, H);
    return;
  }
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
  GBATCH = TBATCH();
  OBJCOUNT = 0;
  HESSCOUNT = 0;
}

}  // namespace detail

}  // namespace unlfit
