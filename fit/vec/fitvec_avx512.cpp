// The AVX-512 path of fitvec: sixteen samples per step, in two registers
// (fitvec_two.h). The model values (the objective, evaluated 100-150 times
// per fit) use the kernels' own sin² and cos² and a refined reciprocal (see
// fitkern.h), with SLEEF's 3.5-ULP sine and cosine beyond their range; the
// derivative rows use SLEEF's 1-ULP sincos. Compiled with -mavx512f; called only when the
// processor and the system support it.
#include <immintrin.h>
#include <sleef.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fit/vec/edgetable.h"
#include "fit/vec/fitvec_paths.h"

namespace fit::vec::avx512 {

namespace {

#include "fit/vec/fitvec_two.h"

// One register of eight samples.
struct ONE {
  using R = __m512d;
  static constexpr int32_t W = 8;
  static R LD(const double* P) { return _mm512_loadu_pd(P); }
  static void ST(double* P, R A) { _mm512_storeu_pd(P, A); }
  static R S1(double A) { return _mm512_set1_pd(A); }
  static R ADD(R A, R B) { return _mm512_add_pd(A, B); }
  static R SUB(R A, R B) { return _mm512_sub_pd(A, B); }
  static R MUL(R A, R B) { return _mm512_mul_pd(A, B); }
  static R DIV(R A, R B) { return _mm512_div_pd(A, B); }
  static R FMA(R A, R B, R C) { return _mm512_fmadd_pd(A, B, C); }
  static R FNMA(R A, R B, R C) { return _mm512_fnmadd_pd(A, B, C); }
  // A/B for 0 < |B| < 2^20 without the division instruction, whose
  // eight-lane form keeps the divider busy longer than all the rest of a
  // model value: the 14-bit reciprocal estimate, one Newton step (28 bits),
  // then the quotient and one correction with fused multiply-adds, which
  // leaves it within about a unit in the last place of A/B. (The masked
  // forms with all lanes set here and below: the plain ones start from an
  // undefined register, which the compiler warns about.)
  static R QUOT(R A, R B) {
    const R ONE1 = _mm512_set1_pd(1.0);
    R Q = _mm512_mask_rcp14_pd(B, 0xFF, B);
    Q = _mm512_fmadd_pd(Q, _mm512_fnmadd_pd(B, Q, ONE1), Q);
    const R AQ = _mm512_mul_pd(A, Q);
    return _mm512_fmadd_pd(_mm512_fnmadd_pd(AQ, B, A), Q, AQ);
  }
  // |u| < 1e-6 (false for NaN) -> 1e-6.
  static R GUARD(R U) {
    const R LIM = _mm512_set1_pd(1e-6);
    return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(_mm512_abs_pd(U), LIM, _CMP_LT_OQ), U, LIM);
  }
  static R ROUND(R A) {
    return _mm512_mask_roundscale_pd(A, 0xFF, A, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  }
  static R FLOOR(R A) {
    return _mm512_mask_roundscale_pd(A, 0xFF, A, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  }
  // Lanes with |A| >= LIM (NaN lanes do not count).
  static __mmask8 FROM(R A, double LIM) {
    return _mm512_cmp_pd_mask(_mm512_abs_pd(A), _mm512_set1_pd(LIM), _CMP_GE_OQ);
  }
  static bool ANYFROM(R A, double LIM) { return FROM(A, LIM) != 0; }
  // Lane by lane: Y where |A| >= LIM, else X.
  static R PICKFROM(R A, double LIM, R X, R Y) { return _mm512_mask_blend_pd(FROM(A, LIM), X, Y); }
  static R SIN(R A) { return Sleef_sind8_u35avx512f(A); }
  static R COS(R A) { return Sleef_cosd8_u35avx512f(A); }
  static void SINCOS(R A, R& S, R& C) {
    const Sleef___m512d_2 SC = Sleef_sincosd8_u10avx512f(A);
    S = SC.x;
    C = SC.y;
  }
};

struct V2 {
  __m512d L, H;
};

struct TR : TPAIR<ONE, V2> {
  // The eight running sums in one register: the first half's squares, then
  // the second half's.
  struct SQ {
    __m512d S = _mm512_setzero_pd();
    void ADD(V2 RV) {
      S = _mm512_add_pd(S, _mm512_mul_pd(RV.L, RV.L));
      S = _mm512_add_pd(S, _mm512_mul_pd(RV.H, RV.H));
    }
    void STORE(double* L8) const { _mm512_storeu_pd(L8, S); }
  };
};

#include "fit/vec/fitkern.h"

// The edge kernels' traits: one register of eight samples. The table's
// nodes for eight lanes come from one load per column and a permutation
// when the lanes' nodes lie within eight of each other (neighbouring
// samples, the usual case), else by gathering them one element at a time.
struct TE : ONE {
  static constexpr bool ONESAMPLE = false;
  using V = R;
  using M = __mmask8;
  static R NEG(R A) {
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(A), _mm512_set1_epi64(INT64_MIN)));
  }
  static R ABS(R A) { return _mm512_abs_pd(A); }
  static M LT(R A, R B) { return _mm512_cmp_pd_mask(A, B, _CMP_LT_OQ); }
  static M EQ(R A, R B) { return _mm512_cmp_pd_mask(A, B, _CMP_EQ_OQ); }
  static M LE(R A, R B) { return _mm512_cmp_pd_mask(A, B, _CMP_LE_OQ); }
  static bool ANY(M A) { return A != 0; }
  static bool ALL(M A) { return A == 0xFF; }
  static R SELECT(M C, R A, R B) { return _mm512_mask_blend_pd(C, B, A); }
  // (The masked forms with all lanes set, as in ONE.)
  static __m256i TOINT(R A) { return _mm512_mask_cvttpd_epi32(_mm256_setzero_si256(), 0xFF, A); }
  static double LOWEST(R A) {
    const __m256d H =
        _mm256_min_pd(_mm512_maskz_extractf64x4_pd(0xF, A, 0), _mm512_maskz_extractf64x4_pd(0xF, A, 1));
    const __m128d Q = _mm_min_pd(_mm256_castpd256_pd128(H), _mm256_extractf128_pd(H, 1));
    return _mm_cvtsd_f64(_mm_min_sd(Q, _mm_unpackhi_pd(Q, Q)));
  }
  static double HIGHEST(R A) {
    const __m256d H =
        _mm256_max_pd(_mm512_maskz_extractf64x4_pd(0xF, A, 0), _mm512_maskz_extractf64x4_pd(0xF, A, 1));
    const __m128d Q = _mm_max_pd(_mm256_castpd256_pd128(H), _mm256_extractf128_pd(H, 1));
    return _mm_cvtsd_f64(_mm_max_sd(Q, _mm_unpackhi_pd(Q, Q)));
  }
  static void NODES(R K, R* OUT) {
    namespace et = fit::vec::edgetable;
    const double KMIN = LOWEST(K), KMAX = HIGHEST(K);
    if (KMAX + 1 - KMIN < 8) {
      const double* const C = et::WCOLUMNS() + static_cast<int32_t>(KMIN);
      const __m512i D = _mm512_maskz_cvtepi32_epi64(0xFF, TOINT(_mm512_sub_pd(K, _mm512_set1_pd(KMIN))));
      const __m512i D1 = _mm512_add_epi64(D, _mm512_set1_epi64(1));
      for (int32_t J = 0; J < et::NODEWIDTH; ++J) {
        const R COL = _mm512_loadu_pd(C + static_cast<ptrdiff_t>(J) * et::COLUMNSTRIDE);
        OUT[J] = _mm512_maskz_permutexvar_pd(0xFF, D, COL);
        OUT[J + et::NODEWIDTH] = _mm512_maskz_permutexvar_pd(0xFF, D1, COL);
      }
      return;
    }
    const __m256i AT = TOINT(_mm512_mul_pd(K, _mm512_set1_pd(et::NODEWIDTH)));
    for (int32_t J = 0; J < 2 * et::NODEWIDTH; ++J)
      OUT[J] = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, AT, et::WNODES() + J, 8);
  }
  static void TAKE(const double* T, R K, R& A, R& B) {
    const __m256i I = TOINT(K);
    A = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, I, T, 8);
    B = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, I, T + 1, 8);
  }
  // Sample K of a sweep into lane K mod 8.
  struct SQ {
    __m512d S = _mm512_setzero_pd();
    void ADD(R RV) { S = _mm512_add_pd(S, _mm512_mul_pd(RV, RV)); }
    void STORE(double* L8) const { _mm512_storeu_pd(L8, S); }
  };
  struct S8 {
    __m512d S = _mm512_setzero_pd();
    void ADD(R A) { S = _mm512_add_pd(S, A); }
    void STORE(double* L8) const { _mm512_storeu_pd(L8, S); }
  };
};

// (Two registers per step, as for the slits, gained nothing here: the
// edge's model value is bound by the number of operations, not by the length
// of its chains.)

#include "fit/vec/edgekern.h"

}  // namespace

#include "fit/vec/fitvec_entries.h"

}  // namespace fit::vec::avx512
