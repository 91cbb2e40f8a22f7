#include "nlfit/umarq.h"

#include <cmath>

#include "nlfit/ucompvec.h"
#include "nlfit/ugausjor.h"
#include "nlfit/ulinmin.h"

namespace nlfit {

using namespace nlfit;

namespace {

// Line-search settings used at every step.
constexpr double LINMIN_R = 0.1;
constexpr int32_t LINMIN_MAXITER = 100;
constexpr double LINMIN_TOL = 0.01;

// Work storage and inputs of one MARQUARDT call.
struct TMARQ {
  THESSGRAD HESSGRAD;
  TVECTOR X;
  TVECTOR G;
  TMATRIX H_INV;
  int32_t LB;
  int32_t UB;
  int32_t UB1;
  TMATRIX H;  // Hessian approximation at the start of the iteration
  TMATRIX A;  // damped system, right-hand side in column UB1

  // G and H at the current X.
  void SETSYSTEM() { HESSGRAD(X, G, H); }

  // Solves the system damped by LAMBDA (none when LAMBDA <= 0); on success
  // the inverse goes to H_INV. The step is left in column UB1 of A. Returns
  // true when the elimination reported MATOK.
  bool SOLVESYSTEM(double LAMBDA, double& DET) {
    for (int32_t I = LB; I <= UB; ++I) {
      const TVECTOR& AI = A[I];
      const TVECTOR& HI = H[I];
      for (int32_t J = LB; J <= UB; ++J) AI[J] = HI[J];
      AI[UB1] = -G[I];
    }
    if (LAMBDA > 0.0) {
      for (int32_t I = LB; I <= UB; ++I) A[I][I] = (1.0 + LAMBDA) * H[I][I];
    }
    nlfit::GAUSSJORDAN(A, LB, UB, UB1, DET);
    if (MATHERR() != MATOK) return false;
    for (int32_t I = LB; I <= UB; ++I) {
      for (int32_t J = LB; J <= UB; ++J) H_INV[I][J] = A[I][J];
    }
    return true;
  }
};

void TERMINATE(int32_t ERRCODE) { SETERRCODE(ERRCODE); }

// Damped steps from OLDX at iteration ITER: solve with LAMBDA, search along
// the step, and raise LAMBDA tenfold until the search gives an objective F1
// not worse than F_MIN by more than FTOL relatively. False when the search
// ended instead (singular system or LAMBDA beyond LAMBDAMAX; the error state
// set).
bool DAMPEDSTEP(TMARQ& M, TFUNCNVAR FUNC, const TVECTOR& OLDX, TVECTOR DELTAX, int32_t ITER, double F_MIN,
                double& LAMBDA, double& F1, double& DET, TATTEMPTHOOK ATTEMPTHOOK) {
  const int32_t LB = M.LB;
  const int32_t UB = M.UB;
  TVECTOR X = M.X;
  bool LAMBDAOK = false;
  do {
    if (!M.SOLVESYSTEM(LAMBDA, DET)) {
      TERMINATE(OPTSING);
      return false;
    }
    for (int32_t I = LB; I <= UB; ++I) {
      X[I] = OLDX[I];
      DELTAX[I] = M.A[I][M.UB1];
    }
    double R = LINMIN_R;
    nlfit::LINMIN(FUNC, X, DELTAX, LB, UB, R, LINMIN_MAXITER, LINMIN_TOL, F1);
    LAMBDAOK = (F1 - F_MIN) < F_MIN * FTOL;
    if (ATTEMPTHOOK) ATTEMPTHOOK(ITER, LAMBDA, F1, LAMBDAOK);
    if (!LAMBDAOK) LAMBDA = 10.0 * LAMBDA;
    if (LAMBDA > LAMBDAMAX) {
      TERMINATE(OPTBIGLAMBDA);
      return false;
    }
  } while (!LAMBDAOK);
  return true;
}

// Final undamped Gauss-Newton step from the converged X, taken without a
// line search, also when the elimination failed (then column UB1 holds what
// it left). Sets the end state.
void FINALSTEP(TMARQ& M, TFUNCNVAR FUNC, TVECTOR OLDX, double& F_MIN, double& DET) {
  const int32_t LB = M.LB;
  const int32_t UB = M.UB;
  TVECTOR X = M.X;
  M.SETSYSTEM();
  const double LAMBDA = 0.0;
  const bool SOLVED = M.SOLVESYSTEM(LAMBDA, DET);
  const double F_ACCEPTED = F_MIN;
  for (int32_t I = LB; I <= UB; ++I) {
    OLDX[I] = X[I];
    X[I] = X[I] + M.A[I][M.UB1];
  }
  F_MIN = FUNC(X);
  if (std::isnan(F_MIN)) {
    // The step left the region where the objective is a number: a NaN is
    // worse than any number, so the last accepted point stays the result,
    // and it is not reported as a verified minimum.
    for (int32_t I = LB; I <= UB; ++I) X[I] = OLDX[I];
    F_MIN = F_ACCEPTED;
    TERMINATE(OPTNONCONV);
    return;
  }
  TERMINATE(SOLVED ? OPTOK : OPTSING);
}

}  // namespace

void MARQUARDT(TFUNCNVAR FUNC, THESSGRAD HESSGRAD, TVECTOR X, int32_t LB, int32_t UB, int32_t MAXITER,
               double TOL, double& F_MIN, TVECTOR G, TMATRIX H_INV, double& DET, TATTEMPTHOOK ATTEMPTHOOK) {
  int32_t ITERS = 0;
  MARQUARDT(FUNC, HESSGRAD, X, LB, UB, MAXITER, TOL, F_MIN, G, H_INV, DET, ITERS, ATTEMPTHOOK);
}

void MARQUARDT(TFUNCNVAR FUNC, THESSGRAD HESSGRAD, TVECTOR X, int32_t LB, int32_t UB, int32_t MAXITER,
               double TOL, double& F_MIN, TVECTOR G, TMATRIX H_INV, double& DET, int32_t& ITERS,
               TATTEMPTHOOK ATTEMPTHOOK) {
  TMARQ M{HESSGRAD, X, G, H_INV, LB, UB, UB + 1, TMATRIX(), TMATRIX()};
  TVECTOR OLDX, DELTAX;
  DIMVECTOR(OLDX, UB);
  DIMVECTOR(DELTAX, UB);
  DIMMATRIX(M.H, UB, UB);
  DIMMATRIX(M.A, UB, M.UB1);

  int32_t& ITER = ITERS;
  ITER = 0;
  double LAMBDA = LAMBDA0;
  F_MIN = FUNC(X);

  for (;;) {
    for (int32_t I = LB; I <= UB; ++I) OLDX[I] = X[I];
    M.SETSYSTEM();

    if (MAXITER < 1) {
      TERMINATE(M.SOLVESYSTEM(0.0, DET) ? OPTOK : OPTSING);
      return;
    }

    ++ITER;
    if (ITER > MAXITER) {
      TERMINATE(OPTNONCONV);
      return;
    }

    double F1 = 0.0;
    if (!DAMPEDSTEP(M, FUNC, OLDX, DELTAX, ITER, F_MIN, LAMBDA, F1, DET, ATTEMPTHOOK)) return;

    LAMBDA = 0.1 * LAMBDA;
    if (LAMBDA < LAMBDAMIN) LAMBDA = LAMBDAMIN;  // never 0: a later rejection must raise it
    F_MIN = F1;

    if (nlfit::COMPVEC(X, OLDX, LB, UB, TOL)) {
      FINALSTEP(M, FUNC, OLDX, F_MIN, DET);
      return;
    }
  }
}

}  // namespace nlfit
