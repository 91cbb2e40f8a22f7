// The AVX-512 path of fitvec: eight samples per step. The model values
// (the objective, evaluated 100-150 times per fit) use the kernels' own
// sin² and cos² and a refined reciprocal (see fitkern.h), with SLEEF's
// 3.5-ULP sine and cosine beyond their range; the derivative rows use
// SLEEF's 1-ULP sincos. Compiled with -mavx512f; called only when the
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
  // A/B for 0 < |B| < 2^20 without the division instruction, whose
  // eight-lane form keeps the divider busy longer than all the rest of a
  // model value: the 14-bit reciprocal estimate, one Newton step (28 bits),
  // then the quotient and one correction with fused multiply-adds, which
  // leaves it within about a unit in the last place of A/B.
  static V QUOT(V A, V B) {
    const V ONE = _mm512_set1_pd(1.0);
    V R = _mm512_mask_rcp14_pd(B, 0xFF, B);
    R = _mm512_fmadd_pd(R, _mm512_fnmadd_pd(B, R, ONE), R);
    const V Q = _mm512_mul_pd(A, R);
    return _mm512_fmadd_pd(_mm512_fnmadd_pd(Q, B, A), R, Q);
  }
  // |u| < 1e-6 (false for NaN) -> 1e-6.
  static V GUARD(V U) {
    const V LIM = _mm512_set1_pd(1e-6);
    return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(_mm512_abs_pd(U), LIM, _CMP_LT_OQ), U, LIM);
  }
  static V FMA(V A, V B, V C) { return _mm512_fmadd_pd(A, B, C); }
  static V FNMA(V A, V B, V C) { return _mm512_fnmadd_pd(A, B, C); }
  // (The masked forms with all lanes set: the plain ones start from an
  // undefined register, which the compiler warns about.)
  static V ROUND(V A) {
    return _mm512_mask_roundscale_pd(A, 0xFF, A, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  }
  static V FLOOR(V A) {
    return _mm512_mask_roundscale_pd(A, 0xFF, A, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  }
  // Some lane has |A| >= LIM (NaN lanes do not count).
  static bool ANYFROM(V A, double LIM) {
    return _mm512_cmp_pd_mask(_mm512_abs_pd(A), _mm512_set1_pd(LIM), _CMP_GE_OQ) != 0;
  }
  // Lane by lane: Y where |A| >= LIM, else X.
  static V PICKFROM(V A, double LIM, V X, V Y) {
    return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(_mm512_abs_pd(A), _mm512_set1_pd(LIM), _CMP_GE_OQ), X, Y);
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
