// Marquardt minimizer: the convergence test, the straight-line example with
// its damping schedule, and what each way out leaves in the outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "line_data.h"
#include "nlfit/ucompvec.h"
#include "nlfit/umarq.h"
#include "nlfit/unlfit.h"

using namespace nlfit;
using namespace linedata;

namespace {

struct TCOMPCASE {
  double X;
  double XREF;
  double TOL;
  bool CONVERGED;
};

class NlfitCompvec : public ::testing::TestWithParam<TCOMPCASE> {};

TEST_P(NlfitCompvec, StrictlyWithinTolerance) {
  const TCOMPCASE& C = GetParam();
  TVECTOR X, XREF;
  DIMVECTOR(X, 2);
  DIMVECTOR(XREF, 2);
  X[1] = 1.0;  // element 1 always converged; element 2 decides
  XREF[1] = 1.0;
  X[2] = C.X;
  XREF[2] = C.XREF;
  EXPECT_EQ(nlfit::COMPVEC(X, XREF, 1, 2, C.TOL), C.CONVERGED);
  // Only the range counts.
  EXPECT_TRUE(nlfit::COMPVEC(X, XREF, 1, 1, C.TOL));
}

INSTANTIATE_TEST_SUITE_P(Cases, NlfitCompvec,
                         ::testing::Values(
                             // A reference of 0 uses MACHEP; a change equal to it is not converged.
                             TCOMPCASE{MACHEP, 0.0, 1e-8, false}, TCOMPCASE{MACHEP / 2, 0.0, 1e-8, true},
                             TCOMPCASE{-MACHEP / 2, 0.0, 1e-8, true},
                             // TOL*|XREF| = 1 exactly.
                             TCOMPCASE{5.0, 4.0, 0.25, false}, TCOMPCASE{4.5, 4.0, 0.25, true},
                             TCOMPCASE{-3.0, -4.0, 0.25, false}, TCOMPCASE{-3.5, -4.0, 0.25, true},
                             // A tolerance below MACHEP is raised to it.
                             TCOMPCASE{1.0 + 1e-17, 1.0, 0.0, true},
                             TCOMPCASE{std::numeric_limits<double>::quiet_NaN(), 1.0, 0.1, false}));

// Runs MARQUARDT on the straight-line data with an engine's objective and
// gradient routine, the engine's state being set up by a refused fit.
class NlfitMarquardt : public ::testing::Test {
 protected:
  nlfit::TENGINE ENGINE;
  TVECTOR X, Y, B, G;
  TMATRIX H_INV;

  void PREPARE(double NOISE) {
    ENGINE.RESET();
    X = XS();
    Y = YS(NOISE);
    DIMVECTOR(B, 5);
    DIMVECTOR(G, 5);
    DIMMATRIX(H_INV, 5, 5);
    for (int32_t I = 0; I <= 5; ++I) B[I] = 0.0;
    ENGINE.NLFIT(LINE, LINED, X, Y, 1, NPTS, 100, 1e-8, B, 1, 2, H_INV);  // B[1] = 0
    ASSERT_EQ(MATHERR(), NLNULLPAR);
    for (int32_t I = 0; I <= 5; ++I) {
      for (int32_t J = 0; J <= 5; ++J) H_INV[I][J] = -1.0;
    }
  }

