// The straight edge's batch kernels (the model of fit/edgemodel.h), written
// once over a lane type like fitkern.h. Each instruction-set file defines
// its edge traits TE and includes this file inside its unnamed namespace,
// after fitkern.h.
//
// TE has the lane type V (W lanes) with LD, ST, S1, ADD, SUB, MUL, DIV, and
//   NEG, ABS           sign flipped / cleared (exact, also for ±0)
//   FLOOR, ROUND       to an integer downwards / to the nearest, ties even
//   M, LT(A, B)        lane mask A < B (false where either is NaN),
//   EQ(A, B)           A == B, ANY(M), ALL(M), SELECT(M, A, B) (A where
//                      the mask is set, else B)
//   NODES(K, OUT)      OUT[j] = element j (0..11) of the table's nodes K and
//                      K + 1 side by side (edgetable.h), lane by lane, for
//                      whole numbers 0 ≤ K ≤ NODES − 2
//   SQ                 the eight running sums of squares (see fitkern.h)
//   S8                 eight running sums the same way: ADD(V) adds the
//                      values of a group, STORE(L8) writes the sums
//   LE(A, B)           lane mask A <= B (false where either is NaN)
//   TAKE(T, K, A, B)   A = T[K], B = T[K + 1] lane by lane, for whole
//                      numbers 0 ≤ K < 2^31 − 1
//
//   ONESAMPLE          true on the scalar path, which takes the model's own
//                      routine (edgetable.h FRESNEL) sample by sample
//
// The wide paths do that routine's arithmetic lane by lane, operation for
// operation and in the same order (these files are compiled with
// -ffp-contract=off, and the kernels use no fused multiply-add): the values
// and derivatives equal those of MODELPLUS/DERIVPLUS… bit for bit as long as
// the processor rounds as IEEE 754 says. They win by doing W samples per
// instruction and by reading the table's nodes for all lanes at once.
//
// Needs TE, int32_t and fit::vec::edgetable in scope; includes nothing
// itself.

// W(x) = w(a(1 + i)x) for 0 ≤ x < WTO by quintic Hermite interpolation
// between the nodes at floor(x/WSTEP) and the next. Lanes outside (x ≥ WTO,
// NaN) read node 0 and give values nobody uses.
template <typename V>
inline void WFROMTABLE(V X, typename TE::M INSIDE, V& WR, V& WI) {
  namespace et = fit::vec::edgetable;
  // x/WSTEP: a multiplication by a power of two, exact like the division.
  const V P = TE::SELECT(INSIDE, TE::MUL(X, TE::S1(1.0 / et::WSTEP)), TE::S1(0.0));
  const V KF = TE::FLOOR(P);
  const V S = TE::SUB(P, KF);
  const V S2 = TE::MUL(S, S), S3 = TE::MUL(S2, S), S4 = TE::MUL(S3, S), S5 = TE::MUL(S4, S);
  auto C = [](double X1) { return TE::S1(X1); };
  const V H0 = TE::SUB(TE::ADD(TE::SUB(C(1), TE::MUL(C(10), S3)), TE::MUL(C(15), S4)), TE::MUL(C(6), S5));
  const V H1 = TE::SUB(TE::ADD(TE::SUB(S, TE::MUL(C(6), S3)), TE::MUL(C(8), S4)), TE::MUL(C(3), S5));
  const V H2 = TE::SUB(TE::ADD(TE::SUB(TE::MUL(C(0.5), S2), TE::MUL(C(1.5), S3)), TE::MUL(C(1.5), S4)),
                       TE::MUL(C(0.5), S5));
  const V H3 = TE::ADD(TE::SUB(TE::MUL(C(10), S3), TE::MUL(C(15), S4)), TE::MUL(C(6), S5));
  const V H4 = TE::SUB(TE::ADD(TE::MUL(C(-4), S3), TE::MUL(C(7), S4)), TE::MUL(C(3), S5));
  const V H5 = TE::ADD(TE::SUB(TE::MUL(C(0.5), S3), S4), TE::MUL(C(0.5), S5));
  // Node k: wr, wi, d1r, d1i, d2r, d2i; node k + 1 follows.
  V N[12];
  TE::NODES(KF, N);
  const V HS[6] = {H0, H1, H2, H3, H4, H5};
  WR = TE::MUL(HS[0], N[0]);
  WI = TE::MUL(HS[0], N[1]);
  for (int32_t J = 1; J < 6; ++J) {
    WR = TE::ADD(WR, TE::MUL(HS[J], N[2 * J]));
    WI = TE::ADD(WI, TE::MUL(HS[J], N[2 * J + 1]));
  }
}

