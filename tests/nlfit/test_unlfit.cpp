// Regression driver: refusals, bounds, the objective's cap and early stop,
// the gradient routine's residuals at its own point, and whole fits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "line_data.h"
#include "nlfit/umarq.h"
#include "nlfit/unlfit.h"

using namespace nlfit;
using namespace linedata;

namespace {

int32_t MODELCALLS = 0;

double CUBIC(double X, const TVECTOR& B) {
  ++MODELCALLS;
  return B[1] + X * (B[2] + X * (B[3] + X * B[4]));
}

void CUBICD(double X, double, const TVECTOR&, TVECTOR& DV) {
  DV[1] = 1.0;
  DV[2] = X;
  DV[3] = X * X;
  DV[4] = X * X * X;
}

double EXPMODEL(double X, const TVECTOR& B) {
  ++MODELCALLS;
  return B[1] * std::exp(B[2] * X);
}

// Records what the gradient routine hands over.
struct TDERIVLOG {
  std::vector<double> Y;
  std::vector<double> B2;
};
TDERIVLOG DERIVLOG;

void EXPMODELD(double X, double Y, const TVECTOR& B, TVECTOR& DV) {
  DERIVLOG.Y.push_back(Y);
  DERIVLOG.B2.push_back(B[2]);
  DV[1] = std::exp(B[2] * X);
  DV[2] = B[1] * X * std::exp(B[2] * X);
}

// Writes the second derivative only at the first point (x = 1).
void PARTIALD(double X, double, const TVECTOR&, TVECTOR& DV) {
  DV[1] = X;
  if (X == 1.0) DV[2] = 3.0;
}

class NlfitDriver : public ::testing::Test {
 protected:
  nlfit::TENGINE ENGINE;
  TVECTOR B;
  TMATRIX V;

  void SetUp() override {
    DERIVLOG = TDERIVLOG();
    RESETBV();
  }

  // B[I] = 100 + I, V all -1, model calls 0.
  void RESETBV() {
    MODELCALLS = 0;
    DIMVECTOR(B, 11);
    DIMMATRIX(V, 11, 11);
    for (int32_t I = 0; I <= 11; ++I) {
      B[I] = 100.0 + I;
      for (int32_t J = 0; J <= 11; ++J) V[I][J] = -1.0;
    }
  }

  bool VUNCHANGED() const {
    for (int32_t I = 0; I <= 11; ++I) {
      for (int32_t J = 0; J <= 11; ++J) {
        if (V[I][J] != -1.0) return false;
      }
    }
    return true;
  }

