#include "nlfit/unlfit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "nlfit/umarq.h"
#include "nlfit/upool.h"

namespace nlfit {

using namespace nlfit;

namespace {

// ----- Batch passes --------------------------------------------------------
// The data range GLB..GUB is cut into stretches of BLOCK points, stretch b
// starting at GLB + b*BLOCK. Each stretch forms its own sums (eight running
// sums, one per point index mod 8, added pairwise at the end) and the stretches'
// sums are added in stretch order. The stretches are the same however many
// threads share the work, so the objective, G and H come out bit for bit the
// same for one thread or several.
constexpr int32_t MAXBLOCKS = (MAXSIZE + 1) / BLOCK + 1;

struct THESSPART {
  double G[MAXPARAM + 1];
  double H[MAXPARAM + 1][MAXPARAM + 1];
};

// The two sweeps below run once per point and pass. They keep eight
// running sums, one per point index mod 8, as one vector of eight doubles
// (the compiler maps it onto whatever registers the processor has), and add
// them pairwise at the end. On x86-64 they are compiled for AVX-512 and AVX2
// as well, and the processor picks its widest at load time; the sums are the
// same on every variant (element-wise adds in a fixed order, no fused
// multiply-add: this file is compiled with -ffp-contract=off).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VELMA_NO_CLONES) && \
    !defined(VELMA_TSAN)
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

}  // namespace

// Work storage of one engine: the per-stretch sums of the latest batch pass,
// and the point whose model values and residuals GYCALC and GR hold.
struct TENGINE::TWORK {
  double BLOCKSUM[MAXBLOCKS];
  THESSPART HESSPART[MAXBLOCKS];