// W(x) for x ≥ WTO from the asymptotic series w(z) = i/√π · (1/z + 1/(2z³)
// + 3/(4z⁵) + …), seven terms, in q = 1/z² = −i·2/(πx²): the complex
// products of the sample-by-sample form written out for a purely imaginary
// q (its real part, an exact 0, contributes signed zeros only).
template <typename V>
inline void WASYMPTOTIC(V X, V& WR, V& WI) {
  namespace et = fit::vec::edgetable;
  const V QI = TE::DIV(TE::S1(-2.0), TE::MUL(TE::MUL(TE::S1(M_PI), X), X));
  // (2k−1)!!/2^k, k = 6 down to 0, Horner in q.
  constexpr double COEF[7] = {162.421875, 29.53125, 6.5625, 1.875, 0.75, 0.5, 1.0};
  V SR = TE::S1(COEF[1]), SI = TE::MUL(QI, TE::S1(COEF[0]));
  for (int32_t K = 2; K < 7; ++K) {
    const V R = TE::SUB(TE::S1(COEF[K]), TE::MUL(QI, SI));
    SI = TE::MUL(QI, SR);
    SR = R;
  }
  // i/√π · sum · (1 − i) · 1/(2ax).
  const V AA = TE::NEG(TE::MUL(TE::S1(et::RSQPI), SI)), BB = TE::MUL(TE::S1(et::RSQPI), SR);
  const V SC = TE::DIV(TE::S1(0.5), TE::MUL(TE::S1(et::A), X));
  WR = TE::MUL(TE::ADD(AA, BB), SC);
  WI = TE::MUL(TE::SUB(BB, AA), SC);
}

// sin(πh) and cos(πh) for 0 ≤ h ≤ 2: t = h − q/2 with q the nearest whole
// number to 2h (|t| ≤ 1/4, exact), the series in t, and the quadrant q mod 4
// swapping and signing them.
template <typename V>
inline void SINCOSPI(V H, V& SN, V& CS) {
  const fit::vec::edgetable::TPISERIES& P = fit::vec::edgetable::PISERIES();
  const V Q = TE::ROUND(TE::MUL(TE::S1(2.0), H));
  const V T = TE::SUB(H, TE::MUL(TE::S1(0.5), Q));
  const V Z = TE::MUL(T, T);
  V PS = TE::S1(P.SN[8]), PC = TE::S1(P.CS[8]);
  for (int32_t K = 7; K >= 0; --K) {
    PS = TE::ADD(TE::MUL(PS, Z), TE::S1(P.SN[K]));
    PC = TE::ADD(TE::MUL(PC, Z), TE::S1(P.CS[K]));
  }
  const V SS = TE::MUL(PS, T);
  // q mod 4 = 0: (s, c) = (ss, cc); 1: (cc, −ss); 2: (−ss, −cc); 3: (−cc, ss).
  const V QM = TE::SUB(Q, TE::MUL(TE::S1(4.0), TE::FLOOR(TE::MUL(Q, TE::S1(0.25)))));
  const typename TE::M ODD =
      TE::EQ(TE::SUB(QM, TE::MUL(TE::S1(2.0), TE::FLOOR(TE::MUL(QM, TE::S1(0.5))))), TE::S1(1.0));
  const typename TE::M SNEG = TE::LT(TE::S1(1.5), QM);
  const typename TE::M CNEG = TE::LT(TE::ABS(TE::SUB(QM, TE::S1(1.5))), TE::S1(1.0));
  const V S0 = TE::SELECT(ODD, PC, SS), C0 = TE::SELECT(ODD, SS, PC);
  SN = TE::SELECT(SNEG, TE::NEG(S0), S0);
  CS = TE::SELECT(CNEG, TE::NEG(C0), C0);
}

