// Line search: the worked quadratic examples with their evaluation counts,
// the pass limit, the first step, the backward search, the zero direction, and
// objectives that are not a number on part of the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "nlfit/ulinmin.h"

using namespace nlfit;

namespace {

// Records every trial point the objective receives.
struct TTRACE {
  double CENTER = 3.0;
  std::vector<std::vector<double>> POINTS;
  std::vector<double> VALUES;
};
TTRACE TRACE;

double QUADRATIC(const TVECTOR& P) {
  std::vector<double> COPY(static_cast<size_t>(P.size()));
  for (int32_t I = 0; I < P.size(); ++I) COPY[static_cast<size_t>(I)] = P[I];
  TRACE.POINTS.push_back(COPY);
  const double F = (P[1] - TRACE.CENTER) * (P[1] - TRACE.CENTER);
  TRACE.VALUES.push_back(F);
  return F;
}

// (p2 - 1)^2 + (p3 + 2)^2, two parameters in 2..3.
double BOWL(const TVECTOR& P) {
  std::vector<double> COPY(static_cast<size_t>(P.size()));
  for (int32_t I = 0; I < P.size(); ++I) COPY[static_cast<size_t>(I)] = P[I];
  TRACE.POINTS.push_back(COPY);
  const double F = (P[2] - 1.0) * (P[2] - 1.0) + (P[3] + 2.0) * (P[3] + 2.0);
  TRACE.VALUES.push_back(F);
  return F;
}

struct TLINECASE {
  const char* NAME;
  double CENTER;
  double TOL;
  int32_t MAXITER;
  double R;      // multiple of the direction expected on return
  double RTOL;   // accuracy of that expectation
  size_t EVALS;  // objective evaluations expected
  int32_t CODE;  // error state expected
};

class NlfitLineSearchCase : public ::testing::TestWithParam<TLINECASE> {};

// One parameter starting at 0, direction 1, first step factor 0.1: the
// bracket expands five times past the minimum, then golden-section passes
// (3 + 5 + 1 + passes evaluations in all).
TEST_P(NlfitLineSearchCase, Quadratic) {
  const TLINECASE& C = GetParam();
  TRACE = TTRACE();
  TRACE.CENTER = C.CENTER;
  TVECTOR X, D;
  DIMVECTOR(X, 1);
  DIMVECTOR(D, 1);
  X[0] = 7.0;  // below the range: neither read nor written
  D[1] = 1.0;
  double R = 0.1;
  double F_MIN = -1.0;
  SETERRCODE(-99);
  nlfit::LINMIN(QUADRATIC, X, D, 1, 1, R, C.MAXITER, C.TOL, F_MIN);

  EXPECT_EQ(MATHERR(), C.CODE);
  EXPECT_NEAR(R, C.R, C.RTOL);
  EXPECT_EQ(X[1], 0.0 + R * 1.0);
  EXPECT_EQ(X[0], 7.0);
  EXPECT_EQ(D[1], 1.0);
  ASSERT_EQ(TRACE.VALUES.size(), C.EVALS);
  // First trial at the start itself, second at R*NORM = 0.1.
  EXPECT_EQ(TRACE.POINTS[0][1], 0.0);
  EXPECT_EQ(TRACE.POINTS[1][1], 0.1);
  // The element below the range reaches the objective as X holds it.
  EXPECT_EQ(TRACE.POINTS[0][0], 7.0);
  // The returned point was evaluated during the search, not again after it.
  bool FOUND = false;
  for (size_t K = 0; K < TRACE.POINTS.size(); ++K) {
    if (TRACE.POINTS[K][1] == X[1]) {
      FOUND = true;
      EXPECT_EQ(F_MIN, TRACE.VALUES[K]);
    }
  }
  EXPECT_TRUE(FOUND);
}

INSTANTIATE_TEST_SUITE_P(Cases, NlfitLineSearchCase,
                         ::testing::Values(
                             // 9 passes.
                             TLINECASE{"Forward", 3.0, 0.01, 100, 3.00344, 5e-6, 18, OPTOK},
                             // Uphill first step: the search runs backwards.
                             TLINECASE{"Backward", -3.0, 0.01, 100, -3.00344, 5e-6, 18, OPTOK},
                             // TOL 0 is raised to sqrt(MACHEP): 36 passes.
                             TLINECASE{"SmallestTolerance", 3.0, 0.0, 100, 3.0, 1e-7, 45, OPTOK},
                             // MAXITER + 1 = 4 passes, then the limit is reported; the point is
                             // still moved to the better interior point.
                             TLINECASE{"PassLimit", 3.0, 0.01, 3, 3.0, 0.1, 13, OPTNONCONV}),
                         [](const ::testing::TestParamInfo<TLINECASE>& INFO) {
                           return std::string(INFO.param.NAME);
                         });

struct TZEROCASE {
  double D;
  double R;
};

class NlfitLineSearchZero : public ::testing::TestWithParam<TZEROCASE> {};

// A zero direction, or a zero step factor: every trial point is the start.
TEST_P(NlfitLineSearchZero, StaysAtStart) {
  TRACE = TTRACE();
  TVECTOR X, D;
  DIMVECTOR(X, 1);
  DIMVECTOR(D, 1);
  X[1] = 2.5;
  D[1] = GetParam().D;
  double R = GetParam().R;
  double F_MIN = -1.0;
  SETERRCODE(-99);
  nlfit::LINMIN(QUADRATIC, X, D, 1, 1, R, 100, 0.01, F_MIN);
  EXPECT_EQ(MATHERR(), OPTOK);
  EXPECT_EQ(R, 0.0);
  EXPECT_EQ(X[1], 2.5);
  EXPECT_EQ(F_MIN, 0.25);
  ASSERT_EQ(TRACE.POINTS.size(), 4u);  // start, first step, C, interior point
  for (const auto& P : TRACE.POINTS) EXPECT_EQ(P[1], 2.5);
}

INSTANTIATE_TEST_SUITE_P(Cases, NlfitLineSearchZero,
                         ::testing::Values(TZEROCASE{0.0, 0.1}, TZEROCASE{1.0, 0.0}));

double FLAT(const TVECTOR& P) {
  TRACE.POINTS.push_back({P[0], P[1]});
  TRACE.VALUES.push_back(1.0);
  return 1.0;
}

// A flat objective: the first step is not uphill (no backward search), the
// bracket never narrows relative to its interior points, so MAXITER + 1
// passes run, and the final tie goes to the upper interior point R2, which
// was evaluated one pass before the last evaluation.
TEST(NlfitLineSearch, FlatObjectiveTiesTakeUpperPoint) {
  TRACE = TTRACE();
  TVECTOR X, D;
  DIMVECTOR(X, 1);
  DIMVECTOR(D, 1);
  D[1] = 1.0;
  double R = 0.1;
  double F_MIN = 0.0;
  nlfit::LINMIN(FLAT, X, D, 1, 1, R, 100, 0.01, F_MIN);
  EXPECT_EQ(MATHERR(), OPTNONCONV);
  ASSERT_EQ(TRACE.POINTS.size(), 3u + 1u + 101u);
  EXPECT_EQ(F_MIN, 1.0);
  EXPECT_GT(R, 0.0);
  const double LASTPOINT = TRACE.POINTS.back()[1];
  EXPECT_GT(LASTPOINT, 0.0);
  EXPECT_LT(LASTPOINT, R);
  EXPECT_EQ(TRACE.POINTS[TRACE.POINTS.size() - 2][1], R);
  EXPECT_EQ(X[1], R);
}

// The first step is R times the length of the direction, in multiples of the
// unnormalised direction; a negative R means 1.
TEST(NlfitLineSearch, FirstStepIsRTimesNorm) {
  struct {
    double R;
    double SECONDPOINT;
  } const CASES[] = {{0.1, 0.4}, {-1.0, 4.0}};
  for (const auto& C : CASES) {
    TRACE = TTRACE();
    TRACE.CENTER = 100.0;
    TVECTOR X, D;
    DIMVECTOR(X, 1);
    DIMVECTOR(D, 1);
    D[1] = 2.0;
    double R = C.R;
    double F_MIN = 0.0;
    nlfit::LINMIN(QUADRATIC, X, D, 1, 1, R, 100, 0.01, F_MIN);
    ASSERT_GE(TRACE.POINTS.size(), 2u);
    EXPECT_DOUBLE_EQ(TRACE.POINTS[1][1], C.SECONDPOINT) << "R " << C.R;
  }
}

// Several parameters in 2..3: the work vector the objective receives is a
// copy of X, its elements outside the range as X holds them (a model's fixed
// setting kept there reaches it); the first step has length R*NORM^2 along
// the (unnormalised) direction.
TEST(NlfitLineSearch, TrialPointsOverRange) {
  TRACE = TTRACE();
  TVECTOR X, D;
  DIMVECTOR(X, 5);
  DIMVECTOR(D, 5);
  for (int32_t I = 0; I <= 5; ++I) X[I] = 10.0 + I;
  X[2] = 0.0;
  X[3] = 0.0;
  D[2] = 3.0;
  D[3] = 4.0;
  D[4] = 1e9;  // beyond UB: ignored
  double R = 0.1;
  double F_MIN = 0.0;
  nlfit::LINMIN(BOWL, X, D, 2, 3, R, 100, 0.01, F_MIN);
  ASSERT_GE(TRACE.POINTS.size(), 2u);
  for (const auto& P : TRACE.POINTS) {
    ASSERT_EQ(P.size(), 6u);
    EXPECT_EQ(P[0], 10.0);
    EXPECT_EQ(P[1], 11.0);
    EXPECT_EQ(P[4], 14.0);
    EXPECT_EQ(P[5], 15.0);
  }
  EXPECT_DOUBLE_EQ(TRACE.POINTS[1][2], 0.5 * 3.0);
  EXPECT_DOUBLE_EQ(TRACE.POINTS[1][3], 0.5 * 4.0);
  // The minimum of the bowl along (3,4)t is at t = (3 - 8)/25 = -0.2.
  EXPECT_NEAR(R, -0.2, 0.01);
  EXPECT_EQ(X[2], R * 3.0);
  EXPECT_EQ(X[3], R * 4.0);
  EXPECT_EQ(X[1], 11.0);
  EXPECT_EQ(X[4], 14.0);
}

// (p - CENTER)^2 where p lies in [NANFROM, NANTO], NaN elsewhere.
struct TNANWALL {
  double NANFROM = -1e300, NANTO = 1e300;
};
TNANWALL WALL;

double WALLED(const TVECTOR& P) {
  TRACE.POINTS.push_back({P[0], P[1]});
  const double F =
      P[1] < WALL.NANFROM || P[1] > WALL.NANTO ? std::nan("") : (P[1] - TRACE.CENTER) * (P[1] - TRACE.CENTER);
  TRACE.VALUES.push_back(F);
  return F;
}

struct TNANCASE {
  const char* NAME;
  double CENTER;
  double NANFROM, NANTO;  // the objective is a number only in between
  double R;               // multiple of the direction expected on return
  double RTOL;
};

class NlfitLineSearchNaN : public ::testing::TestWithParam<TNANCASE> {};

// From 0 along direction 1 with first step 0.1: a NaN is worse than any
// number, so the search never ends on a point where the objective is NaN, and
// what the objective saw last is a number (the returned point is evaluated
// again if the last trial was NaN).
TEST_P(NlfitLineSearchNaN, NeverEndsOnANaN) {
  const TNANCASE& C = GetParam();
  TRACE = TTRACE();
  TRACE.CENTER = C.CENTER;
  WALL.NANFROM = C.NANFROM;
  WALL.NANTO = C.NANTO;
  TVECTOR X, D;
  DIMVECTOR(X, 1);
  DIMVECTOR(D, 1);
  D[1] = 1.0;
  double R = 0.1;
  double F_MIN = -1.0;
  nlfit::LINMIN(WALLED, X, D, 1, 1, R, 100, 0.01, F_MIN);
  EXPECT_NEAR(R, C.R, C.RTOL);
  EXPECT_EQ(X[1], R);
  ASSERT_FALSE(std::isnan(F_MIN));
  EXPECT_EQ(F_MIN, (X[1] - C.CENTER) * (X[1] - C.CENTER));
  EXPECT_TRUE(std::any_of(TRACE.VALUES.begin(), TRACE.VALUES.end(), [](double F) { return std::isnan(F); }))
      << "the case must meet a NaN";
  EXPECT_FALSE(std::isnan(TRACE.VALUES.back()));
  if (std::isnan(TRACE.VALUES[TRACE.VALUES.size() - 2])) {
    EXPECT_EQ(TRACE.POINTS.back()[1], X[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NlfitLineSearchNaN,
                         ::testing::Values(
                             // The first step lands in the NaN region: the search turns backwards
                             // exactly as for an uphill first step.
                             TNANCASE{"FirstStepNaNTurnsBack", -3.0, -1e300, 0.05, -3.00344, 5e-6},
                             // The bracket runs into the region on its way to the minimum at 3 and
                             // ends just before it, at the best point that is a number.
                             TNANCASE{"WallBeforeTheMinimum", 3.0, -1e300, 2.0, 2.0, 0.05},
                             // The minimum lies inside the region the bracket skipped over.
                             TNANCASE{"NaNBandBeyondTheMinimum", 1.0, -1e300, 1.2, 1.0, 0.05},
                             // Only a narrow band around the start is a number, in both
                             // directions: the search narrows onto it.
                             TNANCASE{"OnlyANarrowBandIsANumber", 5.0, -1e-9, 1e-9, 0.0, 1e-9}),
                         [](const ::testing::TestParamInfo<TNANCASE>& INFO) {
                           return std::string(INFO.param.NAME);
                         });

}  // namespace
