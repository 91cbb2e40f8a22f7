#include "nlfit/utypes.h"

namespace utypes {

namespace {
// The engine's single error state; see MATHERR.
// Each thread has its own error state, so fits on several threads at once
// each read their own.
thread_local int32_t GERRCODE = 0;
}  // namespace

void DIMVECTOR(TVECTOR& V, int32_t UB) { V.dim(UB); }

void DIMINTVECTOR(TINTVECTOR& V, int32_t UB) { V.dim(UB); }

void DIMMATRIX(TMATRIX& A, int32_t UB1, int32_t UB2) { A.dim(UB1, UB2); }

void SETERRCODE(int32_t ERRCODE) { GERRCODE = ERRCODE; }

int32_t MATHERR() { return GERRCODE; }

}  // namespace utypes
