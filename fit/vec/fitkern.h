// The kernels of fitvec, written once over a lane type. Each instruction-set
// file defines its traits TR (lane type V, W lanes, load/store, arithmetic,
// the guard of u, sine and cosine) and includes this file inside an
// unnamed namespace, so that no function compiled for a wide instruction set
// can be picked by the linker for a caller on another path.
//
// The arithmetic is the sample-by-sample models' own, operation for
// operation and in the same order (no contraction into fused multiply-adds:
// these files are compiled with -ffp-contract=off), with one exception on
// the wide paths (TR::EXACT false): the model value forms sin²u/u² as
// (sin u / u)², one division instead of two, since a wide division costs as
// much as the sine itself. That changes the value by a few units in the
// last place, as the vectorised sine does.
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

// I0·sin²u/u²: as the per-sample model writes it, or (sin u / u)² times I0.
template <typename V>
inline V SINC2(V B1, V U) {
  const V S = TR::SIN(U);
  if constexpr (TR::EXACT) {
    return TR::DIV(TR::DIV(TR::MUL(TR::MUL(B1, S), S), U), U);
  } else {
    const V Q = TR::DIV(S, U);
    return TR::MUL(B1, TR::MUL(Q, Q));
  }
}

inline void KMODEL(const double* X, double* Y, int32_t N, const double* B, bool TWOSLITS) {
  using V = typename TR::V;
  const V B1 = TR::S1(B[1]), B2 = TR::S1(B[2]), B3 = TR::S1(B[3]), B4 = TR::S1(B[4]);
  double* const OUT[1] = {Y};
  if (TWOSLITS) {
    // B[5] exists only in a double-slit fit's parameter vectors.
    const V B5 = TR::S1(B[5]);
    FOREACHGROUP<1>(X, N, OUT, [&](V XV, V* R) {
      const V DX = TR::SUB(XV, B3);
      const V U = TR::GUARD(TR::MUL(B2, DX));
      V YV = SINC2(B1, U);
      const V C = TR::COS(TR::MUL(B5, DX));
      YV = TR::MUL(TR::MUL(YV, C), C);
      R[0] = TR::ADD(YV, B4);
    });
  } else {
    FOREACHGROUP<1>(X, N, OUT, [&](V XV, V* R) {
      const V U = TR::GUARD(TR::MUL(B2, TR::SUB(XV, B3)));
      R[0] = TR::ADD(SINC2(B1, U), B4);
    });
  }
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
