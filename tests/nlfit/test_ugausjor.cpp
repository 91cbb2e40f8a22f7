// Gauss-Jordan elimination: known answers (pivot and tie rules, determinant
// signs, state after a singular pivot) and properties on random systems.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "nlfit/ugausjor.h"

using namespace nlfit;

namespace {

constexpr double SENTINEL = 99.0;

// Matrix with the system in rows 1..N and columns 1..N+NRHS; row 0, row N+1,
// column 0 and column N+NRHS+1 hold a sentinel that must survive.
TMATRIX MAKESYSTEM(int32_t N, int32_t NRHS, const std::vector<double>& ROWMAJOR) {
  TMATRIX A;
  DIMMATRIX(A, N + 1, N + NRHS + 1);
  for (int32_t I = 0; I <= N + 1; ++I) {
    for (int32_t J = 0; J <= N + NRHS + 1; ++J) A[I][J] = SENTINEL;
  }
  for (int32_t I = 1; I <= N; ++I) {
    for (int32_t J = 1; J <= N + NRHS; ++J) {
      const size_t at =
          static_cast<size_t>(I - 1) * static_cast<size_t>(N + NRHS) + static_cast<size_t>(J - 1);
      A[I][J] = ROWMAJOR[at];
    }
  }
  return A;
}

void EXPECTSENTINELS(const TMATRIX& A, int32_t N, int32_t NRHS) {
  const int32_t LASTCOL = N + NRHS + 1;
  for (int32_t J = 0; J <= LASTCOL; ++J) {
    EXPECT_EQ(A[0][J], SENTINEL);
    EXPECT_EQ(A[N + 1][J], SENTINEL);
  }
  for (int32_t I = 0; I <= N + 1; ++I) {
    EXPECT_EQ(A[I][0], SENTINEL);
    EXPECT_EQ(A[I][LASTCOL], SENTINEL);
  }
}

struct TGJCASE {
  const char* NAME;
  int32_t N;
  int32_t NRHS;
  std::vector<double> M;         // rows of [coefficients | right-hand sides]
  int32_t CODE;                  // error state expected
  double DET;                    // determinant expected
  std::vector<double> EXPECTED;  // the system block afterwards
};

class NlfitGaussJordanCase : public ::testing::TestWithParam<TGJCASE> {};

TEST_P(NlfitGaussJordanCase, KnownAnswer) {
  const TGJCASE& C = GetParam();
  TMATRIX A = MAKESYSTEM(C.N, C.NRHS, C.M);
  double DET = 0.0;
  SETERRCODE(-99);
  nlfit::GAUSSJORDAN(A, 1, C.N, C.N + C.NRHS, DET);
  EXPECT_EQ(MATHERR(), C.CODE);
  EXPECT_NEAR(DET, C.DET, 1e-14 * std::fabs(C.DET));
  for (int32_t I = 1; I <= C.N; ++I) {
    for (int32_t J = 1; J <= C.N + C.NRHS; ++J) {
      EXPECT_NEAR(A[I][J], C.EXPECTED[static_cast<size_t>((I - 1) * (C.N + C.NRHS) + (J - 1))], 1e-15)
          << "row " << I << " column " << J;
    }
  }
  EXPECTSENTINELS(A, C.N, C.NRHS);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NlfitGaussJordanCase,
    ::testing::Values(TGJCASE{"OneByOne", 1, 1, {4, 2}, MATOK, 4, {0.25, 0.5}},
                      // Pivot 1 found in column 2 of row 1: one column exchange.
                      TGJCASE{"Swap", 2, 0, {0, 1, 1, 0}, MATOK, -1, {0, 1, 1, 0}},
                      // Only a row exchange at the first step.
                      TGJCASE{"RowExchange", 2, 1, {1, 0, 1, 3, 1, 2}, MATOK, 1, {1, 0, 1, -3, 1, -1}},
                      // The -2 does not displace the 2: no exchange at all.
                      TGJCASE{"DiagonalKept", 2, 0, {2, 0, 0, -2}, MATOK, -4, {0.5, 0, 0, -0.5}},
                      // Pivot 4 (row and column exchanged, signs cancel), then pivot 0.
                      TGJCASE{
                          "Singular", 2, 1, {1, 2, 1, 2, 4, 1}, MATSING, 0, {0.25, 0.5, 0.25, -0.5, 0, 0.5}},
                      // Absolute test: a perfectly conditioned but tiny matrix is singular,
                      // and nothing was changed before the first pivot was rejected.
                      TGJCASE{"Tiny", 2, 0, {1e-16, 0, 0, 1e-16}, MATSING, 1e-16, {1e-16, 0, 0, 1e-16}},
                      // Tie between (1,2) and (2,1): the first in row order wins, so
                      // columns are exchanged and the right-hand side keeps its order.
                      TGJCASE{"TieFirstInRowOrder",
                              3,
                              1,
                              {0, 5, 0, 1, 5, 0, 0, 2, 0, 0, 0, 3},
                              MATSING,
                              0,
                              {0.2, 0, 0, 0.2, 0, 0.2, 0, 0.4, 0, 0, 0, 3}},
                      // Tie between the diagonal 5 and -5: both stay where they are.
                      TGJCASE{"TieDiagonalWins",
                              3,
                              1,
                              {5, 0, 0, 1, 0, -5, 0, 2, 0, 0, 0, 3},
                              MATSING,
                              0,
                              {0.2, 0, 0, 0.2, 0, -0.2, 0, -0.4, 0, 0, 0, 3}}),
    [](const ::testing::TestParamInfo<TGJCASE>& INFO) { return std::string(INFO.param.NAME); });

TEST(NlfitGaussJordan, MoreRowsThanColumnsIsRefused) {
  TMATRIX A = MAKESYSTEM(2, 0, {1, 2, 3, 4});
  double DET = 123.0;
  nlfit::GAUSSJORDAN(A, 1, 2, 1, DET);
  EXPECT_EQ(MATHERR(), MATERRDIM);
  EXPECT_EQ(DET, 123.0);
  EXPECT_EQ(A[1][1], 1.0);
  EXPECT_EQ(A[1][2], 2.0);
  EXPECT_EQ(A[2][1], 3.0);
  EXPECT_EQ(A[2][2], 4.0);
}

TEST(NlfitGaussJordan, NanOnDiagonalStaysPivot) {
  TMATRIX A = MAKESYSTEM(2, 0, {std::nan(""), 1, 1, 1});
  double DET = 0.0;
  nlfit::GAUSSJORDAN(A, 1, 2, 2, DET);
  EXPECT_EQ(MATHERR(), MATOK);
  EXPECT_TRUE(std::isnan(DET));
  EXPECT_TRUE(std::isnan(A[1][1]));
}

// Determinant by cofactor expansion, independent of the elimination.
double LAPLACEDET(const std::vector<std::vector<double>>& M) {
  const size_t N = M.size();
  if (N == 1) return M[0][0];
  double D = 0.0;
  for (size_t C = 0; C < N; ++C) {
    std::vector<std::vector<double>> MINOR;
    for (size_t I = 1; I < N; ++I) {
      std::vector<double> ROW;
      for (size_t J = 0; J < N; ++J) {
        if (J != C) ROW.push_back(M[I][J]);
      }
      MINOR.push_back(ROW);
    }
    D += ((C % 2 == 0) ? 1.0 : -1.0) * M[0][C] * LAPLACEDET(MINOR);
  }
  return D;
}

// Random systems of 1 to 5 unknowns with two right-hand sides, some with a
// zero diagonal so that row and column exchanges are needed, placed at a
// lower bound other than 1: inverse, solutions and determinant must agree
// with the original system.
TEST(NlfitGaussJordan, RandomSystemsInvertAndSolve) {
  std::mt19937 GEN(12345);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  for (int32_t TRIAL = 0; TRIAL < 200; ++TRIAL) {
    const int32_t N = 1 + TRIAL % 5;
    const int32_t LB = TRIAL % 3;
    const int32_t UB1 = LB + N - 1;
    const int32_t UB2 = UB1 + 2;
    std::vector<std::vector<double>> M(static_cast<size_t>(N), std::vector<double>(N + 2));
    for (auto& ROW : M) {
      for (double& E : ROW) E = U(GEN);
    }
    if (TRIAL % 2 == 1) {
      for (int32_t I = 0; I < N; ++I) M[I][I] = 0.0;
    }
    std::vector<std::vector<double>> SQUARE(static_cast<size_t>(N));
    for (int32_t I = 0; I < N; ++I) SQUARE[I].assign(M[I].begin(), M[I].begin() + N);
    const double DETREF = LAPLACEDET(SQUARE);
    if (std::fabs(DETREF) < 1e-3) continue;  // keep the checks well conditioned

    TMATRIX A;
    DIMMATRIX(A, UB1, UB2);
    for (int32_t I = 0; I < N; ++I) {
      for (int32_t J = 0; J < N + 2; ++J) A[LB + I][LB + J] = M[I][J];
    }
    double DET = 0.0;
    nlfit::GAUSSJORDAN(A, LB, UB1, UB2, DET);
    ASSERT_EQ(MATHERR(), MATOK);
    EXPECT_NEAR(DET, DETREF, 1e-10 * (1.0 + std::fabs(DETREF))) << "trial " << TRIAL;

    for (int32_t I = 0; I < N; ++I) {
      for (int32_t J = 0; J < N; ++J) {
        double S = 0.0;
        for (int32_t K = 0; K < N; ++K) S += M[I][K] * A[LB + K][LB + J];
        EXPECT_NEAR(S, I == J ? 1.0 : 0.0, 1e-9) << "trial " << TRIAL;
      }
      for (int32_t R = 0; R < 2; ++R) {
        double S = 0.0;
        for (int32_t K = 0; K < N; ++K) S += M[I][K] * A[LB + K][UB1 + 1 + R];
        EXPECT_NEAR(S, M[I][N + R], 1e-9) << "trial " << TRIAL;
      }
    }
  }
}

}  // namespace