  // |H_INV * (J'J with its diagonal times 1 + LAMBDA) - I| small.
  void EXPECTINVERSEOFDAMPED(double LAMBDA) {
    const double M[2][2] = {{717.5 * (1 + LAMBDA), 105.0}, {105.0, 20.0 * (1 + LAMBDA)}};
    for (int32_t I = 0; I < 2; ++I) {
      for (int32_t J = 0; J < 2; ++J) {
        const double S = H_INV[I + 1][1] * M[0][J] + H_INV[I + 1][2] * M[1][J];
        EXPECT_NEAR(S, I == J ? 1.0 : 0.0, 1e-12) << I << "," << J;
      }
    }
  }
};

TEST_F(NlfitMarquardt, StraightLineExample) {
  PREPARE(0.1);
  B[1] = 1.0;
  B[2] = 0.5;
  TATTEMPTRECORDER REC;
  double F_MIN = -1.0;
  double DET = 0.0;
  nlfit::MARQUARDT(ENGINE.OBJCALLBACK(), ENGINE.HESSCALLBACK(), B, 1, 2, 1000, 1e-8, F_MIN, G, H_INV, DET,
                   REC.HOOK());
  EXPECT_EQ(MATHERR(), OPTOK);

  // Four iterations, each accepted at the first attempt, the damping factor
  // shrinking tenfold from 0.01 (the line is linear in its parameters and
  // each gradient is taken with the residuals at its own point).
  ASSERT_EQ(REC.ATTEMPTS().size(), 4u);
  double LAMBDA = 0.01;
  for (int32_t K = 0; K < 4; ++K) {
    EXPECT_EQ(REC.ATTEMPTS()[K].ITER, K + 1);
    EXPECT_TRUE(REC.ATTEMPTS()[K].OK);
    EXPECT_NEAR(REC.ATTEMPTS()[K].LAMBDA, LAMBDA, 1e-15 * LAMBDA);
    LAMBDA *= 0.1;
  }
  EXPECT_EQ(ENGINE.HESSCOUNT, 5);  // each iteration plus the final step

  EXPECT_NEAR(B[1], SLOPE, 1e-12);
  EXPECT_NEAR(B[2], INTERCEPT, 1e-12);
  EXPECT_NEAR(F_MIN, SSR, 1e-12);
  EXPECT_NEAR(DET, 3325.0, 1e-9);
  EXPECT_NEAR(H_INV[1][1], HINV11, 1e-15);
  EXPECT_NEAR(H_INV[1][2], HINV12, 1e-15);
  EXPECT_NEAR(H_INV[2][1], HINV12, 1e-15);
  EXPECT_NEAR(H_INV[2][2], HINV22, 1e-15);
  EXPECT_EQ(H_INV[0][0], -1.0);
  EXPECT_EQ(H_INV[3][3], -1.0);
}

// Data the start fits exactly: the gradient vector is zero, every step is
// zero, no attempt can lower the objective 0, and the sixth rejection (at
// damping 1000) ends the minimisation.
TEST_F(NlfitMarquardt, ExactFitEndsWithBigLambda) {
  PREPARE(0.0);
  B[1] = 2.0;
  B[2] = 1.0;
  TATTEMPTRECORDER REC;
  double F_MIN = -1.0;
  double DET = 0.0;
  nlfit::MARQUARDT(ENGINE.OBJCALLBACK(), ENGINE.HESSCALLBACK(), B, 1, 2, 1000, 1e-8, F_MIN, G, H_INV, DET,
                   REC.HOOK());
  EXPECT_EQ(MATHERR(), OPTBIGLAMBDA);
  const double LAMBDAS[] = {0.01, 0.1, 1.0, 10.0, 100.0, 1000.0};
  ASSERT_EQ(REC.ATTEMPTS().size(), 6u);
  for (size_t K = 0; K < 6; ++K) {
    EXPECT_EQ(REC.ATTEMPTS()[K].ITER, 1);
    EXPECT_FALSE(REC.ATTEMPTS()[K].OK);
    EXPECT_NEAR(REC.ATTEMPTS()[K].LAMBDA, LAMBDAS[K], 1e-12 * LAMBDAS[K]);
    EXPECT_EQ(REC.ATTEMPTS()[K].F1, 0.0);
  }
  EXPECT_EQ(B[1], 2.0);
  EXPECT_EQ(B[2], 1.0);
  EXPECT_EQ(F_MIN, 0.0);
  EXPECT_EQ(G[1], 0.0);
  EXPECT_EQ(G[2], 0.0);
  EXPECTINVERSEOFDAMPED(1000.0);
}

// No iteration allowed: only the undamped system at the start is solved.
TEST_F(NlfitMarquardt, NoIterationAllowed) {
  for (int32_t MAXITER : {0, -5}) {
    PREPARE(0.1);
    B[1] = 1.0;
    B[2] = 0.5;
    TATTEMPTRECORDER REC;
    double F_MIN = -1.0;
    double DET = 0.0;
    nlfit::MARQUARDT(ENGINE.OBJCALLBACK(), ENGINE.HESSCALLBACK(), B, 1, 2, MAXITER, 1e-8, F_MIN, G, H_INV,
                     DET, REC.HOOK());
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_TRUE(REC.ATTEMPTS().empty());
    EXPECT_EQ(ENGINE.OBJCOUNT, 1);
    EXPECT_EQ(ENGINE.HESSCOUNT, 1);
    EXPECT_EQ(B[1], 1.0);
    EXPECT_EQ(B[2], 0.5);
    double S = 0.0;
    for (int32_t K = 1; K <= NPTS; ++K) S += std::pow(Y[K] - (1.0 * X[K] + 0.5), 2);
    EXPECT_DOUBLE_EQ(F_MIN, S);
    EXPECT_NEAR(DET, 3325.0, 1e-9);
    EXPECTINVERSEOFDAMPED(0.0);
  }
}

// Iteration limit: the last accepted point, its objective value and the
// inverse of the last damped system.
TEST_F(NlfitMarquardt, IterationLimit) {
  PREPARE(0.1);
  B[1] = 1.0;
  B[2] = 0.5;
  TATTEMPTRECORDER REC;
  double F_MIN = -1.0;
  double DET = 0.0;
  nlfit::MARQUARDT(ENGINE.OBJCALLBACK(), ENGINE.HESSCALLBACK(), B, 1, 2, 1, 1e-8, F_MIN, G, H_INV, DET,
                   REC.HOOK());
  EXPECT_EQ(MATHERR(), OPTNONCONV);
  ASSERT_EQ(REC.ATTEMPTS().size(), 1u);
  EXPECT_TRUE(REC.ATTEMPTS()[0].OK);
  EXPECT_EQ(F_MIN, REC.ATTEMPTS()[0].F1);
  EXPECT_EQ(ENGINE.HESSCOUNT, 2);
  EXPECT_NE(B[1], 1.0);
  double S = 0.0;
  for (int32_t K = 1; K <= NPTS; ++K) S += std::pow(Y[K] - (B[1] * X[K] + B[2]), 2);
  EXPECT_NEAR(F_MIN, S, 1e-12 * S);
  EXPECTINVERSEOFDAMPED(0.01);
}

// One parameter with objective (x - 1)^2 + 1 and a gradient routine that is
// scripted per call, to reach the singular ways out.
struct TSCRIPT {
  int32_t CALLS = 0;
  bool SINGULARFIRST = false;
};
TSCRIPT SCRIPT;

double SHIFTEDBOWL(const TVECTOR& X) { return (X[1] - 1.0) * (X[1] - 1.0) + 1.0; }

void SCRIPTEDHESSGRAD(const TVECTOR& X, TVECTOR& G, TMATRIX& H) {
  ++SCRIPT.CALLS;
  if (SCRIPT.CALLS == 1 && !SCRIPT.SINGULARFIRST) {
    G[1] = X[1] - 1.0;
    H[1][1] = 1.0;
  } else {
    G[1] = 0.25;
    H[1][1] = 0.0;
  }
}

class NlfitMarquardtSingular : public ::testing::Test {
 protected:
  TVECTOR X, G;
  TMATRIX H_INV;
  void SetUp() override {
    SCRIPT = TSCRIPT();
    DIMVECTOR(X, 1);
    DIMVECTOR(G, 1);
    DIMMATRIX(H_INV, 1, 1);
    H_INV[1][1] = -7.0;
    X[1] = 1.0;
  }
};

// The damped system of the first attempt is singular: nothing moves.
TEST_F(NlfitMarquardtSingular, FirstSolveFails) {
  SCRIPT.SINGULARFIRST = true;
  double F_MIN = 0.0;
  double DET = -1.0;
  nlfit::MARQUARDT(SHIFTEDBOWL, SCRIPTEDHESSGRAD, X, 1, 1, 100, 1e-8, F_MIN, G, H_INV, DET);
  EXPECT_EQ(MATHERR(), OPTSING);
  EXPECT_EQ(X[1], 1.0);
  EXPECT_EQ(F_MIN, 1.0);
  EXPECT_EQ(H_INV[1][1], -7.0);
  EXPECT_EQ(DET, 0.0);
  EXPECT_EQ(SCRIPT.CALLS, 1);
}

// Converged at once (zero step, accepted), then the undamped system of the
// final step is singular: the step is still added from what the failed
// elimination left in the right-hand side (-G, untouched), and the objective
// is evaluated there.
TEST_F(NlfitMarquardtSingular, FinalStepFails) {
  TATTEMPTRECORDER REC;
  double F_MIN = 0.0;
  double DET = -1.0;
  nlfit::MARQUARDT(SHIFTEDBOWL, SCRIPTEDHESSGRAD, X, 1, 1, 100, 1e-8, F_MIN, G, H_INV, DET, REC.HOOK());
  EXPECT_EQ(MATHERR(), OPTSING);
  ASSERT_EQ(REC.ATTEMPTS().size(), 1u);
  EXPECT_TRUE(REC.ATTEMPTS()[0].OK);
  EXPECT_EQ(SCRIPT.CALLS, 2);
  EXPECT_EQ(X[1], 0.75);
  EXPECT_EQ(F_MIN, 1.0625);
  EXPECT_EQ(G[1], 0.25);
  EXPECT_EQ(DET, 0.0);
  EXPECT_DOUBLE_EQ(H_INV[1][1], 1.0 / 1.01);  // from the damped solve
}

}  // namespace

