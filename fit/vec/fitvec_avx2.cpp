// The AVX2 path of fitvec: eight samples per step in two registers
// (fitvec_two.h), built like the AVX-512 path (see fitvec_avx512.cpp) with
// SLEEF's AVX2 sine and cosine. Compiled
// with -mavx2 -mfma; called only when the processor has both.
#include <immintrin.h>
#include <sleef.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fit/vec/edgetable.h"
#include "fit/vec/fitvec_paths.h"

namespace fit::vec::avx2 {

namespace {

#include "fit/vec/fitvec_two.h"

// One register of four samples.
struct ONE {
  using R = __m256d;
  static constexpr int32_t W = 4;
  static R LD(const double* P) { return _mm256_loadu_pd(P); }
  static void ST(double* P, R A) { _mm256_storeu_pd(P, A); }
  static R S1(double A) { return _mm256_set1_pd(A); }
  static R ADD(R A, R B) { return _mm256_add_pd(A, B); }
  static R SUB(R A, R B) { return _mm256_sub_pd(A, B); }
  static R MUL(R A, R B) { return _mm256_mul_pd(A, B); }
  static R DIV(R A, R B) { return _mm256_div_pd(A, B); }
  static R FMA(R A, R B, R C) { return _mm256_fmadd_pd(A, B, C); }
  static R FNMA(R A, R B, R C) { return _mm256_fnmadd_pd(A, B, C); }
  // A/B for the model values. Here the division itself: AVX2 has no
  // double-precision reciprocal estimate, and one built from the
  // single-precision estimate (conversions and two Newton steps more) was
  // no faster than the four-lane division.
  static R QUOT(R A, R B) { return _mm256_div_pd(A, B); }
  static R ABS(R A) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), A); }
  // |u| < 1e-6 (false for NaN) -> 1e-6.
  static R GUARD(R U) {
    const R LIM = _mm256_set1_pd(1e-6);
    return _mm256_blendv_pd(U, LIM, _mm256_cmp_pd(ABS(U), LIM, _CMP_LT_OQ));
  }
  static R ROUND(R A) { return _mm256_round_pd(A, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
  static R FLOOR(R A) { return _mm256_round_pd(A, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
  // Lanes with |A| >= LIM (NaN lanes do not count), as an all-ones mask.
  static R FROM(R A, double LIM) { return _mm256_cmp_pd(ABS(A), _mm256_set1_pd(LIM), _CMP_GE_OQ); }
  static bool ANYFROM(R A, double LIM) { return _mm256_movemask_pd(FROM(A, LIM)) != 0; }
  // Lane by lane: Y where |A| >= LIM, else X.
  static R PICKFROM(R A, double LIM, R X, R Y) { return _mm256_blendv_pd(X, Y, FROM(A, LIM)); }
  static R SIN(R A) { return Sleef_sind4_u35avx2(A); }
  static R COS(R A) { return Sleef_cosd4_u35avx2(A); }
  static void SINCOS(R A, R& S, R& C) {
    const Sleef___m256d_2 SC = Sleef_sincosd4_u10avx2(A);
    S = SC.x;
    C = SC.y;
  }
};

struct V2 {
  __m256d L, H;
};

struct TR : TPAIR<ONE, V2> {
  // Sums 0-3 from the first half of each group of eight, 4-7 from the
  // second.
  struct SQ {
    __m256d A = _mm256_setzero_pd(), B = _mm256_setzero_pd();
    void ADD(V2 RV) {
      A = _mm256_add_pd(A, _mm256_mul_pd(RV.L, RV.L));
      B = _mm256_add_pd(B, _mm256_mul_pd(RV.H, RV.H));
    }
    void STORE(double* L8) const {
      _mm256_storeu_pd(L8, A);
      _mm256_storeu_pd(L8 + 4, B);
    }
  };
};

#include "fit/vec/fitkern.h"

// The edge kernels' traits: one register of four samples. The table's nodes
// for four lanes come from one load per column and a permutation when the
// lanes' nodes lie within four of each other (neighbouring samples, the usual
// case), else by gathering them one element at a time.
struct TE : ONE {
  static constexpr bool ONESAMPLE = false;
  using V = R;
  using M = __m256d;  // all ones in a lane where true
  static R NEG(R A) { return _mm256_xor_pd(A, _mm256_set1_pd(-0.0)); }
  static M LT(R A, R B) { return _mm256_cmp_pd(A, B, _CMP_LT_OQ); }
  static M EQ(R A, R B) { return _mm256_cmp_pd(A, B, _CMP_EQ_OQ); }
  static M LE(R A, R B) { return _mm256_cmp_pd(A, B, _CMP_LE_OQ); }
  static bool ANY(M A) { return _mm256_movemask_pd(A) != 0; }
  static bool ALL(M A) { return _mm256_movemask_pd(A) == 0xF; }
  static R SELECT(M C, R A, R B) { return _mm256_blendv_pd(B, A, C); }
  static double LOWEST(R A) {
    const __m128d H = _mm_min_pd(_mm256_castpd256_pd128(A), _mm256_extractf128_pd(A, 1));
    return _mm_cvtsd_f64(_mm_min_sd(H, _mm_unpackhi_pd(H, H)));
  }
  static double HIGHEST(R A) {
    const __m128d H = _mm_max_pd(_mm256_castpd256_pd128(A), _mm256_extractf128_pd(A, 1));
    return _mm_cvtsd_f64(_mm_max_sd(H, _mm_unpackhi_pd(H, H)));
  }
  static void NODES(R K, R* OUT) {
    namespace et = fit::vec::edgetable;
    const double KMIN = LOWEST(K), KMAX = HIGHEST(K);
    if (KMAX + 1 - KMIN < 4) {
      const double* const C = et::WCOLUMNS() + static_cast<int32_t>(KMIN);
      // Lane l takes the doubles d and d + 1 of the loaded four: 32-bit
      // elements (2d, 2d + 1) and (2d + 2, 2d + 3).
      const __m256i D = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(_mm256_sub_pd(K, _mm256_set1_pd(KMIN))));
      const __m256i DD = _mm256_or_si256(D, _mm256_slli_epi64(D, 32));
      const __m256i P0 = _mm256_add_epi32(_mm256_add_epi32(DD, DD), _mm256_set1_epi64x(int64_t{1} << 32));
      const __m256i P1 = _mm256_add_epi32(P0, _mm256_set1_epi32(2));
      for (int32_t J = 0; J < et::NODEWIDTH; ++J) {
        const __m256 COL =
            _mm256_castpd_ps(_mm256_loadu_pd(C + static_cast<ptrdiff_t>(J) * et::COLUMNSTRIDE));
        OUT[J] = _mm256_castps_pd(_mm256_permutevar8x32_ps(COL, P0));
        OUT[J + et::NODEWIDTH] = _mm256_castps_pd(_mm256_permutevar8x32_ps(COL, P1));
      }
      return;
    }
    const __m128i AT = _mm256_cvttpd_epi32(_mm256_mul_pd(K, _mm256_set1_pd(et::NODEWIDTH)));
    // (The masked form with all lanes set: the plain one starts from an
    // undefined register, which the compiler warns about.)
    const R ALLLANES = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    for (int32_t J = 0; J < 2 * et::NODEWIDTH; ++J)
      OUT[J] = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), et::WNODES() + J, AT, ALLLANES, 8);
  }
  static void TAKE(const double* T, R K, R& A, R& B) {
    const __m128i I = _mm256_cvttpd_epi32(K);
    const R ALLLANES = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    A = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), T, I, ALLLANES, 8);
    B = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), T + 1, I, ALLLANES, 8);
  }
  // Groups of four in turn into sums 0-3 and 4-7.
  struct S8 {
    __m256d A = _mm256_setzero_pd(), B = _mm256_setzero_pd();
    bool SECOND = false;
    void ADD(R V) {
      if (SECOND)
        B = _mm256_add_pd(B, V);
      else
        A = _mm256_add_pd(A, V);
      SECOND = !SECOND;
    }
    void STORE(double* L8) const {
      _mm256_storeu_pd(L8, A);
      _mm256_storeu_pd(L8 + 4, B);
    }
  };
  // The squares, the same way.
  struct SQ : S8 {
    void ADD(R RV) { S8::ADD(_mm256_mul_pd(RV, RV)); }
  };
};

// (Two registers per step, as for the slits, gained nothing here: the
// edge's model value is bound by the number of operations, not by the length
// of its chains.)

#include "fit/vec/edgekern.h"

}  // namespace

#include "fit/vec/fitvec_entries.h"

}  // namespace fit::vec::avx2
