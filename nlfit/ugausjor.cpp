#include "nlfit/ugausjor.h"

#include <cmath>

namespace nlfit {

using namespace nlfit;

namespace {

// Full pivot search over the block K..UB1 not yet eliminated: the element of
// largest magnitude (the first one met, row by row, on ties) with its row IK
// and column JK; A[K][K] when none is larger.
double FINDPIVOT(const TMATRIX& A, int32_t K, int32_t UB1, int32_t& IK, int32_t& JK) {
  double PVT = A[K][K];
  IK = K;
  JK = K;
  for (int32_t I = K; I <= UB1; ++I) {
    const TVECTOR& ROW = A[I];
    for (int32_t J = K; J <= UB1; ++J) {
      if (std::fabs(ROW[J]) > std::fabs(PVT)) {
        PVT = ROW[J];
        IK = I;
        JK = J;
      }
    }
  }
  return PVT;
}

// Brings the pivot found at IK, JK to K, K: rows exchanged over all columns
// LB..UB2, columns over the rows LB..UB1.
void MOVEPIVOT(TMATRIX A, int32_t K, int32_t IK, int32_t JK, int32_t LB, int32_t UB1, int32_t UB2) {
  if (IK != K) {
    const TVECTOR& RI = A[IK];
    const TVECTOR& RK = A[K];
    for (int32_t J = LB; J <= UB2; ++J) FSWAP(RI[J], RK[J]);
  }
  if (JK != K) {
    for (int32_t I = LB; I <= UB1; ++I) FSWAP(A[I][JK], A[I][K]);
  }
}

// One elimination step on the pivot PVT at K, K. Column K becomes the unit
// column first (its old entries kept in MCOL as the multipliers), so that
// the elimination builds the inverse in place.
void ELIMINATE(TMATRIX A, TVECTOR MCOL, int32_t K, double PVT, int32_t LB, int32_t UB1, int32_t UB2) {
  for (int32_t I = LB; I <= UB1; ++I) {
    if (I != K) {
      MCOL[I] = A[I][K];
      A[I][K] = 0.0;
    } else {
      MCOL[K] = 0.0;
      A[K][K] = 1.0;
    }
  }

  const TVECTOR& RK = A[K];
  const double T = 1.0 / PVT;
  for (int32_t J = LB; J <= UB2; ++J) RK[J] = T * RK[J];

  for (int32_t I = LB; I <= UB1; ++I) {
    if (I == K) continue;
    const TVECTOR& RI = A[I];
    const double TI = MCOL[I];
    for (int32_t J = LB; J <= UB2; ++J) RI[J] = RI[J] - TI * RK[J];
  }
}

// Undoes the permutations: the column exchanges permuted the unknowns (rows
// of the inverse and of the solutions), the row exchanges permuted the
// equations (columns of the inverse).
void UNPERMUTE(TMATRIX A, const TINTVECTOR& PROW, const TINTVECTOR& PCOL, int32_t LB, int32_t UB1,
               int32_t UB2) {
  for (int32_t I = UB1; I >= LB; --I) {
    const int32_t P = PCOL[I];
    if (P != I) {
      const TVECTOR& RI = A[I];
      const TVECTOR& RP = A[P];
      for (int32_t J = LB; J <= UB2; ++J) FSWAP(RI[J], RP[J]);
    }
  }
  for (int32_t J = UB1; J >= LB; --J) {
    const int32_t P = PROW[J];
    if (P != J) {
      for (int32_t I = LB; I <= UB1; ++I) FSWAP(A[I][J], A[I][P]);
    }
  }
}

}  // namespace

void GAUSSJORDAN(TMATRIX A, int32_t LB, int32_t UB1, int32_t UB2, double& DET) {
  if (UB1 > UB2) {
    SETERRCODE(MATERRDIM);
    return;
  }

  // Per step: the row and column where its pivot was found; the multipliers
  // of the current step, one per row.
  TINTVECTOR PROW, PCOL;
  TVECTOR MCOL;
  DIMINTVECTOR(PROW, UB1);
  DIMINTVECTOR(PCOL, UB1);
  DIMVECTOR(MCOL, UB1);
  DET = 1.0;

  for (int32_t K = LB; K <= UB1; ++K) {
    int32_t IK = K;
    int32_t JK = K;
    const double PVT = FINDPIVOT(A, K, UB1, IK, JK);
    PROW[K] = IK;
    PCOL[K] = JK;

    DET = DET * PVT;
    if (IK != K) DET = -DET;
    if (JK != K) DET = -DET;

    if (std::fabs(PVT) < MACHEP) {
      SETERRCODE(MATSING);
      return;
    }

    MOVEPIVOT(A, K, IK, JK, LB, UB1, UB2);
    ELIMINATE(A, MCOL, K, PVT, LB, UB1, UB2);
  }

  UNPERMUTE(A, PROW, PCOL, LB, UB1, UB2);
  SETERRCODE(MATOK);
}

}  // namespace nlfit