// A target that moves by 1 at every iteration: each line search finds it and
// is accepted (the level 1000 - k falls), so the damping shrinks for
// MOVINGSTEPS iterations in a row, far past the point where tenfold shrinking
// reaches 0. Then the objective becomes min(0, x - EDGE)^2, 0 from EDGE on:
// the step onto the flat part is accepted, every later attempt is rejected
// (0 is not below 0), and the damping must climb back to LAMBDAMAX instead
// of staying at 0 and repeating the same attempt forever.
constexpr int32_t MOVINGSTEPS = 400;
int32_t MOVINGITER = 0;  // HESSGRAD calls = iterations begun

constexpr double EDGE = MOVINGSTEPS + 10.0;

double MOVINGTARGET(const TVECTOR& X) {
  if (MOVINGITER > MOVINGSTEPS) {
    const double D = std::min(0.0, X[1] - EDGE);
    return D * D;
  }
  const double D = X[1] - MOVINGITER;
  return D * D + (1000.0 - MOVINGITER);
}

void MOVINGHESSGRAD(const TVECTOR& X, TVECTOR& G, TMATRIX& H) {
  ++MOVINGITER;
  G[1] = MOVINGITER > MOVINGSTEPS ? 2.0 * std::min(0.0, X[1] - EDGE) : 2.0 * (X[1] - MOVINGITER);
  H[1][1] = 2.0;
}

