// Entry points of the instruction-set paths of fitvec (see fitvec.h); only
// the dispatcher calls them, after checking the processor.
#pragma once

#include <cstdint>

#include "fit/vec/fitvec.h"

// Declares one identical set of fitting functions per instruction set, each in its own namespace
// under fit::vec, so a caller switches paths by changing only the namespace. The macro holds the
// single list of signatures; a function added here is declared for all three paths at once and
// needs a definition in each path that is called. Signatures use plain pointers, numbers and a
// rule reference, with no vector register type, so they compile without the wide instruction sets
// enabled.
#define VELMA_FITVEC_PATH(NS)                                                                             \
  namespace fit::vec::NS {                                                                                \
  void MODEL1(const double* X, double* Y, int32_t N, const double* B);                                    \
  void MODEL2(const double* X, double* Y, int32_t N, const double* B);                                    \
  double RESID1(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B);     \
  double RESID2(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B);     \
  void DERIV1(const double* X, int32_t N, const double* B, double* const* D);                             \
  void DERIV2(const double* X, int32_t N, const double* B, double* const* D);                             \
  void EDGEMODEL(const double* X, double* Y, int32_t N, const double* B, int32_t SIDE);                   \
  double EDGERESID(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B,   \
                   int32_t SIDE);                                                                         \
  void EDGEDERIV(const double* X, int32_t N, const double* B, int32_t SIDE, double* const* D);            \
  void EDGESCREEN(const double* X, const double* Y, int32_t N, int32_t SIDE, double EDGE, double W,       \
                  const double* T, double* SUMS);                                                         \
  void EDGEBOX(const double* X, int32_t N, const double* B, int32_t SIDE, const fit::vec::TBOXRULE& RULE, \
               double* Y, double* const* D);                                                              \
  }

// Expands to fit::vec::scalar::MODEL1 and so on; the name must match the namespace in which that
// path's source defines its functions.
VELMA_FITVEC_PATH(scalar)
VELMA_FITVEC_PATH(avx2)
VELMA_FITVEC_PATH(avx512)

#undef VELMA_FITVEC_PATH
