// umarq: Marquardt minimizer of a sum of squares.
#pragma once

#include <limits>

#include "nlfit/utypes.h"

namespace nlfit {

constexpr double LAMBDA0 = 0.01;    // damping factor at the start
constexpr double LAMBDAMAX = 1000;  // largest damping factor tried
constexpr double FTOL = 1e-10;      // relative tolerance of the acceptance test
// Smallest damping factor. Shrinking tenfold after every accepted step would
// reach exactly 0 after about 320 accepted steps in a row, and ten times 0
// stays 0: the next rejected attempt would then repeat forever. The damping
// stops at the smallest positive double instead, which takes the place of
// exactly that 0 and of nothing else. Every damping factor below 2^-53 leaves
// 1 + LAMBDA exactly 1, so an attempt at this floor is bit for bit the attempt
// at 0: every minimisation that ended before ends with the same result, and
// one that would have hung climbs to LAMBDAMAX in about 330 rejections. (The
// program never switches the processor to flush denormals to zero.)
constexpr double LAMBDAMIN = std::numeric_limits<double>::denorm_min();

// Observer of every attempt (iteration number, damping factor used, value
// the line search returned, acceptance); for tests. Empty: none.
using TATTEMPTHOOK = nlfit::TFUNCREF<void(int32_t ITER, double LAMBDA, double F1, bool LAMBDAOK)>;

// MARQUARDT: minimises FUNC over X[LB..UB] by Marquardt's method (Marquardt
// 1963). Each iteration builds G and H with HESSGRAD at the current point,
// solves (H + LAMBDA*diag(H)) DELTAX = -G by Gauss-Jordan elimination and
// searches along DELTAX with LINMIN (R = 0.1, 100 passes, TOL 0.01). A line
// search that ends below the iteration's start value (relative slack FTOL) is
// accepted and LAMBDA shrinks tenfold (not below LAMBDAMIN); otherwise LAMBDA
// grows tenfold and the same system is solved again with the stronger
// diagonal. When X no longer moves (COMPVEC with TOL) one undamped
// Gauss-Newton step is added without a line search.
//
//   FUNC      in      objective (a sum of squares, never negative).
//   HESSGRAD  in      fills G and H (over LB..UB) at a point; the step solves
//                     H*DELTAX = -G.
//   X         in/out  start point; the final point on return.
//   LB, UB    in      parameter range.
//   MAXITER   in      iteration limit; below 1 only the undamped system at the
//                     start point is solved.
//   TOL       in      relative convergence tolerance on the parameters.
//   F_MIN     out     objective at the returned X (see below).
//   G         out     gradient vector of the last HESSGRAD call (caller
//                     dimensions it to at least UB).
//   H_INV     out     inverse of the system matrix of the last successful
//                     solve (caller dimensions it to at least UB x UB).
//   DET       out     determinant from the last solve.
//   ATTEMPTHOOK in    told of every attempt (none by default).
//
// Error state and outputs at each way out:
//   OPTOK        converged: X = converged point plus the undamped step, F_MIN
//                the objective there, H_INV the undamped inverse at the
//                converged point; with MAXITER < 1: X unchanged, F_MIN at the
//                start, H_INV the undamped inverse at the start.
//   OPTSING      the undamped solve of the final step failed (step still
//                added from the failed elimination, F_MIN evaluated there),
//                or with MAXITER < 1 (X, F_MIN at the start), or a damped
//                solve failed (X where this iteration's last line search left
//                it, or its start; F_MIN the iteration's start value).
//   OPTNONCONV   more than MAXITER iterations: X the last accepted point;
//                or the final undamped step made the objective NaN: X the
//                converged point before that step, F_MIN its objective.
//   OPTBIGLAMBDA LAMBDA passed LAMBDAMAX after a rejected line search: X where
//                that search left it, F_MIN the iteration's start value.
void MARQUARDT(nlfit::TFUNCNVAR FUNC, nlfit::THESSGRAD HESSGRAD, nlfit::TVECTOR X, int32_t LB, int32_t UB,
               int32_t MAXITER, double TOL, double& F_MIN, nlfit::TVECTOR G, nlfit::TMATRIX H_INV,
               double& DET, TATTEMPTHOOK ATTEMPTHOOK = TATTEMPTHOOK());
// The same, also giving the number of iterations begun (ITERS: 0 with
// MAXITER < 1; MAXITER + 1 when the limit was passed).
void MARQUARDT(nlfit::TFUNCNVAR FUNC, nlfit::THESSGRAD HESSGRAD, nlfit::TVECTOR X, int32_t LB, int32_t UB,
               int32_t MAXITER, double TOL, double& F_MIN, nlfit::TVECTOR G, nlfit::TMATRIX H_INV,
               double& DET, int32_t& ITERS, TATTEMPTHOOK ATTEMPTHOOK = TATTEMPTHOOK());

}  // namespace nlfit
