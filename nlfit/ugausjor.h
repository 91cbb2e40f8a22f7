// ugausjor: linear systems and matrix inversion by Gauss-Jordan elimination.
#pragma once

#include "nlfit/utypes.h"

namespace nlfit {

// GAUSSJORDAN: Gauss-Jordan elimination with full pivoting, in place.
// Solves M x = b for every right-hand side and inverts M in one pass, and
// returns the determinant of M.
//
//   A    in/out  rows and columns LB..UB1 hold the coefficient matrix M;
//                columns UB1+1..UB2 (if any) hold right-hand sides. On
//                success the square block holds the inverse of M and each
//                right-hand-side column its solution. Nothing outside rows
//                LB..UB1 and columns LB..UB2 is read or written.
//   LB, UB1, UB2 in  bounds as above.
//   DET  out     determinant of M.
//
// Pivot choice: at step K the largest |A[I][J]| over I, J = K..UB1, visited
// row by row; only a strictly larger magnitude displaces the candidate, so
// the diagonal element wins ties and otherwise the first in row order.
// Row/column exchanges negate DET each; the permutations are undone at the
// end (rows by the column record, then columns by the row record, both from
// UB1 down to LB).
//
// Error state: MATOK on success; MATERRDIM if UB1 > UB2 (A and DET
// untouched); MATSING if a pivot's magnitude is below MACHEP (absolute test):
// A is left as the elimination had it at that moment (earlier steps done,
// nothing undone) and DET holds the running product including that pivot.
void GAUSSJORDAN(nlfit::TMATRIX A, int32_t LB, int32_t UB1, int32_t UB2, double& DET);

}  // namespace nlfit
