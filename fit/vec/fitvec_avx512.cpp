// The AVX-512 path of fitvec: eight samples per step, SLEEF's sine and
// cosine for AVX-512F: the 3.5-ULP forms for the model values (the
// objective, evaluated 100-150 times per fit; about 30 % faster than the
// 1-ULP forms, and 3.5 ULP is ~8e-16 relative, far below anything a fit
// can resolve), the 1-ULP sincos for the derivative rows. Compiled with -mavx512f; called only when the
// processor and the system support it.
#include <immintrin.h>
#include <sleef.h>

#include <cstdint>

#include "fitvec_paths.h"

namespace fitvec::avx512 {

namespace {

struct TR {
  using V = __m512d;
  static constexpr bool EXACT = false;
  static constexpr int32_t W = 8;
  static V LD(const double* P) { return _mm512_loadu_pd(P); }
  static void ST(double* P, V A) { _mm512_storeu_pd(P, A); }
  static V S1(double A) { return _mm512_set1_pd(A); }
  static V ADD(V A, V B) { return _mm512_add_pd(A, B); }
  static V SUB(V A, V B) { return _mm512_sub_pd(A, B); }
  static V MUL(V A, V B) { return _mm512_mul_pd(A, B); }
  static V DIV(V A, V B) { return _mm512_div_pd(A, B); }
  // |u| < 1e-6 (false for NaN) -> 1e-6.
  static V GUARD(V U) {
    const V LIM = _mm512_set1_pd(1e-6);
    return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(_mm512_abs_pd(U), LIM, _CMP_LT_OQ), U, LIM);
  }
  static V SIN(V A) { return Sleef_sind8_u35avx512f(A); }
  static V COS(V A) { return Sleef_cosd8_u35avx512f(A); }
  static void SINCOS(V A, V& S, V& C) {
    const Sleef___m512d_2 R = Sleef_sincosd8_u10avx512f(A);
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

}  // namespace fitvec::avx512
