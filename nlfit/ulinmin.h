// ulinmin: line search along one direction (bracketing plus golden section).
#pragma once

#include <cmath>

#include "nlfit/utypes.h"

namespace nlfit {

// True when objective value F is better (lower) than G; a NaN is worse than
// any number, and two NaNs are equal.
inline bool BETTER(double F, double G) { return F < G || (std::isnan(G) && !std::isnan(F)); }

// Smallest relative bracket width accepted: sqrt(MACHEP) = 2^-26.
constexpr double MINTOL = 1.4901161193847656e-08;

// LINMIN: minimises FUNC along X + t*DELTAX. The minimum is bracketed by
// steps that grow in golden-ratio proportion, starting with t = R*|DELTAX|
// (multiples of the unnormalised direction) and turning backwards when that
// first step goes uphill; the bracket is then narrowed by golden-section
// search (Kiefer 1953) until its width is at most TOL*(|R1|+|R2|) or more
// than MAXITER passes were made. Objective values are ordered with a NaN
// worse than any number (BETTER), so a trial point where the objective is not
// a number is never taken while one that is a number was seen: a first step
// into such a region turns the search backwards, and the bracket stops at it.
//
//   FUNC     in      objective; it receives a work vector holding the trial
//                    point in LB..UB and, outside LB..UB, X's own elements
//                    (a copy of X with LB..UB moved).
//   X        in/out  start point; moved by R*DELTAX over LB..UB on return.
//   DELTAX   in      search direction over LB..UB, not changed.
//   LB, UB   in      parameter range.
//   R        in/out  in: factor of the first step (negative means 1.0);
//                    out: the multiple of DELTAX taken.
//   MAXITER  in      pass limit (up to MAXITER+1 passes run).
//   TOL      in      relative bracket width (at least MINTOL).
//   F_MIN    out     objective at the returned point as evaluated during the
//                    search; the returned point is not evaluated again, so
//                    the objective's last call may have been elsewhere.
//
// Error state: OPTOK, or OPTNONCONV when the pass limit was exceeded (the
// point is moved in both cases).
void LINMIN(nlfit::TFUNCNVAR FUNC, nlfit::TVECTOR X, nlfit::TVECTOR DELTAX, int32_t LB, int32_t UB, double& R,
            int32_t MAXITER, double TOL, double& F_MIN);

}  // namespace nlfit