  // Points x = 1..N on a cubic.
  static void CUBICDATA(int32_t N, TVECTOR& X, TVECTOR& Y) {
    DIMVECTOR(X, N);
    DIMVECTOR(Y, N);
    for (int32_t K = 1; K <= N; ++K) {
      X[K] = K;
      Y[K] = 1.0 + 0.5 * K - 0.25 * K * K + 0.125 * K * K * K + (K % 2 ? 0.01 : -0.01);
    }
  }
};

struct TREFUSAL {
  const char* NAME;
  int32_t NPTS;
  int32_t LASTPAR;
  int32_t ZEROAT;  // index of a starting value set to ZERO (0 = none)
  double ZERO;
  int32_t CODE;
  bool SETUP;  // the fit state was taken over
};

class NlfitDriverRefusal : public NlfitDriver, public ::testing::WithParamInterface<TREFUSAL> {};

TEST_P(NlfitDriverRefusal, LeavesParametersAndMatrix) {
  const TREFUSAL& C = GetParam();
  // An earlier fit whose state a refusal must keep.
  TVECTOR X0, Y0;
  CUBICDATA(9, X0, Y0);
  ENGINE.NLFIT(CUBIC, CUBICD, X0, Y0, 1, 9, 0, 1e-8, B, 1, 4, V);
  ASSERT_EQ(MATHERR(), OPTOK);
  RESETBV();

  TVECTOR X, Y;
  CUBICDATA(C.NPTS, X, Y);
  if (C.ZEROAT > 0) B[C.ZEROAT] = C.ZERO;
  const TVECTOR BEFORE = [&] {
    TVECTOR COPY;
    DIMVECTOR(COPY, 11);
    for (int32_t I = 0; I <= 11; ++I) COPY[I] = B[I];
    return COPY;
  }();
  ENGINE.GLB = -1;
  ENGINE.NLFIT(CUBIC, CUBICD, X, Y, 1, C.NPTS, 0, 1e-8, B, 1, C.LASTPAR, V);
  EXPECT_EQ(MATHERR(), C.CODE);
  for (int32_t I = 0; I <= 11; ++I) EXPECT_EQ(B[I], BEFORE[I]) << I;
  EXPECT_TRUE(VUNCHANGED());
  EXPECT_EQ(MODELCALLS, 0);
  EXPECT_EQ(ENGINE.GX.shares(X), C.SETUP);
  EXPECT_EQ(ENGINE.GX.shares(X0), !C.SETUP);
  EXPECT_EQ(ENGINE.GLB, C.SETUP ? 1 : -1);
  if (C.SETUP) {
    EXPECT_EQ(ENGINE.GUB, C.NPTS);
    EXPECT_EQ(ENGINE.GLASTPAR, C.LASTPAR);
    EXPECT_EQ(ENGINE.GREGFUNC, &CUBIC);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NlfitDriverRefusal,
    ::testing::Values(TREFUSAL{"FourPointsFourParameters", 4, 4, 0, 0.0, MATERRDIM, false},
                      TREFUSAL{"LastParameterAboveLimit", 20, 11, 0, 0.0, NLMAXPAR, false},
                      TREFUSAL{"ZeroStart", 20, 4, 3, 0.0, NLNULLPAR, true},
                      TREFUSAL{"NegativeZeroStart", 20, 4, 1, -0.0, NLNULLPAR, true}),
    [](const ::testing::TestParamInfo<TREFUSAL>& INFO) { return std::string(INFO.param.NAME); });

// The smallest accepted cases next to the refusals: five points for four
// parameters, a starting value of 1e-300. The cubic is linear in its
// parameters, so the fit is exact least squares.
TEST_F(NlfitDriver, SmallestAcceptedFits) {
  TVECTOR X, Y;
  CUBICDATA(5, X, Y);
  B[1] = 1e-300;
  B[2] = 1.0;
  B[3] = 1.0;
  B[4] = 1.0;
  ENGINE.NLFIT(CUBIC, CUBICD, X, Y, 1, 5, 1000, 1e-8, B, 1, 4, V);
  EXPECT_NE(MATHERR(), MATERRDIM);
  EXPECT_NE(MATHERR(), NLNULLPAR);
  EXPECT_GT(MODELCALLS, 0);
  EXPECT_EQ(B[5], 105.0);  // outside the parameter range: untouched
}

TEST_F(NlfitDriver, StraightLineExample) {
  const TVECTOR X = XS();
  const TVECTOR Y = YS(0.1);
  B[1] = 1.0;
  B[2] = 0.5;
  TATTEMPTRECORDER REC(ENGINE);
  ENGINE.NLFIT(LINE, LINED, X, Y, 1, NPTS, 1000, 1e-8, B, 1, 2, V);
  EXPECT_EQ(MATHERR(), OPTOK);
  // The model is linear: every gradient at its own point gives the exact
  // Gauss-Newton step, so the fit converges at its fourth iteration.
  EXPECT_EQ(REC.ATTEMPTS().size(), 4u);
  EXPECT_NEAR(B[1], SLOPE, 1e-12);
  EXPECT_NEAR(B[2], INTERCEPT, 1e-12);
  EXPECT_EQ(B[0], 100.0);
  EXPECT_EQ(B[3], 103.0);
  EXPECT_NEAR(V[1][1], HINV11, 1e-15);
  EXPECT_NEAR(V[1][2], HINV12, 1e-15);
  EXPECT_NEAR(V[2][1], HINV12, 1e-15);
  EXPECT_NEAR(V[2][2], HINV22, 1e-15);
  EXPECT_EQ(V[0][1], -1.0);
  EXPECT_EQ(V[3][2], -1.0);
  EXPECT_EQ(V[1][3], -1.0);
  // The last objective evaluation was at the returned parameters.
  double S = 0.0;
  for (int32_t K = 1; K <= NPTS; ++K) {
    EXPECT_DOUBLE_EQ(ENGINE.GYCALC[K], B[1] * X[K] + B[2]);
    S += ENGINE.GR[K] * ENGINE.GR[K];
  }
  EXPECT_NEAR(S, SSR, 1e-12);
  // The driver keeps handles to the caller's data.
  EXPECT_TRUE(ENGINE.GX.shares(X));
  EXPECT_TRUE(ENGINE.GY.shares(Y));
}

TEST_F(NlfitDriver, ExactFitEndsWithBigLambda) {
  B[1] = 2.0;
  B[2] = 1.0;
  TATTEMPTRECORDER REC(ENGINE);
  ENGINE.NLFIT(LINE, LINED, XS(), YS(0.0), 1, NPTS, 1000, 1e-8, B, 1, 2, V);
  EXPECT_EQ(MATHERR(), OPTBIGLAMBDA);
  EXPECT_EQ(REC.ATTEMPTS().size(), 6u);
  EXPECT_EQ(B[1], 2.0);
  EXPECT_EQ(B[2], 1.0);
}

TEST_F(NlfitDriver, NoIterationGivesStartInverse) {
  B[1] = 1.0;
  B[2] = 0.5;
  ENGINE.NLFIT(LINE, LINED, XS(), YS(0.1), 1, NPTS, 0, 1e-8, B, 1, 2, V);
  EXPECT_EQ(MATHERR(), OPTOK);
  EXPECT_EQ(B[1], 1.0);
  EXPECT_EQ(B[2], 0.5);
  EXPECT_NEAR(V[1][1], HINV11, 1e-15);
  EXPECT_NEAR(V[1][2], HINV12, 1e-15);
  EXPECT_NEAR(V[2][2], HINV22, 1e-15);
  EXPECT_EQ(ENGINE.OBJCOUNT, 1);
  EXPECT_EQ(ENGINE.HESSCOUNT, 1);
}

// A parameter the model ignores makes J'J singular at the first solve.
TEST_F(NlfitDriver, IgnoredParameterIsSingular) {
  B[1] = 1.0;
  B[2] = 0.5;
  B[3] = 4.0;
  ENGINE.NLFIT(LINE, LINED3, XS(), YS(0.1), 1, NPTS, 1000, 1e-8, B, 1, 3, V);
  EXPECT_EQ(MATHERR(), OPTSING);
  EXPECT_EQ(B[1], 1.0);
  EXPECT_EQ(B[2], 0.5);
  EXPECT_EQ(B[3], 4.0);
  EXPECT_TRUE(VUNCHANGED());
}

TEST_F(NlfitDriver, SetParamBoundsIgnoresBadCalls) {
  SETERRCODE(-5);
  ENGINE.SETPARAMBOUNDS(11, 0.0, 1.0);  // creates the bounds, sets nothing
  ASSERT_EQ(ENGINE.GBMIN.size(), 11);
  ASSERT_EQ(ENGINE.GBMAX.size(), 11);
  for (int32_t I = 0; I <= 10; ++I) {
    EXPECT_EQ(ENGINE.GBMIN[I], 0.0);
    EXPECT_EQ(ENGINE.GBMAX[I], 0.0);
  }
  ENGINE.SETPARAMBOUNDS(2, 1.0, 3.0);
  ENGINE.SETPARAMBOUNDS(2, 5.0, 5.0);
  ENGINE.SETPARAMBOUNDS(2, 6.0, 5.0);
  ENGINE.SETPARAMBOUNDS(10, -2.0, 2.0);
  EXPECT_EQ(ENGINE.GBMIN[2], 1.0);
  EXPECT_EQ(ENGINE.GBMAX[2], 3.0);
  EXPECT_EQ(ENGINE.GBMIN[10], -2.0);
  EXPECT_EQ(MATHERR(), -5);
}

// Bounds never set (or unusable) become +-1e6 at the first fit that uses the
// parameter and stay stored; set bounds and other indices are left alone.
TEST_F(NlfitDriver, DefaultBoundsAreStored) {
  ENGINE.SETPARAMBOUNDS(1, -10.0, 10.0);
  B[1] = 1.0;
  B[2] = 0.5;
  ENGINE.NLFIT(LINE, LINED, XS(), YS(0.1), 1, NPTS, 0, 1e-8, B, 1, 2, V);
  EXPECT_EQ(ENGINE.GBMIN[1], -10.0);
  EXPECT_EQ(ENGINE.GBMAX[1], 10.0);
  EXPECT_EQ(ENGINE.GBMIN[2], -1000000.0);
  EXPECT_EQ(ENGINE.GBMAX[2], 1000000.0);
  EXPECT_EQ(ENGINE.GBMIN[3], 0.0);
  EXPECT_EQ(ENGINE.GBMAX[3], 0.0);
  ENGINE.SETPARAMBOUNDS(2, 0.0, 1.0);
  EXPECT_EQ(ENGINE.GBMAX[2], 1.0);
}

// The bounds are inclusive; outside them the objective is the cap and the
// model is not evaluated; a value that is not a number is never outside.
TEST_F(NlfitDriver, ObjectiveAtAndBeyondBounds) {
  ENGINE.SETPARAMBOUNDS(1, 1.0, 3.0);
  TVECTOR X, Y;
  CUBICDATA(10, X, Y);
  B[1] = 0.0;  // refused fit: sets up the state only
  ENGINE.NLFIT(CUBIC, CUBICD, X, Y, 1, 10, 0, 1e-8, B, 1, 4, V);
  ASSERT_EQ(MATHERR(), NLNULLPAR);

  struct {
    double B1;
    bool OUTSIDE;
  } const CASES[] = {{1.0, false},
                     {3.0, false},
                     {std::nextafter(3.0, 4.0), true},
                     {std::nextafter(1.0, 0.0), true},
                     {std::numeric_limits<double>::quiet_NaN(), false}};
  for (const auto& C : CASES) {
    B[1] = C.B1;
    for (int32_t K = 1; K <= 10; ++K) ENGINE.GYCALC[K] = -5.0;
    MODELCALLS = 0;
    EXPECT_EQ(ENGINE.OUTOFBOUNDS(B), C.OUTSIDE) << C.B1;
    const double F = ENGINE.OLS_OBJFUNC(B);
    if (C.OUTSIDE) {
      EXPECT_EQ(F, 1e30);
      EXPECT_EQ(MODELCALLS, 0);
      EXPECT_EQ(ENGINE.GYCALC[1], -5.0);
    } else {
      EXPECT_EQ(MODELCALLS, 10);
      EXPECT_NE(ENGINE.GYCALC[1], -5.0);
    }
  }
}

// A sum beyond 1e30 stops the pass at once; later points keep the model
// values and residuals of the earlier evaluation.
TEST_F(NlfitDriver, ObjectiveCapStopsEarly) {
  TVECTOR X, Y;
  CUBICDATA(6, X, Y);
  B[1] = 0.0;
  ENGINE.NLFIT(CUBIC, CUBICD, X, Y, 1, 6, 0, 1e-8, B, 1, 4, V);
  ASSERT_EQ(MATHERR(), NLNULLPAR);
  B[1] = 1.0;
  B[2] = B[3] = B[4] = 0.5;
  const double FIRST = ENGINE.OLS_OBJFUNC(B);
  EXPECT_LT(FIRST, 1e30);
  const double R4 = ENGINE.GR[4];

  Y[2] = 2e15;  // shared with the driver: the next pass sees it
  B[1] = 2.0;
  MODELCALLS = 0;
  EXPECT_EQ(ENGINE.OLS_OBJFUNC(B), 1e30);
  EXPECT_EQ(MODELCALLS, 2);
  EXPECT_EQ(ENGINE.GYCALC[2], 2.0 + 0.5 * (2 + 4 + 8));
  EXPECT_EQ(ENGINE.GR[2], 2e15 - ENGINE.GYCALC[2]);
  EXPECT_EQ(ENGINE.GR[4], R4);

  // Just below the cap the sum itself is returned.
  Y[2] = 0.9e15 + ENGINE.GYCALC[2];
  const double S = ENGINE.OLS_OBJFUNC(B);
  EXPECT_LT(S, 1e30);
  EXPECT_GT(S, 0.8e30);
}

// The objective at the point of the latest evaluation (every parameter the
// same bits) is that evaluation's sum, without a model call; a point a bit
// away, an earlier point, or the point of a capped sum is evaluated anew. The
// gradient routine's own evaluation counts as the latest.
TEST_F(NlfitDriver, ObjectiveAtTheLatestPointIsReused) {
  TVECTOR X, Y;
  CUBICDATA(6, X, Y);
  B[1] = 0.0;
  ENGINE.NLFIT(CUBIC, CUBICD, X, Y, 1, 6, 0, 1e-8, B, 1, 4, V);
  ASSERT_EQ(MATHERR(), NLNULLPAR);
  B[1] = 1.0;
  B[2] = B[3] = B[4] = 0.5;
  MODELCALLS = 0;
  const double F = ENGINE.OLS_OBJFUNC(B);
  const int64_t COUNT0 = ENGINE.OBJCOUNT, REUSED0 = ENGINE.OBJREUSED;
  struct {
    double B3;
    int32_t MODELCALLS;  // of this call
  } const CASES[] = {{0.5, 0}, {std::nextafter(0.5, 1.0), 6}, {std::nextafter(0.5, 1.0), 0}, {0.5, 6}};
  for (const auto& C : CASES) {
    B[3] = C.B3;
    MODELCALLS = 0;
    const double FC = ENGINE.OLS_OBJFUNC(B);
    EXPECT_EQ(MODELCALLS, C.MODELCALLS) << C.B3;
    if (C.B3 == 0.5) {
      EXPECT_EQ(FC, F);
    }
  }
  EXPECT_EQ(ENGINE.OBJCOUNT - COUNT0, 4);
  EXPECT_EQ(ENGINE.OBJREUSED - REUSED0, 2);

  // The gradient routine evaluates its point; the objective there reuses it.
  TVECTOR P, G;
  TMATRIX H;
  DIMVECTOR(P, 4);
  DIMVECTOR(G, 4);
  DIMMATRIX(H, 4, 4);
  P[1] = 1.5;
  P[2] = P[3] = P[4] = 0.25;
  MODELCALLS = 0;
  ENGINE.OLS_HESSGRAD(P, G, H);
  EXPECT_EQ(MODELCALLS, 6);
  const double FP = ENGINE.OLS_OBJFUNC(P);
  EXPECT_EQ(MODELCALLS, 6);
  double S = 0.0;
  for (int32_t K = 1; K <= 6; ++K) S = S + ENGINE.GR[K] * ENGINE.GR[K];
  EXPECT_EQ(FP, S);

  // A sum at the cap is not kept: the same point is evaluated again.
  Y[2] = 2e15;
  B[1] = 2.0;
  for (int pass = 0; pass < 2; ++pass) {
    MODELCALLS = 0;
    EXPECT_EQ(ENGINE.OLS_OBJFUNC(B), 1e30);
    EXPECT_EQ(MODELCALLS, 2) << pass;
  }
}

// The gradient routine works with the model values and residuals at its own
// parameters: at the point of the latest objective evaluation it evaluates
// no model and reuses them; at another point (a line search may end on a
// point it tried before its last trial) it evaluates that point once. Either
// way it fills G = -J'R and a symmetric H = J'J, all at the same point.
TEST_F(NlfitDriver, HessGradUsesResidualsAtItsOwnPoint) {
  TVECTOR X, Y;
  DIMVECTOR(X, 8);
  DIMVECTOR(Y, 8);
  for (int32_t K = 1; K <= 8; ++K) {
    X[K] = 0.25 * K;
    Y[K] = 2.0 * std::exp(-0.7 * X[K]) + 0.01 * K;
  }
  B[2] = 0.0;
  ENGINE.NLFIT(EXPMODEL, EXPMODELD, X, Y, 2, 7, 0, 1e-8, B, 1, 2, V);
  ASSERT_EQ(MATHERR(), NLNULLPAR);

  TVECTOR BA, BB, G;
  TMATRIX H;
  DIMVECTOR(BA, 2);
  DIMVECTOR(BB, 2);
  DIMVECTOR(G, 2);
  DIMMATRIX(H, 2, 2);
  BA[1] = 1.5;
  BA[2] = -0.5;
  BB[1] = 2.5;
  BB[2] = -0.9;
  struct {
    const TVECTOR* AT;  // gradient point; the latest evaluation is at BA
    int32_t MODELCALLS;
  } const CASES[] = {{&BA, 0}, {&BB, 6}};
  for (const auto& C : CASES) {
    const TVECTOR& P = *C.AT;
    ENGINE.OLS_OBJFUNC(BA);
    MODELCALLS = 0;
    DERIVLOG = TDERIVLOG();
    const int64_t OBJ0 = ENGINE.OBJCOUNT;
    ENGINE.OLS_HESSGRAD(P, G, H);
    EXPECT_EQ(MODELCALLS, C.MODELCALLS);
    EXPECT_EQ(ENGINE.OBJCOUNT - OBJ0, C.MODELCALLS > 0 ? 1 : 0);

    double GREF[3] = {0, 0, 0};
    double HREF[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (int32_t K = 2; K <= 7; ++K) {
      const double YP = P[1] * std::exp(P[2] * X[K]);
      const double RP = Y[K] - YP;
      const double DK[3] = {0.0, std::exp(P[2] * X[K]), P[1] * X[K] * std::exp(P[2] * X[K])};
      for (int32_t I = 1; I <= 2; ++I) {
        GREF[I] -= DK[I] * RP;
        for (int32_t J = 1; J <= 2; ++J) HREF[I][J] += DK[I] * DK[J];
      }
    }
    ASSERT_EQ(DERIVLOG.Y.size(), 6u);
    for (int32_t K = 2; K <= 7; ++K) {
      EXPECT_EQ(DERIVLOG.Y[static_cast<size_t>(K - 2)], ENGINE.GYCALC[K]);
      EXPECT_DOUBLE_EQ(DERIVLOG.Y[static_cast<size_t>(K - 2)], P[1] * std::exp(P[2] * X[K]));
      EXPECT_EQ(DERIVLOG.B2[static_cast<size_t>(K - 2)], P[2]);
    }
    for (int32_t I = 1; I <= 2; ++I) {
      EXPECT_NEAR(G[I], GREF[I], 1e-13);
      for (int32_t J = 1; J <= 2; ++J) EXPECT_NEAR(H[I][J], HREF[I][J], 1e-13);
    }
    EXPECT_EQ(H[1][2], H[2][1]);
  }
}

// In a whole fit every model value handed to the derivatives is the model
// value at the parameters the derivatives are taken at, also where a line
// search ended on a point it evaluated before its last trial.
double GRADMISMATCH = 0;
int32_t GRADCALLS = 0;
void CHECKEDEXPD(double X, double Y, const TVECTOR& B, TVECTOR& DV) {
  ++GRADCALLS;
  const double AT = B[1] * std::exp(B[2] * X) + B[3];
  GRADMISMATCH = std::max(GRADMISMATCH, std::fabs(Y - AT) / std::fabs(AT));
  DV[1] = std::exp(B[2] * X);
  DV[2] = B[1] * X * std::exp(B[2] * X);
  DV[3] = 1.0;
}
double EXPOFFSET(double X, const TVECTOR& B) { return B[1] * std::exp(B[2] * X) + B[3]; }

TEST_F(NlfitDriver, GradientOfAWholeFitBelongsToItsPoint) {
  TVECTOR X, Y;
  constexpr int32_t N = 60;
  DIMVECTOR(X, N);
  DIMVECTOR(Y, N);
  for (int32_t K = 1; K <= N; ++K) {
    X[K] = 0.1 * K;
    Y[K] = 3.0 * std::exp(-0.8 * X[K]) + 0.5 + 0.02 * std::sin(7.0 * K);
  }
  B[1] = 1.0;
  B[2] = -2.5;
  B[3] = 2.0;
  GRADMISMATCH = 0;
  GRADCALLS = 0;
  ENGINE.NLFIT(EXPOFFSET, CHECKEDEXPD, X, Y, 1, N, 1000, 1e-10, B, 1, 3, V);
  EXPECT_EQ(MATHERR(), OPTOK);
  EXPECT_GT(GRADCALLS, 3 * N);
  EXPECT_EQ(GRADMISMATCH, 0.0);
}

// Derivative elements a routine does not write keep their last values.
TEST_F(NlfitDriver, HessGradKeepsUnwrittenDerivatives) {
  TVECTOR X, Y;
  DIMVECTOR(X, 5);
  DIMVECTOR(Y, 5);
  for (int32_t K = 1; K <= 5; ++K) {
    X[K] = K;
    Y[K] = 1.0;
  }
  B[1] = 0.0;
  ENGINE.NLFIT(LINE, PARTIALD, X, Y, 1, 5, 0, 1e-8, B, 1, 2, V);
  ASSERT_EQ(MATHERR(), NLNULLPAR);
  B[1] = 1.0;
  B[2] = 1.0;
  ENGINE.OLS_OBJFUNC(B);
  TVECTOR G;
  TMATRIX H;
  DIMVECTOR(G, 2);
  DIMMATRIX(H, 2, 2);
  ENGINE.OLS_HESSGRAD(B, G, H);
  double SR = 0.0;
  double SXX = 0.0;
  for (int32_t K = 1; K <= 5; ++K) {
    SR += ENGINE.GR[K];
    SXX += X[K] * X[K];
  }
  EXPECT_EQ(H[2][2], 5 * 9.0);
  EXPECT_EQ(H[1][1], SXX);
  EXPECT_EQ(H[1][2], 3.0 * 15.0);
  EXPECT_DOUBLE_EQ(G[2], -3.0 * SR);
}

// An exponential rise b1 (1 - exp(-b2 x)) with a term that adds nothing but
// makes the model NaN for b1 < -7000, on 14 points from x = 77.6 to 790.3
// (y from 10 to 90 with a 2 % ripple), started at (500, 1e-4). The first step
// jumps to b1 < 0, b2 < 0, where the fit crawls towards the NaN region over
// hundreds of accepted steps: the damping shrank to exactly 0, the line
// search then ended on NaN points, every attempt was rejected and, ten times
// 0 being 0, NLFIT never returned. Now it returns with one of the engine's
// states, every line search ends on a number, and the damping stays above 0.
double RISE(double X, const TVECTOR& B) {
  return B[1] * (1.0 - std::exp(-B[2] * X)) + 0.0 * std::sqrt(B[1] + 7000.0);
}

void RISED(double X, double, const TVECTOR& B, TVECTOR& DV) {
  DV[1] = 1.0 - std::exp(-B[2] * X);
  DV[2] = B[1] * X * std::exp(-B[2] * X);
}

TEST_F(NlfitDriver, CrawlIntoANaNRegionReturns) {
  constexpr int32_t N = 14;
  TVECTOR X, Y;
  DIMVECTOR(X, N);
  DIMVECTOR(Y, N);
  for (int32_t K = 1; K <= N; ++K) {
    X[K] = 77.6 + (790.3 - 77.6) * (K - 1) / (N - 1);
    Y[K] = 250.0 * (1.0 - std::exp(-5.5e-4 * X[K])) * (1.0 + 0.02 * (K % 3 - 1));
  }
  DIMVECTOR(B, 2);
  B[1] = 500.0;
  B[2] = 1e-4;
  constexpr int32_t MAXITER = 1000;
  linedata::TATTEMPTRECORDER REC(ENGINE);
  ENGINE.NLFIT(RISE, RISED, X, Y, 1, N, MAXITER, 1e-8, B, 1, 2, V);
  const int32_t ERR = MATHERR();
  // The crawl ends in the NaN region: the result is the last point whose
  // objective is a number, and it is not reported as a minimum.
  EXPECT_TRUE(ERR == OPTSING || ERR == OPTNONCONV || ERR == OPTBIGLAMBDA) << ERR;
  for (int32_t I = 1; I <= 2; ++I) EXPECT_TRUE(std::isfinite(B[I])) << I;
  EXPECT_FALSE(std::isnan(RISE(X[1], B))) << "b1 = " << B[1];
  const std::vector<linedata::TATTEMPT>& A = REC.ATTEMPTS();
  ASSERT_FALSE(A.empty());
  EXPECT_LE(A.back().ITER, MAXITER);
  bool ATFLOOR = false;  // the damping went down to its floor
  for (const linedata::TATTEMPT& T : A) {
    ASSERT_FALSE(std::isnan(T.F1)) << "iteration " << T.ITER;
    ASSERT_GT(T.LAMBDA, 0.0) << "iteration " << T.ITER;
    ATFLOOR = ATFLOOR || T.LAMBDA == nlfit::LAMBDAMIN;
  }
  EXPECT_TRUE(ATFLOOR) << "the case must take the damping down to its floor";
}

}  // namespace