// The complements of C and S at x = |v| ≥ 0: DP = ½ − C(x), DQ = ½ − S(x)
// (C − ½ + i(S − ½) = −(1 + i)/2 · exp(iπx²/2) · W(x)), small on the lit
// side, with the phase's cosine and sine. The averaged edge takes the
// intensity's distance from 1 from them, not from the sums near 1.
template <typename V>
inline void FRESNELPARTS(V X, V& DP, V& DQ, V& CS, V& SN) {
  // exp(iπx²/2) with x²/2 taken modulo 2 (a period).
  V H = TE::MUL(TE::MUL(TE::S1(0.5), X), X);
  H = TE::SUB(H, TE::MUL(TE::S1(2.0), TE::FLOOR(TE::MUL(TE::S1(0.5), H))));
  SINCOSPI(H, SN, CS);
  const typename TE::M INSIDE = TE::LT(X, TE::S1(fit::vec::edgetable::WTO));
  V WR = TE::S1(0.0), WI = TE::S1(0.0);
  if (TE::ANY(INSIDE)) WFROMTABLE(X, INSIDE, WR, WI);
  if (!TE::ALL(INSIDE)) {
    V AR, AI;
    WASYMPTOTIC(X, AR, AI);
    WR = TE::SELECT(INSIDE, WR, AR);
    WI = TE::SELECT(INSIDE, WI, AI);
  }
  const V ER = TE::SUB(TE::MUL(CS, WR), TE::MUL(SN, WI));
  const V EI = TE::ADD(TE::MUL(CS, WI), TE::MUL(SN, WR));
  DP = TE::MUL(TE::S1(0.5), TE::SUB(ER, EI));
  DQ = TE::MUL(TE::S1(0.5), TE::ADD(ER, EI));
}

// C(v) + ½, S(v) + ½ and the phase's cosine and sine at v, as the
// sample-by-sample form gives them (C and S odd in v).
template <typename V>
inline void FRESNELHALF(V VV, V& CH, V& SH, V& CS, V& SN) {
  if constexpr (TE::ONESAMPLE) {
    // The scalar path: the sample-by-sample routine itself.
    V C, S;
    fit::vec::edgetable::FRESNEL(VV, C, S, CS, SN);
    CH = C + 0.5;
    SH = S + 0.5;
    return;
  }
  V DP, DQ;
  FRESNELPARTS(TE::ABS(VV), DP, DQ, CS, SN);
  const V HALF = TE::S1(0.5);
  V C = TE::SUB(HALF, DP);
  V S = TE::SUB(HALF, DQ);
  const typename TE::M NEGV = TE::LT(VV, TE::S1(0.0));
  C = TE::SELECT(NEGV, TE::NEG(C), C);
  S = TE::SELECT(NEGV, TE::NEG(S), S);
  CH = TE::ADD(C, HALF);
  SH = TE::ADD(S, HALF);
}

// The model of one side for the parameters B (I0, edge, w, A at 1..4).
struct TEDGEMODEL {
  using V = typename TE::V;
  V B1, B2, B3, B4, SIDE;
  TEDGEMODEL(const double* B, int32_t S)
      : B1(TE::S1(B[1])),
        B2(TE::S1(B[2])),
        B3(TE::S1(B[3])),
        B4(TE::S1(B[4])),
        SIDE(TE::S1(S < 0 ? -1 : 1)) {}
  // v = side·(x − edge)/w.
  V ARG(V XV) const { return TE::DIV(TE::MUL(SIDE, TE::SUB(XV, B2)), B3); }
  // ½[(C + ½)² + (S + ½)²].
  static V INTENSITY(V CH, V SH) { return TE::MUL(TE::S1(0.5), TE::ADD(TE::MUL(CH, CH), TE::MUL(SH, SH))); }
  V operator()(V XV) const {
    V CH, SH, CS, SN;
    FRESNELHALF(ARG(XV), CH, SH, CS, SN);
    return TE::ADD(TE::MUL(B1, INTENSITY(CH, SH)), B4);
  }
};

