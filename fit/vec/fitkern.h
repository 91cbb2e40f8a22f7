// The kernels of fitvec, written once over a lane type. Each instruction-set
// file defines its traits TR (lane type V, W lanes, load/store, arithmetic,
// the guard of u, sine and cosine) and includes this file inside an
// unnamed namespace, so that no function compiled for a wide instruction set
// can be picked by the linker for a caller on another path.
//
// The arithmetic is the sample-by-sample models' own, operation for
// operation and in the same order (no contraction into fused multiply-adds:
// these files are compiled with -ffp-contract=off), with two exceptions on
// the wide paths (TR::EXACT false), both in the model values, which the fit
// evaluates 100-150 times for each time it forms the derivatives:
//  - sin²u/u² is formed as (sin u / u)², and the quotient by TR::QUOT,
//    a reciprocal estimate refined with fused multiply-adds, not by the
//    division instruction;
//  - sin²u and cos²v come from SINSQROOT/COSSQROOT below rather than from
//    a general sine: the square needs no sign, so the argument is reduced
//    by a whole multiple of π (no quadrant logic) and one odd polynomial
//    does the rest.
// Both change a value by a few units in the last place, as a vectorised
// library sine does. Beyond |u| = FASTARG the library sine and a true
// division take over, lane by lane.
//
// Besides the arithmetic, TR::SQ holds eight running sums of squares for
// KRESID: ADD(RV) adds the squares of a group of W samples (the groups in
// order), sample K of the sweep into sum K mod 8; STORE(L8) writes the
// eight sums.
//
// Needs TR and int32_t in scope; includes nothing itself.

// Runs BODY(x, out...) on full groups of W samples, then once on the last
// N mod W samples through padded copies (the padding repeats the last
// sample and is not stored).
template <int32_t NOUT, typename F>
inline void FOREACHGROUP(const double* X, int32_t N, double* const* OUT, F BODY) {
  static_assert(NOUT > 0, "at least one output");
  using V = typename TR::V;
  int32_t K = 0;
  for (; K + TR::W <= N; K += TR::W) {
    V R[NOUT];
    BODY(TR::LD(X + K), R);
    for (int32_t J = 0; J < NOUT; ++J) TR::ST(OUT[J] + K, R[J]);
  }
  if (K < N) {
    const int32_t REST = N - K;
    double XT[TR::W];
    for (int32_t L = 0; L < TR::W; ++L) XT[L] = X[K + (L < REST ? L : REST - 1)];
    V R[NOUT];
    BODY(TR::LD(XT), R);
    for (int32_t J = 0; J < NOUT; ++J) {
      double YT[TR::W];
      TR::ST(YT, R[J]);
      for (int32_t L = 0; L < REST; ++L) OUT[J][K + L] = YT[L];
    }
  }
}

// ----- sin² and cos² for the model values (wide paths) ----------------------
// (T is TR; as a template parameter it keeps the scalar path, which has no
// fused multiply-add or rounding in its traits, from compiling these.)
//
// SINR(R) = sin R for |R| <= π/2 (and a little beyond): the Taylor series up
// to R^21, whose first omitted term is below 1.3e-18 there, evaluated in
// Estrin's scheme (a shorter chain of dependent operations than Horner's).
// Error about 2 units in the last place, relative, also near R = 0.
template <typename V, typename T = TR>
inline V SINR(V R) {
  // (-1)^k / (2k+1)!, k = 0..10.
  constexpr double C0 = 1.0, C1 = -1.0 / 6.0, C2 = 1.0 / 120.0, C3 = -1.0 / 5040.0, C4 = 1.0 / 362880.0,
                   C5 = -1.0 / 39916800.0, C6 = 1.0 / 6227020800.0, C7 = -1.0 / 1307674368000.0,
                   C8 = 1.0 / 355687428096000.0, C9 = -1.0 / 121645100408832000.0,
                   C10 = 1.0 / 51090942171709440000.0;
  const V Z = T::MUL(R, R);
  const V Z2 = T::MUL(Z, Z);
  const V Z4 = T::MUL(Z2, Z2);
  const V Z8 = T::MUL(Z4, Z4);
  const V P01 = T::FMA(T::S1(C1), Z, T::S1(C0));
  const V P23 = T::FMA(T::S1(C3), Z, T::S1(C2));
  const V P45 = T::FMA(T::S1(C5), Z, T::S1(C4));
  const V P67 = T::FMA(T::S1(C7), Z, T::S1(C6));
  const V P89 = T::FMA(T::S1(C9), Z, T::S1(C8));
  const V P03 = T::FMA(P23, Z2, P01);
  const V P47 = T::FMA(P67, Z2, P45);
  const V P810 = T::FMA(T::S1(C10), Z2, P89);
  const V P07 = T::FMA(P47, Z4, P03);
  return T::MUL(R, T::FMA(P810, Z8, P07));
}

