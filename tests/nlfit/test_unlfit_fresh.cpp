// The first fit of a new engine, started outside the bounds: the objective
// is the cap at the start, so the first gradient comes from the residuals
// the engine's buffers were created with (all 0.0). Every step is zero and
// the parameters come back unchanged.
#include <gtest/gtest.h>

#include "line_data.h"
#include "nlfit/unlfit.h"

using namespace nlfit;
using namespace linedata;

namespace {

TEST(NlfitFreshEngine, StartOutsideBoundsKeepsParameters) {
  nlfit::TENGINE ENGINE;
  ASSERT_TRUE(ENGINE.GR.empty());  // no fit has run on this engine

  ENGINE.SETPARAMBOUNDS(1, 5.0, 10.0);
  TVECTOR B;
  TMATRIX V;
  DIMVECTOR(B, 5);
  DIMMATRIX(V, 5, 5);
  B[1] = 2.0;  // below its lower bound
  B[2] = 0.5;
  TATTEMPTRECORDER REC(ENGINE);
  ENGINE.NLFIT(LINE, LINED, XS(), YS(0.1), 1, NPTS, 1000, 1e-8, B, 1, 2, V);

  EXPECT_EQ(MATHERR(), OPTOK);
  EXPECT_EQ(B[1], 2.0);
  EXPECT_EQ(B[2], 0.5);
  // One accepted attempt (1e30 against 1e30), then the final step.
  ASSERT_EQ(REC.ATTEMPTS().size(), 1u);
  EXPECT_TRUE(REC.ATTEMPTS()[0].OK);
  EXPECT_EQ(REC.ATTEMPTS()[0].F1, 1e30);
  EXPECT_EQ(ENGINE.HESSCOUNT, 2);
  EXPECT_EQ(ENGINE.OBJCOUNT, 6);  // start, four trials of the zero step, final
  for (int32_t K = 0; K <= NPTS; ++K) {
    EXPECT_EQ(ENGINE.GR[K], 0.0);
    EXPECT_EQ(ENGINE.GYCALC[K], 0.0);
  }
  // J'J does not depend on the residuals: the undamped inverse as usual.
  EXPECT_NEAR(V[1][1], HINV11, 1e-15);
  EXPECT_NEAR(V[1][2], HINV12, 1e-15);
  EXPECT_NEAR(V[2][2], HINV22, 1e-15);
}

}  // namespace
