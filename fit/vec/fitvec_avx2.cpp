// The AVX2 path of fitvec: four samples per step, SLEEF's sine and cosine
// for AVX2: the 3.5-ULP forms for the model values, the 1-ULP sincos for
// the derivative rows (see fitvec_avx512.cpp). Compiled with -mavx2 -mfma; called only when the
// processor has both.
#include <immintrin.h>
#include <sleef.h>

#include <cstdint>

#include "fitvec_paths.h"

namespace fitvec::avx2 {

namespace {

struct TR {
  using V = __m256d;
  static constexpr bool EXACT = false;
  static constexpr int32_t W = 4;
  static V LD(const double* P) { return _mm256_loadu_pd(P); }
  static void ST(double* P, V A) { _mm256_storeu_pd(P, A); }
  static V S1(double A) { return _mm256_set1_pd(A); }
  static V ADD(V A, V B) { return _mm256_add_pd(A, B); }
  static V SUB(V A, V B) { return _mm256_sub_pd(A, B); }
  static V MUL(V A, V B) { return _mm256_mul_pd(A, B); }
  static V DIV(V A, V B) { return _mm256_div_pd(A, B); }
  // |u| < 1e-6 (false for NaN) -> 1e-6.
  static V GUARD(V U) {
    const V LIM = _mm256_set1_pd(1e-6);
    const V ABSU = _mm256_andnot_pd(_mm256_set1_pd(-0.0), U);
    return _mm256_blendv_pd(U, LIM, _mm256_cmp_pd(ABSU, LIM, _CMP_LT_OQ));
  }
  static V SIN(V A) { return Sleef_sind4_u35avx2(A); }
  static V COS(V A) { return Sleef_cosd4_u35avx2(A); }
  static void SINCOS(V A, V& S, V& C) {
    const Sleef___m256d_2 R = Sleef_sincosd4_u10avx2(A);
    S = R.x;
    C = R.y;
  }
};

#include "fitkern.h"

}  // namespace

void MODEL1(const double* X, double* Y, int32_t N, const double* B) { KMODEL(X, Y, N, B, false); }
void MODEL2(const double* X, double* Y, int32_t N, const double* B) { KMODEL(X, Y, N, B, true); }
void DERIV1(const double* X, int32_t N, const double* B, double* const* D) { KDERIV1(X, N, B, D); }
void DERIV2(const double* X, int32_t N, const double* B, double* const* D) { KDERIV2(X, N, B, D); }

}  // namespace fitvec::avx2
