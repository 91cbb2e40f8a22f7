// The fit core: the same fit as the window's FITP on the examples, the same
// bits when two fits run on two threads at once, its summary, and fits of
// samples in any order of X.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "example_params.h"
#include "files/measfile.h"
#include "fit/fitcore.h"
#include "fit/fitresult.h"
#include "fit/fitunit.h"
#include "nlfit/unlfit.h"
#include "state/measurement.h"

using fit::TMODEL;

namespace {

constexpr double PI = 3.14159265358979323846;

// Same bit pattern (tells 0.0 from -0.0, and NaNs by payload).
bool sameBits(double A, double B) {
  uint64_t UA = 0, UB = 0;
  std::memcpy(&UA, &A, sizeof A);
  std::memcpy(&UB, &B, sizeof B);
  return UA == UB;
}

QString examplePath(const char* file) {
  return QStringLiteral(VELMA_EXAMPLES_DIR "/") + QString::fromLatin1(file);
}

// A generated profile of N samples over −30..30 mm with a little noise.
fit::fitcore::TINPUT generated(TMODEL model, int32_t N, uint64_t seed) {
  fit::fitcore::TINPUT in;
  in.model = model;
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> noise(0.0, 0.2);
  const double I0 = 45, k1 = 0.55, x0 = 1.3, A = 2.0, k2 = 2.1;
  for (int32_t i = 0; i < N; ++i) {
    const double x = -30.0 + 60.0 * i / (N - 1);
    const double u = k1 * (x - x0);
    double y = u == 0 ? 1.0 : std::sin(u) * std::sin(u) / (u * u);
    if (model == TMODEL::DOUBLE) y *= std::cos(k2 * (x - x0)) * std::cos(k2 * (x - x0));
    in.X.push_back(x);
    in.Y.push_back(I0 * y + A + noise(rng));
  }
  // Start values a little off, as picks give them.
  in.B[1] = 0.9 * I0;
  in.B[2] = 1.07 * k1;
  in.B[3] = x0 + 0.15;
  in.B[4] = 1.5 * A;
  in.B[5] = 0.97 * k2;
  return in;
}

void expectSameFit(const fit::fitcore::TOUTPUT& a, const fit::fitcore::TOUTPUT& b) {
  for (int k = 1; k <= 5; ++k) {
    EXPECT_TRUE(sameBits(a.B[k], b.B[k])) << k << ": " << a.B[k] << " vs " << b.B[k];
    for (int j = 1; j <= 5; ++j) EXPECT_TRUE(sameBits(a.V[k][j], b.V[k][j])) << k << "," << j;
  }
  EXPECT_EQ(a.summary.STATE, b.summary.STATE);
  EXPECT_EQ(a.summary.ITERATIONS, b.summary.ITERATIONS);
  EXPECT_EQ(a.summary.OBJPASSES, b.summary.OBJPASSES);
  EXPECT_EQ(a.summary.HESSPASSES, b.summary.HESSPASSES);
  EXPECT_TRUE(sameBits(a.summary.SSR, b.summary.SSR));
}

class FitCore : public ::testing::Test, public state::TMeasurement, public fit::fitunit::TFitState {
 protected:
  void SetUp() override {
    RESETSTATE();
    RESETFIT();
  }
  void TearDown() override {}
};

// The window's fit and the core on the same samples and start values: the
// same bits in B and V, the same error state and the same result lines.
TEST_F(FitCore, SameFitAsTheWindowOnTheExamples) {
  for (const examples::TProfile& p :
       {examples::SINGLE_SLIT, examples::DOUBLE_SLIT, examples::SINGLE_SLIT_FALLING}) {
    SCOPED_TRACE(p.file);
    RESETFIT();
    std::vector<state::DATA_T> v;
    ASSERT_TRUE(files::measfile::READFILE(examplePath(p.file), v).opened);
    for (size_t k = 0; k < v.size(); ++k) DATA_LIST[k + 1] = v[k];
    DATANUM = static_cast<int32_t>(v.size());
    const bool two = p.model == examples::TModel::DOUBLE;
    FIT1B = !two;
    FIT2B = two;
    const double L1 = PI / p.k1;
    GETFITINTERVAL(*this, p.x0 - 1.2 * L1, p.x0 + 1.2 * L1);
    double start[6] = {0, p.I0 * 0.93, p.k1 * 1.05, p.x0 - 0.1, 0.0, p.k2 * 0.98};
    start[4] = DATA_LIST[NN0].I;
    FITIMAX = 0.8 * p.I0;  // Fit 1 clips at the picked maximum
    for (int k = 1; k <= 5; ++k) B[k] = start[k];
    FITP(*this, 632.8, 1000);
    ASSERT_EQ(FITERR, nlfit::OPTOK);
    if (!two) {
      EXPECT_GT(FITCLIPPED, 0);
    }

    fit::fitcore::TINPUT in;
    in.model = two ? TMODEL::DOUBLE : TMODEL::SINGLE;
    for (int32_t i = 1; i <= FITN; ++i) {
      in.X.push_back(XXN[i]);
      in.Y.push_back(YY[i]);  // as fitted: clipped for Fit 1
    }
    for (int k = 1; k <= 5; ++k) in.B[k] = start[k];
    in.clipped = FITCLIPPED;
    in.lambdaNm = 632.8;
    in.distMm = 1000;
    const fit::fitcore::TOUTPUT out = fit::fitcore::FIT(in);
    EXPECT_EQ(out.summary.STATE, nlfit::TENDSTATE::CONVERGED);
    for (int k = 1; k <= (two ? 5 : 4); ++k) {
      EXPECT_TRUE(sameBits(out.B[k], B[k])) << k;
      for (int j = 1; j <= (two ? 5 : 4); ++j) EXPECT_TRUE(sameBits(out.V[k][j], V[k][j])) << k << j;
    }
    const fit::fitresult::TRESULT shown = RESULT;
    const QLocale c(QLocale::C);
    EXPECT_EQ(fit::fitresult::RESULTLINES(out.result, c), fit::fitresult::RESULTLINES(shown, c));
    EXPECT_EQ(fit::fitresult::WARNINGS(out.result, c), fit::fitresult::WARNINGS(shown, c));
    EXPECT_EQ(out.result.N, FITN);
    EXPECT_EQ(out.result.CLIPPED, FITCLIPPED);
    // The core's SSR is the engine's objective at the result.
    EXPECT_NEAR(out.summary.SSR, out.result.SSR, 1e-9 * out.result.SSR);
  }
}

// Two fits on two threads at once give exactly the bits each gives alone,
// with the worker pool in use (20000 samples, every core) and without it.
TEST_F(FitCore, TwoThreadsGiveTheBitsOfOneAfterTheOther) {
  const fit::fitcore::TINPUT a = generated(TMODEL::SINGLE, 20000, 11);
  const fit::fitcore::TINPUT b = generated(TMODEL::DOUBLE, 20000, 12);
  const fit::fitcore::TINPUT c = generated(TMODEL::SINGLE, 3000, 13);
  const fit::fitcore::TOUTPUT aloneA = fit::fitcore::FIT(a);
  const fit::fitcore::TOUTPUT aloneB = fit::fitcore::FIT(b);
  const fit::fitcore::TOUTPUT aloneC = fit::fitcore::FIT(c);
  ASSERT_EQ(aloneA.summary.STATE, nlfit::TENDSTATE::CONVERGED);
  ASSERT_EQ(aloneB.summary.STATE, nlfit::TENDSTATE::CONVERGED);
  ASSERT_EQ(aloneC.summary.STATE, nlfit::TENDSTATE::CONVERGED);
  for (int round = 0; round < 3; ++round) {
    fit::fitcore::TOUTPUT outA, outB, outC;
    std::thread t1([&] { outA = fit::fitcore::FIT(a); });
    std::thread t2([&] { outB = fit::fitcore::FIT(b); });
    // The window's engine fits on the test thread meanwhile.
    outC = fit::fitcore::FIT(c);
    t1.join();
    t2.join();
    expectSameFit(outA, aloneA);
    expectSameFit(outB, aloneB);
    expectSameFit(outC, aloneC);
  }
}

// The summary: end state, its sentence, the work done and the SSR.
TEST_F(FitCore, SummaryOfConvergedAndRefusedFits) {
  const fit::fitcore::TOUTPUT ok = fit::fitcore::FIT(generated(TMODEL::SINGLE, 800, 3));
  EXPECT_EQ(ok.summary.STATE, nlfit::TENDSTATE::CONVERGED);
  EXPECT_STREQ(ok.summary.TEXT(), "converged");
  EXPECT_GT(ok.summary.ITERATIONS, 1);
  EXPECT_LT(ok.summary.ITERATIONS, 1000);
  // One gradient build per iteration plus the final step; several objective
  // passes per line search.
  EXPECT_EQ(ok.summary.HESSPASSES, ok.summary.ITERATIONS + 1);
  EXPECT_GT(ok.summary.OBJPASSES, 3 * ok.summary.HESSPASSES);
  EXPECT_NEAR(ok.summary.SSR, 800 * 0.04, 800 * 0.04 * 0.2);  // noise 0.2 mV
  EXPECT_TRUE(ok.result.valid);

  fit::fitcore::TINPUT few = generated(TMODEL::DOUBLE, 5, 4);  // 5 samples, 5 parameters
  const fit::fitcore::TOUTPUT refused = fit::fitcore::FIT(few);
  EXPECT_EQ(refused.summary.STATE, nlfit::TENDSTATE::TOOFEWPOINTS);
  EXPECT_STREQ(refused.summary.TEXT(), "No fit: too few samples in the interval");
  EXPECT_EQ(refused.summary.OBJPASSES, 0);
  EXPECT_TRUE(std::isnan(refused.summary.SSR));
  EXPECT_FALSE(refused.result.valid);
  EXPECT_EQ(QString::fromUtf8(refused.summary.TEXT()), fit::fitunit::FITERRTEXT(nlfit::MATERRDIM));
}

// The core reads and writes no program state: the window's fit state and
// its engine are untouched by it.
TEST_F(FitCore, LeavesTheWindowsFitStateAlone) {
  B[1] = 7;
  FITERR = 42;
  ENGINE.SETPARAMBOUNDS(1, 5, 6);
  const fit::fitcore::TOUTPUT out = fit::fitcore::FIT(generated(TMODEL::SINGLE, 500, 5));
  EXPECT_EQ(out.summary.STATE, nlfit::TENDSTATE::CONVERGED);
  EXPECT_EQ(B[1], 7.0);
  EXPECT_EQ(FITERR, 42);
  EXPECT_EQ(ENGINE.GBMIN[1], 5.0);
  EXPECT_EQ(ENGINE.GBMAX[1], 6.0);
}

// Samples in any order of X fit to the same parameters (the sums then add
// in another order, so equal within a small part of σ, not bit for bit).
TEST_F(FitCore, AnyOrderOfX) {
  const fit::fitcore::TINPUT rising = generated(TMODEL::DOUBLE, 4000, 6);
  fit::fitcore::TINPUT shuffled = rising;
  std::vector<size_t> order(rising.X.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937_64(9));
  for (size_t i = 0; i < order.size(); ++i) {
    shuffled.X[i] = rising.X[order[i]];
    shuffled.Y[i] = rising.Y[order[i]];
  }
  const fit::fitcore::TOUTPUT a = fit::fitcore::FIT(rising);
  const fit::fitcore::TOUTPUT b = fit::fitcore::FIT(shuffled);
  ASSERT_TRUE(a.result.valid);
  ASSERT_TRUE(b.result.valid);
  for (int k = 1; k <= 5; ++k) EXPECT_NEAR(a.B[k], b.B[k], a.result.SIGMA[k] / 100) << k;
}

}  // namespace
