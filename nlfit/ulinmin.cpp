#include "nlfit/ulinmin.h"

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

}  // namespace

void LINMIN(TFUNCNVAR FUNC, TVECTOR X, TVECTOR DELTAX, int32_t LB, int32_t UB, double& R, int32_t MAXITER,
            double TOL, double& F_MIN) {
  if (TOL < MINTOL) TOL = MINTOL;
  if (R < 0.0) R = 1.0;

  TVECTOR P;
  DIMVECTOR(P, UB);

  double NORM = 0.0;
  for (int32_t I = LB; I <= UB; ++I) NORM += DELTAX[I] * DELTAX[I];
  NORM = std::sqrt(NORM);

  // Every evaluation goes through EVAL, which remembers the last value.
  double FLAST = 0.0;
  auto EVAL = [&](double T) {
    FLAST = FUNCAT(FUNC, X, DELTAX, P, LB, UB, T);
    return FLAST;
  };

  // Bracketing.
  double A = 0.0;
  double B = R * NORM;
  for (int32_t I = LB; I <= UB; ++I) P[I] = X[I];
  double FA = FUNC(P);
  FLAST = FA;
  double FB = EVAL(B);
  if (BETTER(FA, FB)) {
    FSWAP(A, B);
    FSWAP(FA, FB);
  }
  double C = B + GOLD * (B - A);
  double FC = EVAL(C);
  while (BETTER(FC, FB)) {
    A = B;
    B = C;
    FA = FB;
    FB = FC;
    C = B + GOLD * (B - A);
    FC = EVAL(C);
  }
  if (A > C) {
    FSWAP(A, C);
    FSWAP(FA, FC);
  }

  // Golden section: R0 <= R1 <= R2 <= R3, the new interior point always in
  // the larger segment.
  double R0 = A;
  double R3 = C;
  double R1, R2, F1, F2;
  if ((B - A) < (C - B)) {
    R1 = B;
    F1 = FB;
    R2 = B + CGOLD * (C - B);
    F2 = EVAL(R2);
  } else {
    R1 = B - CGOLD * (B - A);
    F1 = EVAL(R1);
    R2 = B;
    F2 = FB;
  }

  int32_t ITER = 0;
  while (ITER <= MAXITER && std::fabs(R3 - R0) > TOL * (std::fabs(R1) + std::fabs(R2))) {
    if (BETTER(F2, F1)) {
      R0 = R1;
      R1 = R2;
      F1 = F2;
      R2 = R1 + CGOLD * (R3 - R1);
      F2 = EVAL(R2);
    } else {
      R3 = R2;
      R2 = R1;
      F2 = F1;
      R1 = R2 - CGOLD * (R2 - R0);
      F1 = EVAL(R1);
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
  for (int32_t I = LB; I <= UB; ++I) X[I] = X[I] + R * DELTAX[I];
  // The objective leaves behind what the caller's gradient routine works
  // with (model values and residuals of its last point). When that last
  // point was one where the objective is not a number but the chosen point
  // is a number, the chosen point is evaluated once more, so that nothing of
  // the NaN point is carried on. Searches without a NaN are unchanged.
  if (std::isnan(FLAST) && !std::isnan(F_MIN)) {
    for (int32_t I = LB; I <= UB; ++I) P[I] = X[I];
    FUNC(P);
  }

  SETERRCODE(ITER > MAXITER ? OPTNONCONV : OPTOK);
}

}  // namespace nlfit