// π = PIA + PIB + PIC + (about 1e-49), each part the double nearest what
// is left. PIA is a multiple of 2^-51 and PIA/2 of 2^-52, so for an integer
// N the fused N·PIA subtracted from an argument of magnitude >= 1 (a
// multiple of 2^-52) leaves a multiple of 2^-52 below 2 in magnitude:
// exact. The next two steps round once each, so the reduced argument is
// accurate to about a unit in its last place, also where it is tiny (an
// argument next to a zero of the sine or cosine, where it can be ~1e-18
// while N·PIC is ~1e-32).
constexpr double PIA = 3.141592653589793116, PIB = 1.2246467991473532072e-16, PIC = -2.9947698097183397e-33;
constexpr double INVPI = 0.318309886183790671538;
// From this |argument| on the library's sine and cosine are used (lane by
// lane, so that a sample's value never depends on its neighbours); below
// it N stays under 2^19. inf and NaN give NaN either way.
constexpr double FASTARG = 1048576.0;

// ARG − N·(PIA + PIB + PIC)·H, H = 1 or ½ (exact halving).
template <typename V, typename T = TR>
inline V REDUCE(V ARG, V N, double H) {
  const V R = T::FNMA(N, T::S1(H * PIA), ARG);
  return T::FNMA(N, T::S1(H * PIC), T::FNMA(N, T::S1(H * PIB), R));
}

// ±sin U, its square sin²U: U − Nπ with N the integer nearest U/π, then
// SINR. Wide paths only.
template <typename V, typename T = TR>
inline V SINSQROOT(V U) {
  const V N = T::ROUND(T::MUL(U, T::S1(INVPI)));
  return SINR(REDUCE(U, N, 1.0));
}

// ±cos V, its square cos²V: V − M·π/2 with M = 2·floor(V/π) + 1, the odd
// multiple of π/2 nearest V, so that cos V = ±sin(V − M·π/2). Wide paths
// only.
template <typename V, typename T = TR>
inline V COSSQROOT(V W) {
  const V FL = T::FLOOR(T::MUL(W, T::S1(INVPI)));
  const V M = T::FMA(FL, T::S1(2.0), T::S1(1.0));
  return SINR(REDUCE(W, M, 0.5));
}

// I0·sin²u/u²: as the per-sample model writes it, or (sin u / u)² times I0.
template <typename V, typename T = TR>
inline V SINC2(V B1, V U) {
  if constexpr (T::EXACT) {
    const V S = T::SIN(U);
    return T::DIV(T::DIV(T::MUL(T::MUL(B1, S), S), U), U);
  } else {
    V Q = T::QUOT(SINSQROOT(U), U);
    if (T::ANYFROM(U, FASTARG)) Q = T::PICKFROM(U, FASTARG, Q, T::DIV(T::SIN(U), U));
    return T::MUL(B1, T::MUL(Q, Q));
  }
}

// Y·cos²v, as the per-sample model writes it: (Y·c)·c.
template <typename V, typename T = TR>
inline V TIMESCOS2(V Y, V W) {
  V C;
  if constexpr (T::EXACT) {
    C = T::COS(W);
  } else {
    C = COSSQROOT(W);
    if (T::ANYFROM(W, FASTARG)) C = T::PICKFROM(W, FASTARG, C, T::COS(W));
  }
  return T::MUL(T::MUL(Y, C), C);
}

// The model value of a group of samples, for the parameters B:
// TMODEL<false> the single slit, TMODEL<true> the double slit.
template <bool TWOSLITS>
struct TMODEL {
  using V = typename TR::V;
  V B1, B2, B3, B4, B5;
  explicit TMODEL(const double* B)
      // B[5] exists only in a double-slit fit's parameter vectors.
      : B1(TR::S1(B[1])),
        B2(TR::S1(B[2])),
        B3(TR::S1(B[3])),
        B4(TR::S1(B[4])),
        B5(TR::S1(TWOSLITS ? B[5] : 0.0)) {}
  V operator()(V XV) const {
    const V DX = TR::SUB(XV, B3);
    const V U = TR::GUARD(TR::MUL(B2, DX));
    if constexpr (TWOSLITS) {
      return TR::ADD(TIMESCOS2(SINC2(B1, U), TR::MUL(B5, DX)), B4);
    } else {
      return TR::ADD(SINC2(B1, U), B4);
    }
  }
};

template <bool TWOSLITS>
inline void KMODEL(const double* X, double* Y, int32_t N, const double* B) {
  using V = typename TR::V;
  const TMODEL<TWOSLITS> F(B);
  double* const OUT[1] = {Y};
  FOREACHGROUP<1>(X, N, OUT, [&](V XV, V* R) { R[0] = F(XV); });
}

