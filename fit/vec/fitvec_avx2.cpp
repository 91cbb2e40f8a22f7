// The AVX2 path of fitvec: eight samples per step in two registers
// (fitvec_two.h), built like the AVX-512 path (see fitvec_avx512.cpp) with
// SLEEF's AVX2 sine and cosine. Compiled
// with -mavx2 -mfma; called only when the processor has both.
#include <immintrin.h>
#include <sleef.h>

#include <cmath>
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

// The edge kernels' traits: one register of four samples, the table's nodes
// gathered by 32-bit lane indices.
struct TE : ONE {
  using V = R;
  using M = __m256d;  // all ones in a lane where true
  using I = __m128i;
  static R NEG(R A) { return _mm256_xor_pd(A, _mm256_set1_pd(-0.0)); }
  static M LT(R A, R B) { return _mm256_cmp_pd(A, B, _CMP_LT_OQ); }
  static M EQ(R A, R B) { return _mm256_cmp_pd(A, B, _CMP_EQ_OQ); }
  static bool ANY(M A) { return _mm256_movemask_pd(A) != 0; }
  static bool ALL(M A) { return _mm256_movemask_pd(A) == 0xF; }
  static R SELECT(M C, R A, R B) { return _mm256_blendv_pd(B, A, C); }
  static I INDEX(R K) {
    return _mm256_cvttpd_epi32(_mm256_mul_pd(K, _mm256_set1_pd(fit::vec::edgetable::NODEWIDTH)));
  }
  // (The masked form with all lanes set: the plain one starts from an
  // undefined register, which the compiler warns about.)
  static R GATHER(const double* P, I K) {
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), P, K, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)),
                                    8);
  }
  // Groups of four in turn into sums 0-3 and 4-7.
  struct SQ {
    __m256d A = _mm256_setzero_pd(), B = _mm256_setzero_pd();
    bool SECOND = false;
    void ADD(R RV) {
      if (SECOND)
        B = _mm256_add_pd(B, _mm256_mul_pd(RV, RV));
      else
        A = _mm256_add_pd(A, _mm256_mul_pd(RV, RV));
      SECOND = !SECOND;
    }
    void STORE(double* L8) const {
      _mm256_storeu_pd(L8, A);
      _mm256_storeu_pd(L8 + 4, B);
    }
  };
};

#include "fit/vec/edgekern.h"

}  // namespace

#include "fit/vec/fitvec_entries.h"

}  // namespace fit::vec::avx2
