// The AVX2 path of fitvec: four samples per step, built like the AVX-512
// path (see fitvec_avx512.cpp) with SLEEF's AVX2 sine and cosine. Compiled
// with -mavx2 -mfma; called only when the processor has both.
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
  // A/B for the model values. Here the division itself: AVX2 has no
  // double-precision reciprocal estimate, and one built from the
  // single-precision estimate (conversions and two Newton steps more) was
  // no faster than the four-lane division.
  static V QUOT(V A, V B) { return _mm256_div_pd(A, B); }
  // |u| < 1e-6 (false for NaN) -> 1e-6.
  static V GUARD(V U) {
    const V LIM = _mm256_set1_pd(1e-6);
    const V ABSU = _mm256_andnot_pd(_mm256_set1_pd(-0.0), U);
    return _mm256_blendv_pd(U, LIM, _mm256_cmp_pd(ABSU, LIM, _CMP_LT_OQ));
  }
  static V FMA(V A, V B, V C) { return _mm256_fmadd_pd(A, B, C); }
  static V FNMA(V A, V B, V C) { return _mm256_fnmadd_pd(A, B, C); }
  static V ROUND(V A) { return _mm256_round_pd(A, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
  static V FLOOR(V A) { return _mm256_round_pd(A, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
  // Lanes with |A| >= LIM (NaN lanes do not count), as an all-ones mask.
  static V FROMMASK(V A, double LIM) {
    return _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), A), _mm256_set1_pd(LIM), _CMP_GE_OQ);
  }
  // Some lane has |A| >= LIM.
  static bool ANYFROM(V A, double LIM) { return _mm256_movemask_pd(FROMMASK(A, LIM)) != 0; }
  // Lane by lane: Y where |A| >= LIM, else X.
  static V PICKFROM(V A, double LIM, V X, V Y) { return _mm256_blendv_pd(X, Y, FROMMASK(A, LIM)); }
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
