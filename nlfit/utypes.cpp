#include "nlfit/utypes.h"

namespace nlfit {

namespace {
// The engine's single error state of the calling thread; see MATHERR.
int32_t& THREADERRCODE() {
  thread_local int32_t CODE = 0;
  return CODE;
}
}  // namespace

void DIMVECTOR(TVECTOR& V, int32_t UB) { V.dim(UB); }

void DIMINTVECTOR(TINTVECTOR& V, int32_t UB) { V.dim(UB); }

void DIMMATRIX(TMATRIX& A, int32_t UB1, int32_t UB2) { A.dim(UB1, UB2); }

void SETERRCODE(int32_t ERRCODE) { THREADERRCODE() = ERRCODE; }

int32_t MATHERR() { return THREADERRCODE(); }

}  // namespace nlfit
