// The scalar path of fitvec: one sample at a time with the C library's sin
// and cos, the same functions and operations as the sample-by-sample models
// (the straight edge's included).
#include <cmath>
#include <cstdint>

#include "fit/vec/edgetable.h"
#include "fit/vec/fitvec_paths.h"

namespace fit::vec::scalar {

namespace {

struct TR {
  using V = double;
  static constexpr bool EXACT = true;
  static constexpr int32_t W = 1;
  static V LD(const double* P) { return *P; }
  static void ST(double* P, V A) { *P = A; }
  static V S1(double A) { return A; }
  static V ADD(V A, V B) { return A + B; }
  static V SUB(V A, V B) { return A - B; }
  static V MUL(V A, V B) { return A * B; }
  static V DIV(V A, V B) { return A / B; }
  static V GUARD(V U) { return std::fabs(U) < 1e-6 ? 1e-6 : U; }
  struct SQ {
    double S[8] = {};
    int32_t J = 0;
    void ADD(V RV) {
      S[J] = S[J] + RV * RV;
      J = (J + 1) & 7;
    }
    void STORE(double* L8) const {
      for (int32_t I = 0; I < 8; ++I) L8[I] = S[I];
    }
  };
  static V SIN(V A) { return std::sin(A); }
  static V COS(V A) { return std::cos(A); }
  static void SINCOS(V A, V& S, V& C) {
    S = std::sin(A);
    C = std::cos(A);
  }
};

#include "fit/vec/fitkern.h"

// The edge kernels' traits: the same scalar operations, masks as bool and
// the table read sample by sample.
struct TE : TR {
  static constexpr bool ONESAMPLE = true;
  using M = bool;
  static V NEG(V A) { return -A; }
  static V ABS(V A) { return std::fabs(A); }
  static V FLOOR(V A) { return std::floor(A); }
  static V ROUND(V A) { return std::nearbyint(A); }
  static M LT(V A, V B) { return A < B; }
  static M EQ(V A, V B) { return A == B; }
  static M LE(V A, V B) { return A <= B; }
  static bool ANY(M A) { return A; }
  static bool ALL(M A) { return A; }
  static V SELECT(M C, V A, V B) { return C ? A : B; }
  static void NODES(V K, V* OUT) {
    const double* const T =
        fit::vec::edgetable::WNODES() + fit::vec::edgetable::NODEWIDTH * static_cast<int64_t>(K);
    for (int32_t J = 0; J < 12; ++J) OUT[J] = T[J];
  }
  static void TAKE(const double* T, V K, V& A, V& B) {
    const auto I = static_cast<int64_t>(K);
    A = T[I];
    B = T[I + 1];
  }
  struct S8 {
    double S[8] = {};
    int32_t J = 0;
    void ADD(V A) {
      S[J] = S[J] + A;
      J = (J + 1) & 7;
    }
    void STORE(double* L8) const {
      for (int32_t I = 0; I < 8; ++I) L8[I] = S[I];
    }
  };
};

#include "fit/vec/edgekern.h"

}  // namespace

#include "fit/vec/fitvec_entries.h"

}  // namespace fit::vec::scalar