// Model values YC, residuals R = Y − YC and the sum of R², in one sweep.
// The sum is formed as the engine's own residual sweep forms it, so that
// the fit is the same bit for bit: eight running sums from 0, sample K into
// sum K mod 8 in order of K, plain multiply and add (TR::SQ keeps them in
// the path's registers), added pairwise at the end. The padded lanes of the
// last group add +0, which leaves a sum unchanged.
template <bool TWOSLITS>
inline double KRESID(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B) {
  using V = typename TR::V;
  const TMODEL<TWOSLITS> F(B);
  typename TR::SQ S;
  int32_t K = 0;
  for (; K + TR::W <= N; K += TR::W) {
    const V YCV = F(TR::LD(X + K));
    const V RV = TR::SUB(TR::LD(Y + K), YCV);
    TR::ST(YC + K, YCV);
    TR::ST(R + K, RV);
    S.ADD(RV);
  }
  if (K < N) {
    const int32_t REST = N - K;
    double XT[TR::W], YT[TR::W], RT[TR::W];
    for (int32_t L = 0; L < TR::W; ++L) {
      XT[L] = X[K + (L < REST ? L : REST - 1)];
      YT[L] = Y[K + (L < REST ? L : REST - 1)];
    }
    const V YCV = F(TR::LD(XT));
    TR::ST(XT, YCV);
    TR::ST(RT, TR::SUB(TR::LD(YT), YCV));
    for (int32_t L = 0; L < TR::W; ++L) {
      if (L < REST) {
        YC[K + L] = XT[L];
        R[K + L] = RT[L];
      } else {
        RT[L] = 0.0;
      }
    }
    S.ADD(TR::LD(RT));
  }
  double L8[8];
  S.STORE(L8);
  return ((L8[0] + L8[1]) + (L8[2] + L8[3])) + ((L8[4] + L8[5]) + (L8[6] + L8[7]));
}

// sin²u/u² and its derivative by u, as the sample-by-sample derivatives form
// them: 2·s·c/(u·u) − 2·s·s/(u·u·u).
template <typename V>
inline void ENVELOPE(V U, V S, V C, V& Y1, V& DY1) {
  const V TWO = TR::S1(2.0);
  const V UU = TR::MUL(U, U);
  Y1 = TR::DIV(TR::MUL(S, S), UU);
  DY1 =
      TR::SUB(TR::DIV(TR::MUL(TR::MUL(TWO, S), C), UU), TR::DIV(TR::MUL(TR::MUL(TWO, S), S), TR::MUL(UU, U)));
}

inline void KDERIV1(const double* X, int32_t N, const double* B, double* const* D) {
  using V = typename TR::V;
  const V B1 = TR::S1(B[1]), B2 = TR::S1(B[2]), B3 = TR::S1(B[3]);
  const V MB2B1 = TR::S1(-B[2] * B[1]);
  double* const OUT[3] = {D[1], D[2], D[3]};
  FOREACHGROUP<3>(X, N, OUT, [&](V XV, V* R) {
    const V DX = TR::SUB(XV, B3);
    const V U = TR::GUARD(TR::MUL(B2, DX));
    V S, C;
    TR::SINCOS(U, S, C);
    V Y1, DY1;
    ENVELOPE(U, S, C, Y1, DY1);
    R[0] = Y1;
    R[1] = TR::MUL(TR::MUL(DX, B1), DY1);
    R[2] = TR::MUL(MB2B1, DY1);
  });
  for (int32_t K = 0; K < N; ++K) D[4][K] = 1.0;
}

inline void KDERIV2(const double* X, int32_t N, const double* B, double* const* D) {
  using V = typename TR::V;
  const V B1 = TR::S1(B[1]), B2 = TR::S1(B[2]), B3 = TR::S1(B[3]), B5 = TR::S1(B[5]);
  const V MB1 = TR::S1(-B[1]);
  const V MTWO = TR::S1(-2.0);
  double* const OUT[4] = {D[1], D[2], D[3], D[5]};
  FOREACHGROUP<4>(X, N, OUT, [&](V XV, V* R) {
    const V DX = TR::SUB(XV, B3);
    const V U = TR::GUARD(TR::MUL(B2, DX));
    const V VV = TR::MUL(B5, DX);
    V S, C, SV, CV;
    TR::SINCOS(U, S, C);
    TR::SINCOS(VV, SV, CV);
    V Y1, DY1;
    ENVELOPE(U, S, C, Y1, DY1);
    const V Y2 = TR::MUL(CV, CV);
    const V DY2 = TR::MUL(TR::MUL(MTWO, SV), CV);
    const V B1DX = TR::MUL(B1, DX);
    R[0] = TR::MUL(Y1, Y2);
    R[1] = TR::MUL(TR::MUL(B1DX, DY1), Y2);
    R[2] = TR::MUL(MB1, TR::ADD(TR::MUL(TR::MUL(B2, DY1), Y2), TR::MUL(TR::MUL(B5, Y1), DY2)));
    R[3] = TR::MUL(TR::MUL(B1DX, Y1), DY2);
  });
  for (int32_t K = 0; K < N; ++K) D[4][K] = 1.0;
}