TEST(NlfitMarquardtDamping, NeverReachesZero) {
  MOVINGITER = 0;
  TVECTOR X, G;
  TMATRIX H_INV;
  DIMVECTOR(X, 1);
  DIMVECTOR(G, 1);
  DIMMATRIX(H_INV, 1, 1);
  TATTEMPTRECORDER REC;
  double F_MIN = -1.0;
  double DET = 0.0;
  nlfit::MARQUARDT(MOVINGTARGET, MOVINGHESSGRAD, X, 1, 1, 1000, 1e-8, F_MIN, G, H_INV, DET, REC.HOOK());
  EXPECT_EQ(MATHERR(), OPTBIGLAMBDA);
  EXPECT_EQ(F_MIN, 0.0);
  EXPECT_GE(X[1], EDGE);
  const std::vector<TATTEMPT>& A = REC.ATTEMPTS();
  // The moving phase and the first step on the flat objective: all accepted.
  ASSERT_GT(A.size(), static_cast<size_t>(MOVINGSTEPS + 1));
  for (int32_t K = 0; K <= MOVINGSTEPS; ++K) ASSERT_TRUE(A[static_cast<size_t>(K)].OK) << "attempt " << K;
  // Tenfold shrinking from 0.01 went down to the floor and stayed there.
  EXPECT_EQ(A[MOVINGSTEPS].LAMBDA, nlfit::LAMBDAMIN);
  EXPECT_GT(nlfit::LAMBDAMIN, 0.0);
  EXPECT_EQ(1.0 + nlfit::LAMBDAMIN, 1.0);
  // Then only rejections in the same iteration, each with ten times the
  // damping of the one before, from the floor up to LAMBDAMAX.
  double LAMBDA = nlfit::LAMBDAMIN;
  for (size_t K = MOVINGSTEPS + 1; K < A.size(); ++K) {
    EXPECT_FALSE(A[K].OK) << "attempt " << K;
    EXPECT_EQ(A[K].ITER, MOVINGSTEPS + 2);
    EXPECT_EQ(A[K].LAMBDA, LAMBDA) << "attempt " << K;
    LAMBDA *= 10.0;
  }
  EXPECT_GT(A.back().LAMBDA * 10.0, nlfit::LAMBDAMAX);
  EXPECT_LE(A.back().LAMBDA, nlfit::LAMBDAMAX);
}