  double LASTB[MAXPARAM + 1] = {};  // point of the latest evaluation
  bool LASTVALID = false;           // every point of it was evaluated
  double LASTF = 0.0;               // its sum of squares, when LASTFVALID
  bool LASTFVALID = false;
};

namespace {

// Context of a pass handed to the worker pool.
struct TPASS {
  TENGINE* E;
  const TVECTOR* B;
};

int32_t NBLOCKS(const TENGINE& E) { return (E.GUB - E.GLB + 1 + BLOCK - 1) / BLOCK; }

// Threads for a pass over the data range.
int32_t PASSTHREADS(const TENGINE& E) {
  if (E.GUB - E.GLB + 1 < E.PARMIN()) return 1;
  const int32_t MAXT = nlfit::MAXTHREADS();
  return E.THREADS() > 0 ? std::min(E.THREADS(), MAXT) : MAXT;
}

// H[I][J] = H[J][I] below the diagonal, I, J = P0..P1: the normal matrix
// is formed on and above it.
void MIRRORUPPER(const TMATRIX& H, int32_t P0, int32_t P1) {
  for (int32_t I = P0 + 1; I <= P1; ++I) {
    for (int32_t J = P0; J <= I - 1; ++J) H[I][J] = H[J][I];
  }
}

bool SAMEPOINT(const double* P, const TVECTOR& B, int32_t FIRSTPAR, int32_t LASTPAR) {
  for (int32_t I = FIRSTPAR; I <= LASTPAR; ++I) {
    if (!(P[I] == B[I])) return false;
  }
  return true;
}

}  // namespace

TENGINE::TENGINE() : W(std::make_unique<TWORK>()) {}

TENGINE::~TENGINE() = default;

void TENGINE::CREATEBOUNDS() {
  if (GBMIN.empty()) DIMVECTOR(GBMIN, MAXPARAM);
  if (GBMAX.empty()) DIMVECTOR(GBMAX, MAXPARAM);
}

void TENGINE::SETPARAMBOUNDS(uint8_t I, double PARAMMIN, double PARAMMAX) {
  CREATEBOUNDS();
  if (I > MAXPARAM || PARAMMIN >= PARAMMAX) return;
  GBMIN[I] = PARAMMIN;
  GBMAX[I] = PARAMMAX;
}

bool TENGINE::OUTOFBOUNDS(const TVECTOR& B) const {
  for (int32_t I = GFIRSTPAR; I <= GLASTPAR; ++I) {
    if (B[I] < GBMIN[I] || B[I] > GBMAX[I]) return true;
  }
  return false;
}

// ----- Objective -------------------------------------------------------------

namespace {

// Model values, residuals and the sum of squared residuals of stretch IB.
void OBJBLOCK(TENGINE& E, double* BLOCKSUM, int32_t IB, const TVECTOR& B) {
  const int32_t K0 = E.GLB + IB * BLOCK;
  const int32_t N = std::min(BLOCK, E.GUB - K0 + 1);
  double* const YCALC = E.GYCALC.data() + K0;
  if (E.GBATCH.RESBATCH) {
    BLOCKSUM[IB] = E.GBATCH.RESBATCH(E.GX.data() + K0, E.GY.data() + K0, YCALC, E.GR.data() + K0, N, B);
    return;
  }
  E.GBATCH.REGBATCH(E.GX.data() + K0, YCALC, N, B);
  BLOCKSUM[IB] = RESIDUALS(E.GY.data() + K0, YCALC, E.GR.data() + K0, N);
}

// S plus the sum of stretch IB. A stretch whose sum is not a number is added
// point by point, stopping as soon as S leaves 0..MAX_FUNC: as in the plain
// pass, a NaN residual after the point where the sum passed the cap does not
// turn the capped result into NaN.
double ADDBLOCK(const TENGINE& E, const double* BLOCKSUM, double S, int32_t IB) {
  const double SB = BLOCKSUM[IB];
  if (SB == SB) return S + SB;
  const int32_t K0 = E.GLB + IB * BLOCK;
  const int32_t K1 = std::min(E.GUB, K0 + BLOCK - 1);
  const double* const RK = E.GR.data();
  for (int32_t K = K0; K <= K1; ++K) {
    S = S + RK[K] * RK[K];
    if (!(S <= MAX_FUNC)) break;
  }
  return S;
}

}  // namespace

// The objective through the batch model. On one thread with EARLYSTOP the
// stretches are done in order and the pass stops after the stretch where the
// sum passes the cap (or becomes NaN); the points after it keep their
// earlier values. On several threads every stretch is evaluated and the cap
// applied when the sums are added. FULL tells whether every point was
// evaluated.
double TENGINE::OBJBATCH(const TVECTOR& B, bool EARLYSTOP, bool& FULL) {
  const int32_t NB = NBLOCKS(*this);
  double S = 0.0;
  const int32_t NT = PASSTHREADS(*this);
  double* const BLOCKSUM = W->BLOCKSUM;
  FULL = true;
  if (NT > 1 || !EARLYSTOP) {
    TPASS PASS{this, &B};
    nlfit::RUN(
        NB, NT,
        [](void* CTX, int32_t IB) {
          const TPASS& P = *static_cast<const TPASS*>(CTX);
          OBJBLOCK(*P.E, P.E->W->BLOCKSUM, IB, *P.B);
        },
        &PASS);
    for (int32_t IB = 0; IB < NB; ++IB) {
      S = ADDBLOCK(*this, BLOCKSUM, S, IB);
      if (!(S <= MAX_FUNC)) break;
    }
  } else {
    for (int32_t IB = 0; IB < NB; ++IB) {
      OBJBLOCK(*this, BLOCKSUM, IB, B);
      S = ADDBLOCK(*this, BLOCKSUM, S, IB);
      if (!(S <= MAX_FUNC)) {
        FULL = IB == NB - 1;
        break;
      }
    }
  }
  return S > MAX_FUNC ? MAX_FUNC : S;
}

// Model values, residuals and their sum of squares at B (bounds not looked
// at). With EARLYSTOP the pass may stop once the sum passes the cap (FULL
// false then).
double TENGINE::EVALUATE(const TVECTOR& B, bool EARLYSTOP, bool& FULL) {
  if (GBATCH.REGBATCH || GBATCH.RESBATCH) return OBJBATCH(B, EARLYSTOP, FULL);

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
  FULL = true;
  for (int32_t K = GLB; K <= UB; ++K) {
    const double YC = F(XK[K], B);
    const double RES = YK[K] - YC;
    YCALC[K] = YC;
    RK[K] = RES;
    S = S + RES * RES;
    if (EARLYSTOP && S > MAX_FUNC) {
      FULL = K == UB;
      break;
    }
  }
  return S > MAX_FUNC ? MAX_FUNC : S;
}

// Records that GYCALC/GR now hold the evaluation at B (FULL: at every
// point) and its sum S. The sum is kept for OLS_OBJFUNC when it is a number
// below the cap: then no partial sum passed the cap, so the pass with the
// early stop and the one without added the same terms in the same order,
// and an evaluation at B gives S again whichever of them ran.
void TENGINE::KEEP(const TVECTOR& B, bool FULL, double S) {
  for (int32_t I = GFIRSTPAR; I <= GLASTPAR; ++I) W->LASTB[I] = B[I];
  W->LASTVALID = FULL;
  W->LASTF = S;
  W->LASTFVALID = FULL && S < MAX_FUNC;
}

double TENGINE::OLS_OBJFUNC(const TVECTOR& B) {
  ++OBJCOUNT;
  if (OUTOFBOUNDS(B)) return MAX_FUNC;
  // The point of the latest evaluation again (a line search starts where the
  // previous step ended, and trial steps below the parameters' last bit land
  // on the same point): its sum, without a pass over the data.
  if (W->LASTFVALID && SAMEPOINT(W->LASTB, B, GFIRSTPAR, GLASTPAR)) {
    ++OBJREUSED;
    return W->LASTF;
  }
  bool FULL = true;
  const double S = EVALUATE(B, true, FULL);
  KEEP(B, FULL, S);
  return S;
}

// Makes GYCALC/GR hold the model values and residuals at B. A line search
// may end on a point it evaluated before its last trial; that point is then
// evaluated once more (in full, without the early stop at the cap). This
// costs one pass in some of a fit's few gradient builds, against the many
// passes of its line searches, and keeps GYCALC/GR the latest evaluation.
void TENGINE::RESIDUALSAT(const TVECTOR& B) {
  if (W->LASTVALID && SAMEPOINT(W->LASTB, B, GFIRSTPAR, GLASTPAR)) return;
  // No residuals exist outside the bounds (the objective is the cap there).
  if (OUTOFBOUNDS(B)) return;
  ++OBJCOUNT;
  bool FULL = true;
  const double S = EVALUATE(B, false, FULL);
  KEEP(B, FULL, S);
}

// ----- Gradient and normal matrix ------------------------------------------

namespace {

// -G and the upper triangle of H over stretch IB, from the batch derivatives.
void HESSBLOCK(TENGINE& E, THESSPART* HESSPART, int32_t IB, const TVECTOR& B) {
  const int32_t K0 = E.GLB + IB * BLOCK;
  const int32_t N = std::min(BLOCK, E.GUB - K0 + 1);
  double COLS[MAXPARAM + 1][BLOCK];
  double* D[MAXPARAM + 1];
  for (int32_t I = 0; I <= MAXPARAM; ++I) D[I] = COLS[I];
  E.GBATCH.DERIVBATCH(E.GX.data() + K0, E.GYCALC.data() + K0, N, B, D);
  const double* const RK = E.GR.data() + K0;
  THESSPART& P = HESSPART[IB];
  for (int32_t I = E.GFIRSTPAR; I <= E.GLASTPAR; ++I) {
    P.G[I] = DOT(D[I], RK, N);
    for (int32_t J = I; J <= E.GLASTPAR; ++J) P.H[I][J] = DOT(D[I], D[J], N);
  }
}

}  // namespace

// G and H through the batch derivatives, stretch sums added in order.
void TENGINE::HESSBATCH(const TVECTOR& B, TVECTOR& G, TMATRIX& H) {
  const int32_t NB = NBLOCKS(*this);
  const int32_t NT = PASSTHREADS(*this);
  THESSPART* const HESSPART = W->HESSPART;
  TPASS PASS{this, &B};
  nlfit::RUN(
      NB, NT,
      [](void* CTX, int32_t IB) {
        const TPASS& P = *static_cast<const TPASS*>(CTX);
        HESSBLOCK(*P.E, P.E->W->HESSPART, IB, *P.B);
      },
      &PASS);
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
  MIRRORUPPER(H, GFIRSTPAR, GLASTPAR);
}

void TENGINE::OLS_HESSGRAD(const TVECTOR& B, TVECTOR& G, TMATRIX& H) {
  ++HESSCOUNT;
  RESIDUALSAT(B);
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
  MIRRORUPPER(H, P0, P1);
}

// ----- The fit -------------------------------------------------------------

void TENGINE::SETGLOBALVAR(TREGFUNC REGFUNC, TDERIVPROC DERIVPROC, const TVECTOR& X, const TVECTOR& Y,
                           int32_t LB, int32_t UB, int32_t FIRSTPAR, int32_t LASTPAR) {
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
  W->LASTVALID = false;
  W->LASTFVALID = false;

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

void TENGINE::NLFIT(TREGFUNC REGFUNC, TDERIVPROC DERIVPROC, TVECTOR X, TVECTOR Y, int32_t LB, int32_t UB,
                    int32_t MAXITER, double TOL, TVECTOR B, int32_t FIRSTPAR, int32_t LASTPAR, TMATRIX V,
                    const TBATCH& BATCH) {
  const int64_t OBJ0 = OBJCOUNT, HESS0 = HESSCOUNT, REUSED0 = OBJREUSED;
  SUMMARY_ = TSUMMARY();
  SUMMARY_.SSR = std::nan("");
  auto FINISH = [&] {
    SUMMARY_.STATE = ENDSTATE(MATHERR());
    SUMMARY_.OBJPASSES = OBJCOUNT - OBJ0;
    SUMMARY_.HESSPASSES = HESSCOUNT - HESS0;
    SUMMARY_.OBJREUSED = OBJREUSED - REUSED0;
  };

  SETGLOBALVAR(REGFUNC, DERIVPROC, X, Y, LB, UB, FIRSTPAR, LASTPAR);
  if (MATHERR() != MATOK) {
    FINISH();
    return;
  }
  GBATCH = BATCH;

  for (int32_t I = FIRSTPAR; I <= LASTPAR; ++I) {
    if (B[I] == 0.0) {
      SETERRCODE(NLNULLPAR);
      FINISH();
      return;
    }
  }

  TVECTOR G;
  DIMVECTOR(G, LASTPAR);
  double F_MIN = 0.0;
  double DET = 0.0;
  int32_t ITERS = 0;
  nlfit::MARQUARDT(OBJCALLBACK(), HESSCALLBACK(), B, FIRSTPAR, LASTPAR, MAXITER, TOL, F_MIN, G, V, DET, ITERS,
                   ATTEMPTHOOK_);
  SUMMARY_.ITERATIONS = ITERS;
  SUMMARY_.SSR = F_MIN;
  FINISH();
}

void TENGINE::RESET() {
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
  OBJREUSED = 0;
  HESSCOUNT = 0;
  W = std::make_unique<TWORK>();
  SUMMARY_ = TSUMMARY();
}

TENDSTATE ENDSTATE(int32_t ERRCODE) {
  switch (ERRCODE) {
    case OPTOK: return TENDSTATE::CONVERGED;
    case OPTNONCONV: return TENDSTATE::NONCONV;
    case MATERRDIM: return TENDSTATE::TOOFEWPOINTS;
    case OPTBIGLAMBDA: return TENDSTATE::BIGLAMBDA;
    case NLMAXPAR: return TENDSTATE::TOOMANYPARAMS;
    case NLNULLPAR: return TENDSTATE::NULLPARAM;
    default: return TENDSTATE::SINGULAR;
  }
}

const char* ENDTEXT(TENDSTATE STATE) {
  switch (STATE) {
    case TENDSTATE::CONVERGED: return "converged";
    case TENDSTATE::TOOFEWPOINTS: return "No fit: too few samples in the interval";
    case TENDSTATE::NULLPARAM: return "No fit: a starting value is zero";
    case TENDSTATE::TOOMANYPARAMS: return "No fit: too many parameters";
    case TENDSTATE::SINGULAR: return "Fit failed: singular system (a parameter has no effect)";
    case TENDSTATE::NONCONV: return "Fit did not converge";
    case TENDSTATE::BIGLAMBDA: return "Fit stopped: no improvement possible";
  }
  return "Fit failed";
}

}  // namespace nlfit