// BODY(x, out[NOUT]) on full groups of W samples, then once on the last
// N mod W samples through padded copies (the padding repeats the last
// sample and is not stored); an output whose OUT[J] is null is not stored.
template <int32_t NOUT, typename F>
inline void EDGEGROUPS(const double* X, int32_t N, double* const* OUT, F BODY) {
  using V = typename TE::V;
  int32_t K = 0;
  for (; K + TE::W <= N; K += TE::W) {
    V R[NOUT];
    BODY(TE::LD(X + K), R);
    for (int32_t J = 0; J < NOUT; ++J)
      if (OUT[J]) TE::ST(OUT[J] + K, R[J]);
  }
  if (K >= N) return;
  const int32_t REST = N - K;
  double XT[TE::W];
  for (int32_t L = 0; L < TE::W; ++L) XT[L] = X[K + (L < REST ? L : REST - 1)];
  V R[NOUT];
  BODY(TE::LD(XT), R);
  for (int32_t J = 0; J < NOUT; ++J) {
    if (!OUT[J]) continue;
    double YT[TE::W];
    TE::ST(YT, R[J]);
    for (int32_t L = 0; L < REST; ++L) OUT[J][K + L] = YT[L];
  }
}

inline void KEDGEMODEL(const double* X, double* Y, int32_t N, const double* B, int32_t SIDE) {
  using V = typename TE::V;
  const TEDGEMODEL F(B, SIDE);
  double* const OUT[1] = {Y};
  EDGEGROUPS<1>(X, N, OUT, [&](V XV, V* R) { R[0] = F(XV); });
}

// Model values YC, residuals R = Y − YC and the sum of R² formed as the
// engine's own sweep forms it (see KRESID in fitkern.h); the padded lanes of
// the last group add +0.
inline double KEDGERESID(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B,
                         int32_t SIDE) {
  using V = typename TE::V;
  const TEDGEMODEL F(B, SIDE);
  typename TE::SQ SUMS;
  int32_t K = 0;
  for (; K + TE::W <= N; K += TE::W) {
    const V YCV = F(TE::LD(X + K));
    const V RV = TE::SUB(TE::LD(Y + K), YCV);
    TE::ST(YC + K, YCV);
    TE::ST(R + K, RV);
    SUMS.ADD(RV);
  }
  if (K < N) {
    const int32_t REST = N - K;
    double XT[TE::W], YT[TE::W], RT[TE::W];
    for (int32_t L = 0; L < TE::W; ++L) {
      XT[L] = X[K + (L < REST ? L : REST - 1)];
      YT[L] = Y[K + (L < REST ? L : REST - 1)];
    }
    const V YCV = F(TE::LD(XT));
    TE::ST(XT, YCV);
    TE::ST(RT, TE::SUB(TE::LD(YT), YCV));
    for (int32_t L = 0; L < TE::W; ++L) {
      if (L < REST) {
        YC[K + L] = XT[L];
        R[K + L] = RT[L];
      } else {
        RT[L] = 0.0;
      }
    }
    SUMS.ADD(TE::LD(RT));
  }
  double L8[8];
  SUMS.STORE(L8);
  return ((L8[0] + L8[1]) + (L8[2] + L8[3])) + ((L8[4] + L8[5]) + (L8[6] + L8[7]));
}

// D[1..4][K]: dY/dI0 = F(v), dY/dedge = −I0·F'(v)·side/w,
// dY/dw = −I0·F'(v)·v/w, dY/dA = 1, with F'(v) = (C + ½)·cos(πv²/2) +
// (S + ½)·sin(πv²/2).
inline void KEDGEDERIV(const double* X, int32_t N, const double* B, int32_t SIDE, double* const* D) {
  using V = typename TE::V;
  const TEDGEMODEL F(B, SIDE);
  const V MI0 = TE::S1(-B[1]);
  double* const OUT[3] = {D[1], D[2], D[3]};
  EDGEGROUPS<3>(X, N, OUT, [&](V XV, V* R) {
    const V VV = F.ARG(XV);
    V CH, SH, CS, SN;
    FRESNELHALF(VV, CH, SH, CS, SN);
    const V DF = TE::ADD(TE::MUL(CH, CS), TE::MUL(SH, SN));
    const V MI0DF = TE::MUL(MI0, DF);
    R[0] = TEDGEMODEL::INTENSITY(CH, SH);
    R[1] = TE::DIV(TE::MUL(MI0DF, F.SIDE), F.B3);
    R[2] = TE::DIV(TE::MUL(MI0DF, VV), F.B3);
  });
  for (int32_t K = 0; K < N; ++K) D[4][K] = 1.0;
}

