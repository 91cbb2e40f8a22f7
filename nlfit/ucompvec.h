// ucompvec: convergence test of the minimizer.
#pragma once

#include "nlfit/utypes.h"

namespace nlfit {

// COMPVEC: true when every X[I], I = LB..UB, lies strictly closer to XREF[I]
// than TOL*|XREF[I]|, that tolerance raised to MACHEP when smaller. Checks in
// index order and stops at the first element that fails; a difference that
// is not a number fails.
bool COMPVEC(const nlfit::TVECTOR& X, const nlfit::TVECTOR& XREF, int32_t LB, int32_t UB, double TOL);

}  // namespace nlfit
