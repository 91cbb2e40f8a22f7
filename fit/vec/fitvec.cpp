#include "fit/vec/fitvec.h"

#include <atomic>

#include "fit/vec/fitvec_paths.h"

namespace fit::vec {

namespace {

struct TKERNELS {
  void (*MODEL1)(const double*, double*, int32_t, const double*);
  void (*MODEL2)(const double*, double*, int32_t, const double*);
  double (*RESID1)(const double*, const double*, double*, double*, int32_t, const double*);
  double (*RESID2)(const double*, const double*, double*, double*, int32_t, const double*);
  void (*DERIV1)(const double*, int32_t, const double*, double* const*);
  void (*DERIV2)(const double*, int32_t, const double*, double* const*);
};

const TKERNELS SCALARK{scalar::MODEL1, scalar::MODEL2, scalar::RESID1,
                       scalar::RESID2, scalar::DERIV1, scalar::DERIV2};
#ifdef VELMA_FITVEC_X86
const TKERNELS AVX2K{avx2::MODEL1, avx2::MODEL2, avx2::RESID1, avx2::RESID2, avx2::DERIV1, avx2::DERIV2};
const TKERNELS AVX512K{avx512::MODEL1, avx512::MODEL2, avx512::RESID1,
                       avx512::RESID2, avx512::DERIV1, avx512::DERIV2};
#endif

const TKERNELS& KERNELSOF(TISA ISA) {
#ifdef VELMA_FITVEC_X86
  if (ISA == TISA::AVX512) return AVX512K;
  if (ISA == TISA::AVX2) return AVX2K;
#endif
  (void)ISA;
  return SCALARK;
}

// The kernels in use; chosen on first use. The path belongs to the
// processor, so it is one per process (FORCE pins another for tests and
// benchmarks); nothing else of a fit is kept here.
std::atomic<const TKERNELS*> CURRENT{nullptr};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::atomic<TISA> CURRENTISA{TISA::SCALAR};     // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

const TKERNELS& K() {
  const TKERNELS* P = CURRENT.load(std::memory_order_acquire);
  if (P) return *P;
  const TISA ISA = BEST();
  CURRENTISA.store(ISA);
  CURRENT.store(&KERNELSOF(ISA), std::memory_order_release);
  return KERNELSOF(ISA);
}

}  // namespace

bool AVAILABLE(TISA ISA) {
  switch (ISA) {
    case TISA::SCALAR: return true;
#ifdef VELMA_FITVEC_X86
    // The processor's feature bits as the compiler's run-time library reads
    // them, which includes the check that the system saves the wide
    // registers.
    case TISA::AVX2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case TISA::AVX512: __builtin_cpu_init(); return __builtin_cpu_supports("avx512f");
#endif
    default: return false;
  }
}

TISA BEST() {
  if (AVAILABLE(TISA::AVX512)) return TISA::AVX512;
  if (AVAILABLE(TISA::AVX2)) return TISA::AVX2;
  return TISA::SCALAR;
}

TISA ACTIVE() {
  K();
  return CURRENTISA.load();
}

bool FORCE(TISA ISA) {
  if (!AVAILABLE(ISA)) return false;
  CURRENTISA.store(ISA);
  CURRENT.store(&KERNELSOF(ISA), std::memory_order_release);
  return true;
}

const char* NAME(TISA ISA) {
  switch (ISA) {
    case TISA::AVX2: return "avx2";
    case TISA::AVX512: return "avx512";
    default: return "scalar";
  }
}

void MODEL1(const double* X, double* Y, int32_t N, const double* B) { K().MODEL1(X, Y, N, B); }
void MODEL2(const double* X, double* Y, int32_t N, const double* B) { K().MODEL2(X, Y, N, B); }
double RESID1(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B) {
  return K().RESID1(X, Y, YC, R, N, B);
}
double RESID2(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B) {
  return K().RESID2(X, Y, YC, R, N, B);
}
void DERIV1(const double* X, int32_t N, const double* B, double* const* D) { K().DERIV1(X, N, B, D); }
void DERIV2(const double* X, int32_t N, const double* B, double* const* D) { K().DERIV2(X, N, B, D); }

}  // namespace fit::vec