// ----- The edge averaged over a box (the sensor's aperture) -----------------
// At a box end v: R = I(v) − H(v) with H = 1 on the lit side (v ≥ 0) and 0
// in the shadow, and PQ = (C + ½)·sin(πv²/2) − (S + ½)·cos(πv²/2), both
// from the complements: lit, I − 1 = ½(DP² + DQ²) − (DP + DQ) and
// PQ = (sin − cos) − (DP·sin − DQ·cos); shadow, I = ½(DP² + DQ²) and
// PQ = DP·sin − DQ·cos. R and PQ stay of order 1 however far out v is.
template <typename V>
inline void BOXEND(V VV, V& R, V& PQ, V& HV) {
  V DP, DQ, CS, SN;
  FRESNELPARTS(TE::ABS(VV), DP, DQ, CS, SN);
  const typename TE::M LIT = TE::LE(TE::S1(0.0), VV);
  const V G = TE::MUL(TE::S1(0.5), TE::ADD(TE::MUL(DP, DP), TE::MUL(DQ, DQ)));
  const V PQS = TE::SUB(TE::MUL(DP, SN), TE::MUL(DQ, CS));
  R = TE::SELECT(LIT, TE::SUB(G, TE::ADD(DP, DQ)), G);
  PQ = TE::SELECT(LIT, TE::SUB(TE::SUB(SN, CS), PQS), PQS);
  HV = TE::SELECT(LIT, TE::S1(1.0), TE::S1(0.0));
}

// The normalised average over [v − h, v + h] (F), its derivatives with
// respect to v (DV, the average of I′), the derivative's share of w
// (DW = −avg(v·I′)) and with respect to h (DH). With Φ(v) = v·I −
// PQ/π, Φ′ = I, written as max(v, 0) + v·R − PQ/π: the box's integral is
// the lit length inside it plus the difference of Φ̃ = v·R − PQ/π, whose
// two ends cancel only digits of order 1 (ε/Δv of the peak, not ε·|v|/Δv);
// avg(v·I′) = [v·I − Φ]/Δv = ΔPQ/(π·Δv); d/dh is the ends' mean less F,
// over h.
template <typename V>
inline void BOXCLOSED(V VV, double HS, V& F, V& DV, V& DW, V& DH) {
  const V V1 = TE::SUB(VV, TE::S1(HS)), V2 = TE::ADD(VV, TE::S1(HS));
  V R1, PQ1, H1, R2, PQ2, H2;
  BOXEND(V1, R1, PQ1, H1);
  BOXEND(V2, R2, PQ2, H2);
  const V IPI = TE::S1(1.0 / M_PI), IDV = TE::S1(1.0 / (2 * HS));
  const V P1 = TE::SUB(TE::MUL(V1, R1), TE::MUL(PQ1, IPI));
  const V P2 = TE::SUB(TE::MUL(V2, R2), TE::MUL(PQ2, IPI));
  const V LITLEN = TE::SUB(TE::MUL(V2, H2), TE::MUL(V1, H1));
  F = TE::MUL(TE::ADD(LITLEN, TE::SUB(P2, P1)), IDV);
  DV = TE::MUL(TE::ADD(TE::SUB(H2, H1), TE::SUB(R2, R1)), IDV);
  DW = TE::NEG(TE::MUL(TE::MUL(TE::SUB(PQ2, PQ1), IPI), IDV));
  const V MEAN = TE::MUL(TE::S1(0.5), TE::ADD(TE::ADD(H1, R1), TE::ADD(H2, R2)));
  DH = TE::MUL(TE::SUB(MEAN, F), TE::S1(1.0 / HS));
}

