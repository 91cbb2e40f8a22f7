// Containers, dimensioning rules and the error state.
#include <gtest/gtest.h>

#include <cmath>

#include "nlfit/utypes.h"

using namespace nlfit;

namespace {

TEST(NlfitUtypes, DimVectorFreshIsZero) {
  TVECTOR V;
  EXPECT_TRUE(V.empty());
  DIMVECTOR(V, 0);
  ASSERT_EQ(V.size(), 1);
  EXPECT_EQ(V[0], 0.0);
  DIMVECTOR(V, 20000);
  ASSERT_EQ(V.size(), 20001);
  for (int32_t I = 0; I <= 20000; ++I) ASSERT_EQ(V[I], 0.0);
}

// UB1 is tried on both vector types and as a matrix's first bound, UB2 as a matrix's second bound,
// so a matrix is refused for one bad bound even when the other is valid.
struct TBADBOUND {
  int32_t UB1;
  int32_t UB2;
};

class NlfitUtypesRefused : public ::testing::TestWithParam<TBADBOUND> {};

TEST_P(NlfitUtypesRefused, EmptiesAndLeavesErrorState) {
  const TBADBOUND C = GetParam();
  // A non-zero code is planted first, so the check at the end shows that a refusal neither reports
  // a code of its own nor resets the earlier one.
  SETERRCODE(-5);

  TVECTOR V;
  // The vector holds elements before the refused call, so finding it empty afterwards proves that
  // the old contents were dropped.
  DIMVECTOR(V, 3);
  V[1] = 7.0;
  DIMVECTOR(V, C.UB1);
  EXPECT_TRUE(V.empty());

  TINTVECTOR IV;
  DIMINTVECTOR(IV, 3);
  DIMINTVECTOR(IV, C.UB1);
  EXPECT_TRUE(IV.empty());

  TMATRIX A;
  DIMMATRIX(A, 2, 2);
  DIMMATRIX(A, C.UB1, 1);
  EXPECT_TRUE(A.empty());
  DIMMATRIX(A, 2, 2);
  DIMMATRIX(A, 1, C.UB2);
  EXPECT_TRUE(A.empty());

  EXPECT_EQ(MATHERR(), -5);
}

// Both edges of the valid range 0..32767 are covered: -1 is one below it and 32768 one above.
INSTANTIATE_TEST_SUITE_P(Bounds, NlfitUtypesRefused,
                         ::testing::Values(TBADBOUND{-1, -1}, TBADBOUND{32768, 32768},
                                           TBADBOUND{-32768, 40000}));

TEST(NlfitUtypes, LargestBoundAccepted) {
  TVECTOR V;
  // Bounds are inclusive and count from 0, so a bound of N gives N + 1 elements: here 32767 gives
  // 32768.
  DIMVECTOR(V, MAXSIZE);
  EXPECT_EQ(V.size(), 32768);
  TINTVECTOR IV;
  DIMINTVECTOR(IV, MAXSIZE);
  EXPECT_EQ(IV.size(), 32768);
}

TEST(NlfitUtypes, DimMatrixShape) {
  TMATRIX A;
  DIMMATRIX(A, 5, 6);
  ASSERT_EQ(A.rows(), 6);
  for (int32_t I = 0; I <= 5; ++I) {
    ASSERT_EQ(A[I].size(), 7);
    for (int32_t J = 0; J <= 6; ++J) EXPECT_EQ(A[I][J], 0.0);
  }
  // Rows are separate arrays.
  A[1][2] = 3.0;
  EXPECT_EQ(A[2][2], 0.0);
  EXPECT_FALSE(A[1].shares(A[2]));
}

TEST(NlfitUtypes, RedimensionKeepsValues) {
  TVECTOR V;
  DIMVECTOR(V, 3);
  for (int32_t I = 0; I <= 3; ++I) V[I] = I + 1.0;

  DIMVECTOR(V, 3);
  for (int32_t I = 0; I <= 3; ++I) EXPECT_EQ(V[I], I + 1.0);

  DIMVECTOR(V, 6);
  for (int32_t I = 0; I <= 3; ++I) EXPECT_EQ(V[I], I + 1.0);
  for (int32_t I = 4; I <= 6; ++I) EXPECT_EQ(V[I], 0.0);

  DIMVECTOR(V, 1);
  ASSERT_EQ(V.size(), 2);
  EXPECT_EQ(V[0], 1.0);
  EXPECT_EQ(V[1], 2.0);
  // Growing again after shrinking: the dropped elements are new, hence 0.
  DIMVECTOR(V, 2);
  EXPECT_EQ(V[2], 0.0);

  TINTVECTOR IV;
  DIMINTVECTOR(IV, 1);
  IV[1] = -4;
  DIMINTVECTOR(IV, 4);
  EXPECT_EQ(IV[1], -4);
  EXPECT_EQ(IV[4], 0);

  TMATRIX A;
  DIMMATRIX(A, 1, 1);
  A[1][1] = 9.0;
  // Both bounds grow at once: rows 0 and 1 are lengthened from 2 to 4 elements, and row 2 is new.
  DIMMATRIX(A, 2, 3);
  EXPECT_EQ(A[1][1], 9.0);
  EXPECT_EQ(A[1][3], 0.0);
  EXPECT_EQ(A[2][3], 0.0);
  ASSERT_EQ(A[0].size(), 4);
}

TEST(NlfitUtypes, CopiesShareElements) {
  TVECTOR V;
  DIMVECTOR(V, 2);
  TVECTOR W = V;
  W[1] = 5.0;
  EXPECT_EQ(V[1], 5.0);
  EXPECT_TRUE(W.shares(V));

  // Dimensioning acts on the shared elements.
  DIMVECTOR(W, 4);
  // V grows although W was the handle dimensioned: the new bound 4 gives 5 elements through either
  // one.
  EXPECT_EQ(V.size(), 5);

  TMATRIX A;
  DIMMATRIX(A, 2, 2);
  TMATRIX B = A;
  B[2][1] = -1.5;
  EXPECT_EQ(A[2][1], -1.5);

  // The elements live as long as a handle refers to them.
  TVECTOR KEPT;
  {
    TVECTOR LOCAL;
    DIMVECTOR(LOCAL, 1);
    LOCAL[1] = 42.0;
    KEPT = LOCAL;
  }
  EXPECT_EQ(KEPT[1], 42.0);
}

TEST(NlfitUtypes, ErrorStateKeepsLastValue) {
  SETERRCODE(NLNULLPAR);
  EXPECT_EQ(MATHERR(), -7);
  TVECTOR V;
  // A successful dimensioning does not clear the code either; it stays until the next SETERRCODE.
  DIMVECTOR(V, 3);
  EXPECT_EQ(MATHERR(), -7);
  SETERRCODE(OPTOK);
  EXPECT_EQ(MATHERR(), 0);
}

TEST(NlfitUtypes, NamedCodesAndConstants) {
  EXPECT_EQ(MATOK, OPTOK);
  EXPECT_EQ(MATSING, OPTSING);
  EXPECT_EQ(OPTNONCONV, -1);
  EXPECT_EQ(MATSING, -2);
  EXPECT_EQ(MATERRDIM, -3);
  EXPECT_EQ(OPTBIGLAMBDA, -5);
  EXPECT_EQ(NLMAXPAR, -6);
  EXPECT_EQ(NLNULLPAR, -7);
  EXPECT_EQ(MACHEP, std::ldexp(1.0, -52));
  // Irrational constants are rounded, so these golden-ratio identities are compared within 4 units
  // in the last place; MACHEP is a power of two and can be compared exactly.
  EXPECT_DOUBLE_EQ(GOLD * GOLD, GOLD + 1.0);
  EXPECT_DOUBLE_EQ(CGOLD, 2.0 - GOLD);
}

TEST(NlfitUtypes, Fswap) {
  double X = 1.5;
  double Y = -2.0;
  FSWAP(X, Y);
  EXPECT_EQ(X, -2.0);
  EXPECT_EQ(Y, 1.5);
}

}  // namespace
