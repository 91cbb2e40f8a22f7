/*
 * Compares two vectors element by element within a relative tolerance.
 */
#include "nlfit/ucompvec.h"

#include <cmath>

namespace nlfit {

using namespace nlfit;

bool COMPVEC(const TVECTOR& X, const TVECTOR& XREF, int32_t LB, int32_t UB, double TOL) {
  for (int32_t I = LB; I <= UB; ++I) {
    double ITOL = TOL * std::fabs(XREF[I]);
    // Without this floor, a zero XREF[I] would fail even an equal X[I].
    if (ITOL < MACHEP) ITOL = MACHEP;
    if (!(std::fabs(X[I] - XREF[I]) < ITOL)) return false;
  }
  return true;
}

}  // namespace nlfit