// The same by the Gauss–Legendre rule of RULE on the box (a narrow one).
template <typename V>
inline void BOXNARROW(V VV, double HS, const fit::vec::TBOXRULE& RULE, V& F, V& DV, V& DW, V& DH) {
  F = DV = DW = DH = TE::S1(0.0);
  for (int32_t J = 0; J < RULE.POINTS; ++J) {
    const V VJ = TE::ADD(VV, TE::S1(HS * RULE.T[J]));
    V CH, SH, CS, SN;
    FRESNELHALF(VJ, CH, SH, CS, SN);
    const V WJ = TE::S1(RULE.W[J]);
    const V DF = TE::MUL(WJ, TE::ADD(TE::MUL(CH, CS), TE::MUL(SH, SN)));
    F = TE::ADD(F, TE::MUL(WJ, TEDGEMODEL::INTENSITY(CH, SH)));
    DV = TE::ADD(DV, DF);
    DW = TE::SUB(DW, TE::MUL(VJ, DF));
    DH = TE::ADD(DH, TE::MUL(TE::S1(RULE.T[J]), DF));
  }
}

// The edge of B[1..4] seen through a box of width B[0] = a > 0 (mm) in x,
// h = a/(2w) in v: Y[K] = I0·F + A (Y may be null) and, when D is not null,
// D[0][K] = dY/da (D[0] may be null), D[1..4][K] = dY/dI0, dY/dedge, dY/dw,
// dY/dA. A lane takes the rule where the box is narrow against the pattern
// (2h·(π·max|v ± h| + 2) ≤ RULE.REACH) and narrower than RULE.CLOSED in v,
// else the closed form; a group of lanes computes only what its lanes take.
inline void KEDGEBOX(const double* X, int32_t N, const double* B, int32_t SIDE,
                     const fit::vec::TBOXRULE& RULE, double* Y, double* const* D) {
  using V = typename TE::V;
  const TEDGEMODEL M(B, SIDE);
  const double HS = 0.5 * (B[0] / B[3]);
  const bool MAYNARROW = 2 * HS < RULE.CLOSED;
  const V I0 = TE::S1(B[1]), A = TE::S1(B[4]);
  // h = a/(2w): dY/da = I0·DH/(2w).
  const V DAK = TE::S1(B[1] / (2 * B[3]));
  double* const OUT[5] = {Y, D ? D[0] : nullptr, D ? D[1] : nullptr, D ? D[2] : nullptr, D ? D[3] : nullptr};
  EDGEGROUPS<5>(X, N, OUT, [&](V XV, V* OV) {
    const V VV = M.ARG(XV);
    typename TE::M NARROW = TE::LT(TE::S1(1.0), TE::S1(0.0));
    if (MAYNARROW) {
      const V FAR = TE::ADD(TE::ABS(VV), TE::S1(HS));
      const V OMEGA = TE::ADD(TE::MUL(TE::S1(M_PI), FAR), TE::S1(2.0));
      NARROW = TE::LE(TE::MUL(TE::S1(2 * HS), OMEGA), TE::S1(RULE.REACH));
    }
    V F = TE::S1(0.0), DV = F, DW = F, DH = F;
    if (!TE::ALL(NARROW)) BOXCLOSED(VV, HS, F, DV, DW, DH);
    if (TE::ANY(NARROW)) {
      V FN, DVN, DWN, DHN;
      BOXNARROW(VV, HS, RULE, FN, DVN, DWN, DHN);
      F = TE::SELECT(NARROW, FN, F);
      DV = TE::SELECT(NARROW, DVN, DV);
      DW = TE::SELECT(NARROW, DWN, DW);
      DH = TE::SELECT(NARROW, DHN, DH);
    }
    OV[0] = TE::ADD(TE::MUL(I0, F), A);
    OV[1] = TE::MUL(DAK, DH);
    OV[2] = F;
    OV[3] = TE::DIV(TE::MUL(TE::NEG(TE::MUL(I0, DV)), M.SIDE), M.B3);
    OV[4] = TE::DIV(TE::MUL(I0, DW), M.B3);
  });
  if (D)
    for (int32_t K = 0; K < N; ++K) D[4][K] = 1.0;
}

