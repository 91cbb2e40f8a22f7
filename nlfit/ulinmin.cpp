#include "nlfit/ulinmin.h"

#include <algorithm>
#include <cmath>

namespace nlfit {

using namespace nlfit;

namespace {

// Objective at X + T*DELTAX, the trial point written into P.
inline double FUNCAT(TFUNCNVAR FUNC, const TVECTOR& X, const TVECTOR& DELTAX, const TVECTOR& P, int32_t LB,
                     int32_t UB, double T) {
  for (int32_t I = LB; I <= UB; ++I) P[I] = X[I] + T * DELTAX[I];
  return FUNC(P);
}

// The objective along the line X + T*DELTAX of one search. Every evaluation
// goes through EVAL, which remembers the last value in FLAST.
struct TLINE {
  TFUNCNVAR FUNC;
  TVECTOR X;
  TVECTOR DELTAX;
  TVECTOR P;  // the trial point
  int32_t LB;
  int32_t UB;
  double FLAST = 0.0;

  double EVAL(double T) {
    FLAST = FUNCAT(FUNC, X, DELTAX, P, LB, UB, T);
    return FLAST;
  }
};

// Three steps A < C with B between them whose objective is not worse than at
// either end, and the objective at each.
struct TBRACKET {
  double A, B, C;
  double FA, FB, FC;
};

// Brackets the minimum: from T = 0 a first step B (turned backwards when it
// goes uphill), then steps growing in golden-ratio proportion until the
// objective rises again.
TBRACKET BRACKET(TLINE& L, double FIRST) {
  TBRACKET K;
  K.A = 0.0;
  K.B = FIRST;
  for (int32_t I = L.LB; I <= L.UB; ++I) L.P[I] = L.X[I];
  K.FA = L.FUNC(L.P);
  L.FLAST = K.FA;
  K.FB = L.EVAL(K.B);
  if (BETTER(K.FA, K.FB)) {
    FSWAP(K.A, K.B);
    FSWAP(K.FA, K.FB);
  }
  K.C = K.B + GOLD * (K.B - K.A);
  K.FC = L.EVAL(K.C);
  while (BETTER(K.FC, K.FB)) {
    K.A = K.B;
    K.B = K.C;
    K.FA = K.FB;
    K.FB = K.FC;
    K.C = K.B + GOLD * (K.B - K.A);
    K.FC = L.EVAL(K.C);
  }
  if (K.A > K.C) {
    FSWAP(K.A, K.C);
    FSWAP(K.FA, K.FC);
  }
  return K;
}

// Golden section on the bracket: R0 <= R1 <= R2 <= R3, the new interior
// point always in the larger segment, until the bracket is at most
// TOL*(|R1|+|R2|) wide or more than MAXITER passes were made. Returns the
// better interior point in R with its objective in F_MIN, and the passes.
int32_t GOLDENSECTION(TLINE& L, const TBRACKET& K, int32_t MAXITER, double TOL, double& R, double& F_MIN) {
  double R0 = K.A;
  double R3 = K.C;
  double R1, R2, F1, F2;
  if ((K.B - K.A) < (K.C - K.B)) {
    R1 = K.B;
    F1 = K.FB;
    R2 = K.B + CGOLD * (K.C - K.B);
    F2 = L.EVAL(R2);
  } else {
    R1 = K.B - CGOLD * (K.B - K.A);
    F1 = L.EVAL(R1);
    R2 = K.B;
    F2 = K.FB;
  }

  int32_t ITER = 0;
  while (ITER <= MAXITER && std::fabs(R3 - R0) > TOL * (std::fabs(R1) + std::fabs(R2))) {
    if (BETTER(F2, F1)) {
      R0 = R1;
      R1 = R2;
      F1 = F2;
      R2 = R1 + CGOLD * (R3 - R1);
      F2 = L.EVAL(R2);
    } else {
      R3 = R2;
      R2 = R1;
      F2 = F1;
      R1 = R2 - CGOLD * (R2 - R0);
      F1 = L.EVAL(R1);
    }
    ++ITER;
  }

  if (BETTER(F1, F2)) {
    R = R1;
    F_MIN = F1;
  } else {
    R = R2;
    F_MIN = F2;
  }
  return ITER;
}

}  // namespace

void LINMIN(TFUNCNVAR FUNC, TVECTOR X, TVECTOR DELTAX, int32_t LB, int32_t UB, double& R, int32_t MAXITER,
            double TOL, double& F_MIN) {
  if (TOL < MINTOL) TOL = MINTOL;
  if (R < 0.0) R = 1.0;

  // The trial point is a copy of X: the elements outside LB..UB, which the
  // search does not move, reach the objective as the caller set them (a
  // model may keep a fixed setting of its own there).
  TVECTOR P;
  DIMVECTOR(P, std::max(UB, X.size() - 1));
  for (int32_t I = 0; I < X.size(); ++I) P[I] = X[I];

  double NORM = 0.0;
  for (int32_t I = LB; I <= UB; ++I) NORM += DELTAX[I] * DELTAX[I];
  NORM = std::sqrt(NORM);

  TLINE L{FUNC, X, DELTAX, P, LB, UB};
  const TBRACKET K = BRACKET(L, R * NORM);
  const int32_t ITER = GOLDENSECTION(L, K, MAXITER, TOL, R, F_MIN);

  for (int32_t I = LB; I <= UB; ++I) X[I] = X[I] + R * DELTAX[I];
  // The objective leaves behind what the caller's gradient routine works
  // with (model values and residuals of its last point). When that last
  // point was one where the objective is not a number but the chosen point
  // is a number, the chosen point is evaluated once more, so that nothing of
  // the NaN point is carried on. Searches without a NaN are unchanged.
  if (std::isnan(L.FLAST) && !std::isnan(F_MIN)) {
    for (int32_t I = LB; I <= UB; ++I) P[I] = X[I];
    FUNC(P);
  }

  SETERRCODE(ITER > MAXITER ? OPTNONCONV : OPTOK);
}

}  // namespace nlfit
