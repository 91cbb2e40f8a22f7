/*
 * Picks between the scalar, AVX2 and AVX-512 builds of the same kernels at run time. Each build is
 * a constant table of function pointers; KERNELS maps a path to its table, while AVAILABLE and
 * BEST ask the processor what it can run. The free functions at the end go through BESTK, so their
 * first call settles the path and later ones only make an indirect call.
 */
#include "fit/vec/fitvec.h"

#include "fit/vec/fitvec_paths.h"

namespace fit::vec {

namespace {

// Filled by position, so the order must match the fields of TKERNELS. MODEL1 and MODEL2 share a
// signature, as do the RESID and DERIV pairs: a swap would still compile.
const TKERNELS SCALARK{scalar::MODEL1,    scalar::MODEL2,     scalar::RESID1,    scalar::RESID2,
                       scalar::DERIV1,    scalar::DERIV2,     scalar::EDGEMODEL, scalar::EDGERESID,
                       scalar::EDGEDERIV, scalar::EDGESCREEN, scalar::EDGEBOX};
#ifdef VELMA_FITVEC_X86
const TKERNELS AVX2K{avx2::MODEL1,    avx2::MODEL2,     avx2::RESID1,    avx2::RESID2,
                     avx2::DERIV1,    avx2::DERIV2,     avx2::EDGEMODEL, avx2::EDGERESID,
                     avx2::EDGEDERIV, avx2::EDGESCREEN, avx2::EDGEBOX};
const TKERNELS AVX512K{avx512::MODEL1,    avx512::MODEL2,     avx512::RESID1,    avx512::RESID2,
                       avx512::DERIV1,    avx512::DERIV2,     avx512::EDGEMODEL, avx512::EDGERESID,
                       avx512::EDGEDERIV, avx512::EDGESCREEN, avx512::EDGEBOX};
#endif

}  // namespace

const TKERNELS& KERNELS(TISA ISA) {
#ifdef VELMA_FITVEC_X86
  // Tests only what was built in, not what the processor supports.
  if (ISA == TISA::AVX512) return AVX512K;
  if (ISA == TISA::AVX2) return AVX2K;
#endif
  (void)ISA;
  return SCALARK;
}

bool AVAILABLE(TISA ISA) {
  switch (ISA) {
    case TISA::SCALAR: return true;
#ifdef VELMA_FITVEC_X86
    // The processor's feature bits as the compiler's run-time library reads
    // them, which includes the check that the system saves the wide
    // registers.
    case TISA::AVX2:
      // Needed before __builtin_cpu_supports if this runs ahead of static constructors; repeating
      // it is harmless.
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case TISA::AVX512: __builtin_cpu_init(); return __builtin_cpu_supports("avx512f");
#endif
    // Without VELMA_FITVEC_X86 both wide paths land here, so BEST yields SCALAR.
    default: return false;
  }
}

TISA BEST() {
  // The processor's features are read once; the answer is a constant of the
  // process from then on.
  static const TISA best = AVAILABLE(TISA::AVX512) ? TISA::AVX512
                           : AVAILABLE(TISA::AVX2) ? TISA::AVX2
                                                   : TISA::SCALAR;
  return best;
}

const char* NAME(TISA ISA) {
  switch (ISA) {
    case TISA::AVX2: return "avx2";
    case TISA::AVX512: return "avx512";
    default: return "scalar";
  }
}

namespace {
// The kernels of the widest path, found once.
const TKERNELS& BESTK() {
  // Initialised once even when several threads arrive together.
  static const TKERNELS& best = KERNELS(BEST());
  return best;
}
}  // namespace

void MODEL1(const double* X, double* Y, int32_t N, const double* B) { BESTK().MODEL1(X, Y, N, B); }
void MODEL2(const double* X, double* Y, int32_t N, const double* B) { BESTK().MODEL2(X, Y, N, B); }
double RESID1(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B) {
  return BESTK().RESID1(X, Y, YC, R, N, B);
}
double RESID2(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B) {
  return BESTK().RESID2(X, Y, YC, R, N, B);
}
void DERIV1(const double* X, int32_t N, const double* B, double* const* D) { BESTK().DERIV1(X, N, B, D); }
void DERIV2(const double* X, int32_t N, const double* B, double* const* D) { BESTK().DERIV2(X, N, B, D); }

}  // namespace fit::vec