// F(v) from the screening table T (edgetable.h, FASTINTENSITY): linear
// between its points, the asymptote 1/(2π²v²) from FASTFROM down, 1 from
// FASTTO up, v itself where it is NaN.
template <typename V>
inline V FASTF(const double* T, V VV) {
  namespace et = fit::vec::edgetable;
  const typename TE::M SHADOW = TE::LE(VV, TE::S1(et::FASTFROM));
  const typename TE::M LIGHT = TE::LE(TE::S1(et::FASTTO), VV);
  const typename TE::M INSIDE = TE::LT(VV, TE::S1(et::FASTTO));
  // The table's index, 0 where the table is not read (NaN included).
  const V P = TE::MUL(TE::SUB(VV, TE::S1(et::FASTFROM)), TE::S1(et::FASTSTEPS));
  const V PC = TE::SELECT(SHADOW, TE::S1(0.0), TE::SELECT(INSIDE, P, TE::S1(0.0)));
  const V I = TE::FLOOR(PC);
  const V FR = TE::SUB(PC, I);
  V A, B;
  TE::TAKE(T, I, A, B);
  V F = TE::ADD(A, TE::MUL(FR, TE::SUB(B, A)));
  F = TE::SELECT(TE::EQ(VV, VV), F, VV);
  F = TE::SELECT(LIGHT, TE::S1(1.0), F);
  if (TE::ANY(SHADOW)) {
    const V ASYM = TE::DIV(TE::S1(0.5), TE::MUL(TE::MUL(TE::S1(M_PI * M_PI), VV), VV));
    F = TE::SELECT(SHADOW, ASYM, F);
  }
  return F;
}

// The screening sums over X[0..N−1], Y[0..N−1] of f, f², y, f·y, y² with
// f = F(side·(x − edge)/w) from the table T, into SUMS[0..4]: each as eight
// running sums (sample K into sum K mod 8, from 0, no fused multiply-add)
// added ((S0 + S1) + (S2 + S3)) + ((S4 + S5) + (S6 + S7)), so that every path
// gives the same bits. The padded lanes of the last group add +0.
inline void KEDGESCREEN(const double* X, const double* Y, int32_t N, int32_t SIDE, double EDGE, double WIDTH,
                        const double* T, double* SUMS) {
  using V = typename TE::V;
  const V S = TE::S1(SIDE < 0 ? -1 : 1), E = TE::S1(EDGE), W = TE::S1(WIDTH);
  typename TE::S8 ACC[5];
  auto ADDGROUP = [&](V XV, V YV, V KEEP) {
    const V F = TE::MUL(FASTF(T, TE::DIV(TE::MUL(S, TE::SUB(XV, E)), W)), KEEP);
    ACC[0].ADD(F);
    ACC[1].ADD(TE::MUL(F, F));
    ACC[2].ADD(YV);
    ACC[3].ADD(TE::MUL(F, YV));
    ACC[4].ADD(TE::MUL(YV, YV));
  };
  int32_t K = 0;
  for (; K + TE::W <= N; K += TE::W) ADDGROUP(TE::LD(X + K), TE::LD(Y + K), TE::S1(1.0));
  if (K < N) {
    const int32_t REST = N - K;
    double XT[TE::W], YT[TE::W], KT[TE::W];
    for (int32_t L = 0; L < TE::W; ++L) {
      XT[L] = X[K + (L < REST ? L : REST - 1)];
      YT[L] = L < REST ? Y[K + L] : 0.0;
      KT[L] = L < REST ? 1.0 : 0.0;
    }
    ADDGROUP(TE::LD(XT), TE::LD(YT), TE::LD(KT));
  }
  for (int32_t J = 0; J < 5; ++J) {
    double L8[8];
    ACC[J].STORE(L8);
    SUMS[J] = ((L8[0] + L8[1]) + (L8[2] + L8[3])) + ((L8[4] + L8[5]) + (L8[6] + L8[7]));
  }
}
