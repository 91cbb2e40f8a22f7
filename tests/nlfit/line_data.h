// The straight-line example shared by the minimizer and driver tests:
// 20 points x = 0.5, 1.0, ..., 10 with y = 2x + 1 + 0.1*(-1)^k, fitted by
// B[1]*x + B[2]. Its normal matrix J'J is [[717.5, 105], [105, 20]] with
// determinant 3325.
#pragma once

#include <vector>

#include "nlfit/umarq.h"
#include "nlfit/unlfit.h"
#include "nlfit/utypes.h"

namespace linedata {

constexpr int32_t NPTS = 20;

inline nlfit::TVECTOR XS() {
  nlfit::TVECTOR X;
  nlfit::DIMVECTOR(X, NPTS);
  for (int32_t K = 1; K <= NPTS; ++K) X[K] = 0.5 * K;
  return X;
}

// NOISE = 0.1 gives the example's data, NOISE = 0 an exact line.
inline nlfit::TVECTOR YS(double NOISE) {
  nlfit::TVECTOR Y;
  nlfit::DIMVECTOR(Y, NPTS);
  for (int32_t K = 1; K <= NPTS; ++K) Y[K] = 2.0 * (0.5 * K) + 1.0 + NOISE * (K % 2 ? -1.0 : 1.0);
  return Y;
}

inline double LINE(double X, const nlfit::TVECTOR& B) { return B[1] * X + B[2]; }

inline void LINED(double X, double, const nlfit::TVECTOR&, nlfit::TVECTOR& D) {
  D[1] = X;
  D[2] = 1.0;
}

// The line plus a third parameter the model ignores.
inline void LINED3(double X, double, const nlfit::TVECTOR&, nlfit::TVECTOR& D) {
  D[1] = X;
  D[2] = 1.0;
  D[3] = 0.0;
}

// Least-squares solution and residual sum of the example.
constexpr double SLOPE = 1332.0 / 665.0;     // 2.0030075187969...
constexpr double INTERCEPT = 187.0 / 190.0;  // 0.9842105263157...
constexpr double SSR = 0.19849624060150375;

// Inverse of J'J.
constexpr double HINV11 = 20.0 / 3325.0;
constexpr double HINV12 = -105.0 / 3325.0;
constexpr double HINV22 = 717.5 / 3325.0;

// Every attempt of the minimizer, as reported by its observer.
struct TATTEMPT {
  int32_t ITER;
  double LAMBDA;
  double F1;
  bool OK;
};

// Records the attempts of the minimizer runs it observes: hand HOOK() to
// MARQUARDT, or give the recorder an engine, whose fits it then observes for
// the recorder's lifetime.
class TATTEMPTRECORDER {
 public:
  TATTEMPTRECORDER() = default;
  explicit TATTEMPTRECORDER(nlfit::TENGINE& ENGINE) : OBSERVED(&ENGINE) { ENGINE.SETATTEMPTHOOK(HOOK()); }
  ~TATTEMPTRECORDER() {
    if (OBSERVED) OBSERVED->SETATTEMPTHOOK(nullptr);
  }
  TATTEMPTRECORDER(const TATTEMPTRECORDER&) = delete;
  TATTEMPTRECORDER& operator=(const TATTEMPTRECORDER&) = delete;

  nlfit::TATTEMPTHOOK HOOK() { return nlfit::TATTEMPTHOOK::BIND<&TATTEMPTRECORDER::RECORD>(*this); }
  const std::vector<TATTEMPT>& ATTEMPTS() const { return LIST; }

 private:
  void RECORD(int32_t ITER, double LAMBDA, double F1, bool OK) { LIST.push_back({ITER, LAMBDA, F1, OK}); }

  nlfit::TENGINE* OBSERVED = nullptr;
  std::vector<TATTEMPT> LIST;
};

}  // namespace linedata
