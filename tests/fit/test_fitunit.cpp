// The diffraction models and their derivatives, the fit of an interval on
// synthetic and example profiles, the interval lookup, the Fresnel match and
// the formula text of a result.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "example_params.h"
#include "files/measfile.h"
#include "fit/fitunit.h"
#include "fit/fresneltable.h"
#include "fit_noise.h"
#include "nlfit/unlfit.h"
#include "state/measurement.h"

using namespace fit::fitunit;
using nlfit::TVECTOR;

namespace {

constexpr double PI = 3.14159265358979323846;

// The fixture is itself both the measurement and the fit state, so the tests reach DATA_LIST, NN0,
// B, ENGINE and FITP as their own members. FITP(*this) and GETFITINTERVAL(*this, ...) therefore
// take the samples from the same object that receives the result. GoogleTest builds a new object
// for each test, and SetUp resets both halves before the body runs.
class Fit : public ::testing::Test, public state::TMeasurement, public fit::fitunit::TFitState {
 protected:
  void SetUp() override {
    RESETSTATE();
    RESETFIT();
    // The overlay texts are compared as whole strings with a decimal point, such as "52.3".
    // Setting the C locale keeps the machine's own decimal separator out of them.
    QLocale::setDefault(QLocale::c());
  }
  // The default locale belongs to the whole process, so it would carry over into tests that run
  // later in the same program if it were not put back here.
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

 protected:
  // Builds a parameter vector in the order the models index it: 1 = I0, 2 = k1, 3 = x0, 4 = A, 5 =
  // k2. Each call dimensions a vector of its own, so changing one result leaves the others alone.
  TVECTOR params(double I0, double k1, double x0, double A, double k2) {
    TVECTOR b;
    nlfit::DIMVECTOR(b, 5);
    b[1] = I0;
    b[2] = k1;
    b[3] = x0;
    b[4] = A;
    b[5] = k2;
    return b;
  }

  // Copies number by number, so that B keeps its own storage. The tests compare B with the start
  // vector after a fit, and that comparison would prove nothing if both shared their elements.
  void setB(const TVECTOR& from) {
    for (int i = 0; i <= 5; ++i) B[i] = from[i];
  }

  // sin²u/u² and its derivative without any guard, for u away from 0.
  double S(double u) { return std::sin(u) * std::sin(u) / (u * u); }

  // A profile of the model in `truth` (double slit when doubleSlit) in the
  // sample list: n samples from xFirst in steps of step, Gaussian noise sigma.
  void fillList(const TVECTOR& truth, bool doubleSlit, double xFirst, double step, int n, double sigma,
                unsigned seed = 7) {
    // The seed is fixed, so a test sees the same noise in each run.
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    // REGFUNC picks its model by FIT2B, so the flag is switched to the wanted profile while the
    // samples are made and put back afterwards. A caller may thus set its fit flags before or
    // after calling this.
    const bool saved = FIT2B;
    FIT2B = doubleSlit;
    // The sample list counts from 1, so sample k lies at xFirst + step · (k − 1). With xFirst =
    // −16, step = 0.02 and n = 2001 the last sample is at −16 + 0.02 · 2000 = 24 mm.
    for (int k = 1; k <= n; ++k) {
      DATA_LIST[k] = state::DATA_T{};
      DATA_LIST[k].X = xFirst + step * (k - 1);
      // With sigma 0 no noise is drawn and the sample is exactly the model's value, which the
      // tests with tight tolerances rely on.
      DATA_LIST[k].I = REGFUNC(DATA_LIST[k].X, truth) + (sigma > 0 ? noise(rng) : 0.0);
    }
    FIT2B = saved;
    DATANUM = n;
  }

  // The X of the samples that take part in a fit. The interval is open at NN0 and closed at NN1,
  // which makes NN1 − NN0 samples, the same count FITP hands to the engine.
  std::vector<double> fittedX() {
    std::vector<double> xs;
    for (int32_t i = NN0 + 1; i <= NN1; ++i) xs.push_back(DATA_LIST[i].X);
    return xs;
  }
};

// ---------------------------------------------------------------------------
// Models

TEST_F(Fit, ModelValuesAtTellingPoints) {
  // Stands in for k2 in one single-slit case. If the single-slit model used element 5 in its
  // arithmetic, the NaN would spread to the result and the comparison would fail, whatever the
  // tolerance.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each expected value follows from u = k1 · (X − x0). At X = 4.2 + π/0.62, u is π and the sine
  // vanishes, leaving A = 1.5. At u = π/2 the factor is 4/π², so y = 48 · 0.405 + 1.5 ≈ 20.95. For
  // the double slit, X = 3 + π/2/2.2 gives a fringe phase of π/2, whose cosine is 0, leaving A =
  // 1.2.
  struct Case {
    const char* what;
    bool fit2;
    double I0, k1, x0, A, k2, X;
    double expected;
  } cases[] = {
      {"single, centre: I0 + A", false, 48, 0.62, 4.2, 1.5, 0, 4.2, 49.5},
      {"single, k1 = 0: flat", false, 48, 0.0, 4.2, 1.5, 0, -30.0, 49.5},
      {"single, first zero", false, 48, 0.62, 4.2, 1.5, 0, 4.2 + PI / 0.62, 1.5},
      {"single, u = pi/2", false, 48, 0.62, 4.2, 1.5, 0, 4.2 + PI / 2 / 0.62, 48 * 4 / (PI * PI) + 1.5},
      {"single, negative u", false, 48, 0.62, 4.2, 1.5, 0, 4.2 - 1 / 0.62, 48 * S(1.0) + 1.5},
      {"single never reads element 5", false, 48, 0.62, 4.2, 1.5, nan, 5.0, 48 * S(0.62 * 0.8) + 1.5},
      {"double, centre", true, 62, 0.45, 3.0, 1.2, 2.2, 3.0, 63.2},
      {"double, first dark fringe", true, 62, 0.45, 3.0, 1.2, 2.2, 3.0 + PI / 2 / 2.2, 1.2},
      {"double, u = 0.45, v = 2.2", true, 62, 0.45, 3.0, 1.2, 2.2, 4.0,
       62 * S(0.45) * std::cos(2.2) * std::cos(2.2) + 1.2},
  };
  for (const Case& c : cases) {
    FIT2B = c.fit2;
    const TVECTOR b = params(c.I0, c.k1, c.x0, c.A, c.k2);
    const double y = REGFUNC(c.X, b);
    EXPECT_NEAR(y, c.expected, 1e-12 * (c.I0 + c.A)) << c.what;
  }
}

// REGFUNC2 has to give the same envelope with either model flag. The point x = 3.7 tells the two
// apart best: the fringe factor there would be cos²(2.2 · 0.7) ≈ 0.001, so applying it by mistake
// would pull the value down almost to the background.
TEST_F(Fit, EnvelopeNeverAppliesTheFringes) {
  const TVECTOR b = params(62, 0.45, 3.0, 1.2, 2.2);
  for (bool fit2 : {false, true}) {
    FIT2B = fit2;
    for (double x : {-5.0, 3.0, 3.7, 8.0}) {
      const double u = 0.45 * (x - 3.0);
      // At x = 3.0 u is exactly 0 and S would divide 0 by 0, so the limit I0 + A = 63.2 is written
      // out.
      const double expected = u == 0 ? 63.2 : 62 * S(u) + 1.2;
      EXPECT_NEAR(REGFUNC2(x, b), expected, 1e-12 * 63.2) << x;
    }
  }
}

// Inside |u| < 1e-6 the model and both derivative tables use u = +1e-6,
// whatever the sign of u; from 1e-6 on, u itself.
TEST_F(Fit, GuardBandUsesPlusOneMicro) {
  const double g = 1e-6;
  const double Sg = std::sin(g) * std::sin(g) / g / g;
  const double I0 = 40, k1 = 2.0, x0 = 5.0, A = 3.0, k2 = 1.5;
  const TVECTOR b = params(I0, k1, x0, A, k2);
  struct Case {
    double u;
    bool guarded;
  } cases[] = {{0.0, true}, {-5e-7, true}, {5e-7, true}, {-9.99e-7, true}, {2.5e-6, false}, {-2.5e-6, false}};
  for (const Case& c : cases) {
    const double X = x0 + c.u / k1;
    // Outside the band u is computed again from X instead of taken from the table. Adding a few
    // 1e-7 to x0 = 5 rounds away low digits, and the strict comparisons below need the u that the
    // model itself gets from this X.
    const double u = c.guarded ? g : k1 * (X - x0);
    const double Su = c.guarded ? Sg : S(u);
    // The two terms are each about 2/u, some 2e6 at u = 1e-6, and nearly cancel to −2u/3 ≈
    // −6.7e-7. Many digits are lost that way, so a rearranged formula can differ far beyond the
    // few last bits EXPECT_DOUBLE_EQ allows. Changing the form of the expression in the derivative
    // table can break this test even if the mathematics stays the same.
    const double dSu = 2 * std::sin(u) * std::cos(u) / (u * u) - 2 * std::sin(u) * std::sin(u) / (u * u * u);
    FIT2B = false;
    EXPECT_DOUBLE_EQ(REGFUNC(X, b), I0 * Su + A) << c.u;
    TVECTOR d = params(0, 0, 0, 0, 0);
    DERIVPROC(X, 0.0, b, d);
    EXPECT_DOUBLE_EQ(d[1], Su) << c.u;
    // The factor is the true distance X − x0, not the guarded u divided by k1. At the exact centre
    // this derivative is therefore 0, although S′ is taken at 1e-6.
    EXPECT_DOUBLE_EQ(d[2], (X - x0) * I0 * dSu) << c.u;
    EXPECT_DOUBLE_EQ(d[3], -k1 * I0 * dSu) << c.u;
    if (c.guarded) {
      // At u = 1e-6 the sine factor is 1 − u²/3, which is 3.3e-13 below 1. The tolerance of 4e-13
      // · I0 leaves just enough room for that.
      EXPECT_NEAR(REGFUNC(X, b), I0 + A, 4e-13 * I0);
      // S′ is negative for small positive u, so −k1 · I0 · S′ is positive, here about 2 · 40 ·
      // 6.7e-7 = 5.3e-5. Using the real negative u would turn the sign.
      EXPECT_GT(d[3], 0.0) << "evaluated at +1e-6 also for negative u: " << c.u;
    }
  }
}

// Analytic derivatives against central differences of the model, over a table
// of parameter sets: ordinary points, both signs of u, zeros of the envelope
// and of the fringes, large u, and the guard band.
TEST_F(Fit, DerivativesMatchFiniteDifferences) {
  struct Case {
    bool fit2;
    double I0, k1, x0, A, k2, X;
    bool guard;
  } cases[] = {
      {false, 48, 0.62, 4.2, 1.5, 0, 5.0, false},
      {false, 48, 0.62, 4.2, 1.5, 0, -3.0, false},
      {false, 48, 0.62, 4.2, 1.5, 0, 4.2 + PI / 0.62, false},
      {false, 48, 0.62, 4.2, 1.5, 0, 30.0, false},
      {false, 0.5, 20.0, -6.0, 0.0, 0, -6.3, false},
      {false, 9000, 0.01, 120.0, 50.0, 0, -80.0, false},
      {false, 48, 0.62, 4.2, 1.5, 0, 4.2, true},
      {false, 48, 0.62, 4.2, 1.5, 0, 4.2 - 5e-7 / 0.62, true},
      {true, 62, 0.45, 3.0, 1.2, 2.2, 4.0, false},
      {true, 62, 0.45, 3.0, 1.2, 2.2, -4.0, false},
      {true, 62, 0.45, 3.0, 1.2, 2.2, 3.0 + PI / 2 / 2.2, false},
      {true, 62, 0.45, 3.0, 1.2, 2.2, 3.0 + PI / 0.45, false},
      {true, 5, 3.0, -1.0, 0.2, 9.0, 0.0, false},
      {true, 62, 0.45, 3.0, 1.2, 2.2, 3.0, true},
      {true, 62, 0.45, 3.0, 1.2, 2.2, 3.0 + 9e-7 / 0.45, true},
  };
  for (const Case& c : cases) {
    FIT2B = c.fit2;
    const int npar = c.fit2 ? 5 : 4;
    const TVECTOR b = params(c.I0, c.k1, c.x0, c.A, c.k2);
    // Element 5 starts at a marker value, so that a single-slit table writing beyond its four
    // parameters is noticed.
    TVECTOR d = params(0, 0, 0, 0, 777.0);
    if (c.fit2)
      DERIVPROC2(c.X, REGFUNC(c.X, b), b, d);
    else
      DERIVPROC(c.X, REGFUNC(c.X, b), b, d);
    if (!c.fit2) {
      EXPECT_EQ(d[5], 777.0) << "the single-slit table writes elements 1..4 only";
    }
    for (int j = 1; j <= npar; ++j) {
      // The step grows with the parameter but never falls below 1e-6, which keeps it usable for
      // parameters that are 0, such as A in one case. For I0 = 9000 it is 0.009.
      const double h = 1e-6 * std::max(1.0, std::fabs(b[j]));
      // Both vectors are built anew for each parameter, so just one element differs from b at a
      // time and b itself stays as the tables saw it.
      TVECTOR bp = params(c.I0, c.k1, c.x0, c.A, c.k2), bm = params(c.I0, c.k1, c.x0, c.A, c.k2);
      bp[j] += h;
      bm[j] -= h;
      const double fd = (REGFUNC(c.X, bp) - REGFUNC(c.X, bm)) / (2 * h);
      // In the guard band the tables are those of u = 1e-6, a few 1e-7 of
      // I0·k away from the slope of the model there.
      const double tol = c.guard ? 2e-6 * c.I0 * (c.k1 + c.k2 + 1) : 1e-6 * (1 + std::fabs(fd));
      // Checked before the comparison so that a division by zero at the centre shows up as such
      // and stops the test.
      ASSERT_TRUE(std::isfinite(d[j])) << "X=" << c.X << " j=" << j;
      EXPECT_NEAR(d[j], fd, tol) << "fit2=" << c.fit2 << " X=" << c.X << " j=" << j;
    }
  }
}

// ---------------------------------------------------------------------------
// FITP on synthetic profiles

TEST_F(Fit, RecoversNoiseFreeParametersOfBothModels) {
  // The fit takes samples nn0 + 1 to nn1. In the first case these run from X = −16 + 0.02 · 300 =
  // −10 mm to −16 + 0.02 · 1499 = 13.98 mm, well around the centre at 4.2 mm. The fifth start
  // value of the single-slit cases has no part in the fit and serves to show that FITP leaves it
  // alone.
  struct Case {
    bool fit2;
    TVECTOR truth, start;
    double xFirst, step;
    int n, nn0, nn1;
  } cases[] = {
      {false, params(48, 0.62, 4.2, 1.5, 0), params(44, 0.58, 4.5, 1.0, 0.333), -16, 0.02, 2001, 300, 1500},
      {false, params(41, 0.5, -6.0, 1.7, 0), params(43, 0.52, -5.8, 2.0, 0.5), -30, 0.03, 1601, 200, 1400},
      {true, params(62, 0.45, 3.0, 1.2, 2.2), params(60, 0.43, 3.05, 1.0, 2.15), -22, 0.015, 3334, 900, 2200},
  };
  for (Case& c : cases) {
    FIT1B = !c.fit2;
    FIT2B = c.fit2;
    fillList(c.truth, c.fit2, c.xFirst, c.step, c.n, 0.0);
    // The sample at NN0 is not part of the fit: an outlier there changes nothing.
    DATA_LIST[c.nn0].I = 5000;
    NN0 = c.nn0;
    NN1 = c.nn1;
    setB(c.start);
    FITIMAX = 1e6;  // Fit 1 clips nothing
    FITP(*this);
    EXPECT_EQ(FITERR, nlfit::OPTOK);
    for (int j = 1; j <= (c.fit2 ? 5 : 4); ++j)
      EXPECT_NEAR(B[j], c.truth[j], 1e-7 * std::max(1.0, std::fabs(c.truth[j])))
          << "fit2=" << c.fit2 << " j=" << j;
    if (!c.fit2) {
      EXPECT_EQ(B[5], c.start[5]) << "Fit 1 leaves k2 as it was";
    }
  }
}

TEST_F(Fit, HandsTheIntervalAndTheBoundsToTheEngine) {
  fillList(params(48, 0.62, 4.2, 1.5, 0), false, -16, 0.02, 2001, 0.3);
  // Marks the whole of both arrays once, before either fit. Both rounds use N = 500, so element 0
  // and element 501 must still hold −1 after the second one too.
  for (int i = 0; i <= 20000; ++i) XXN[i] = YY[i] = -1.0;
  for (bool fit2 : {false, true}) {
    FIT1B = !fit2;
    FIT2B = fit2;
    NN0 = 600;
    NN1 = 1100;
    setB(params(47, 0.6, 4.1, 1.4, 1.0));
    FITIMAX = 1e6;
    FITP(*this);
    const int32_t N = NN1 - NN0;
    EXPECT_EQ(XXN[0], -1.0);
    for (int32_t i = 1; i <= N; ++i) {
      ASSERT_EQ(XXN[i], DATA_LIST[NN0 + i].X) << i;
      ASSERT_EQ(YY[i], DATA_LIST[NN0 + i].I) << i;
    }
    EXPECT_EQ(XXN[N + 1], -1.0) << "elements beyond N stay as they were";
    // The engine works on the very storage of XXN and YY, not on copies, so writing to those
    // arrays during a fit would change the data being fitted.
    EXPECT_TRUE(ENGINE.GX.shares(XXN));
    EXPECT_TRUE(ENGINE.GY.shares(YY));
    EXPECT_EQ(ENGINE.GLB, 1);
    EXPECT_EQ(ENGINE.GUB, N);
    EXPECT_EQ(ENGINE.GFIRSTPAR, 1);
    EXPECT_EQ(ENGINE.GLASTPAR, fit2 ? 5 : 4);
    // x0 on the stage's travel, the background up to the sensor's range.
    const double lower[] = {0, 0.001, 0, -250, 0, 0}, upper[] = {0, 10000, 100, 250, 10000, 100};
    for (int k = 1; k <= 5; ++k) {
      EXPECT_EQ(ENGINE.GBMIN[k], lower[k]) << k;
      EXPECT_EQ(ENGINE.GBMAX[k], upper[k]) << k;
    }
  }
}

TEST_F(Fit, FitOneClipsAtThePickedMaximumFitTwoDoesNot) {
  fillList(params(100, 0.5, 0.0, 2.0, 0), false, -10, 0.1, 201, 0.0);
  // Sample 101 lies at −10 + 0.1 · 100 = 0 mm, the centre, where the model alone gives 102.
  DATA_LIST[101].I = 120;  // a spike at the centre
  for (bool fit2 : {false, true}) {
    FIT1B = !fit2;
    FIT2B = fit2;
    NN0 = 50;
    NN1 = 150;
    setB(params(88, 0.5, 0.1, 10.0, 1.0));
    // The clip level is FITIMAX plus the starting background, 90 + 10 = 100. The fit then moves
    // B[4], so the checks below use the number 100 and not a sum formed from B afterwards.
    FITIMAX = 90;  // picked maximum value 100 = FITIMAX + B[4]
    FITP(*this);
    for (int32_t i = 1; i <= NN1 - NN0; ++i) {
      // The expected value comes from the sample list, which clipping must leave untouched: only
      // YY is cut. Otherwise the second round, with Fit 2, would no longer find the spike of 120.
      const double y = DATA_LIST[NN0 + i].I;
      const double expected = (!fit2 && y > 100.0) ? 100.0 : y;
      ASSERT_EQ(YY[i], expected) << "fit2=" << fit2 << " i=" << i;
    }
    EXPECT_EQ(YY[101 - NN0], fit2 ? 120.0 : 100.0);
  }
}

TEST_F(Fit, TooShortIntervalsAreRefusedAndKeepTheStart) {
  fillList(params(48, 0.62, 4.2, 1.5, 2.0), false, -16, 0.02, 2001, 0.0);
  // A fit needs at least one sample more than it has parameters: 5 for the four of a single slit,
  // 6 for the five of a double slit. The cases sit on both sides of each limit.
  struct Case {
    bool fit2;
    int32_t n;  // NN1 - NN0
    bool refused;
  } cases[] = {{false, 0, true}, {false, 4, true}, {false, 5, false}, {true, 5, true}, {true, 6, false}};
  for (const Case& c : cases) {
    FIT1B = !c.fit2;
    FIT2B = c.fit2;
    NN0 = 1000;
    NN1 = 1000 + c.n;
    const TVECTOR start = params(47, 0.6, 4.1, 1.4, 2.1);
    setB(start);
    FITIMAX = 1e6;
    FITP(*this);
    if (c.refused) {
      EXPECT_EQ(FITERR, nlfit::MATERRDIM) << "fit2=" << c.fit2 << " n=" << c.n;
      for (int j = 1; j <= 5; ++j) EXPECT_EQ(B[j], start[j]);
    } else {
      // Asks only that the sample count is accepted. Five samples span just 0.08 mm of the
      // profile, so whether such a fit converges is left open.
      EXPECT_NE(FITERR, nlfit::MATERRDIM) << "fit2=" << c.fit2 << " n=" << c.n;
    }
  }
}

// A centre below 0 mm lies inside the bounds, and a starting value that is
// exactly 0 (centre picked at 0.0 mm, a background sample reading 0 mV)
// starts just beside 0: all of these fit.
TEST_F(Fit, NegativeCentreAndZeroStartsFit) {
  struct Case {
    const char* what;
    TVECTOR truth, start;
  } cases[] = {
      {"centre at -6 mm", params(41, 0.5, -6.0, 1.7, 0), params(44, 0.52, -6.2, 1.9, 0.5)},
      {"centre far left", params(41, 0.5, -180.0, 1.7, 0), params(44, 0.52, -180.3, 1.9, 0.5)},
      {"background exactly 0", params(30, 0.6, 3.5, 0.0, 0), params(31, 0.62, 3.45, 0.0, 0.6)},
      {"centre picked at exactly 0.0", params(30, 0.6, 0.3, 1.0, 0), params(31, 0.62, 0.0, 1.1, 0.6)},
  };
  for (Case& c : cases) {
    FIT1B = true;
    FIT2B = false;
    // 1201 samples in steps of 0.02 cover 24 mm, that is 12 mm on each side of the case's centre,
    // wherever it lies. With NN0 = 1 the first sample stays out and 1200 are fitted.
    fillList(c.truth, false, c.truth[3] - 12, 0.02, 1201, 0.0);
    NN0 = 1;
    NN1 = 1201;
    setB(c.start);
    FITIMAX = 1e6;
    FITP(*this);
    EXPECT_EQ(FITERR, nlfit::OPTOK) << c.what;
    for (int j = 1; j <= 4; ++j)
      EXPECT_NEAR(B[j], c.truth[j], 1e-6 * std::max(1.0, std::fabs(c.truth[j]))) << c.what << j;
  }
}

// ---------------------------------------------------------------------------
// The example profiles, with starting values as the user's picks give them.

QString examplePath(const char* file) {
  return QStringLiteral(VELMA_EXAMPLES_DIR "/") + QString::fromLatin1(file);
}

struct ExampleCase {
  examples::TProfile p;
  double halfWidth;  // interval x0 ± halfWidth · π/k1
  bool darkMinimum;  // pick a minimum sample that reads exactly 0 mV
};

// Joins the Fit fixture, with its resets and helpers, to a table of example files, so each example
// runs as a test of its own.
class ExampleFit : public Fit, public ::testing::WithParamInterface<ExampleCase> {};

TEST_P(ExampleFit, RecoversTheGeneratingParameters) {
  const ExampleCase& c = GetParam();
  const examples::TProfile& p = c.p;
  std::vector<state::DATA_T> v;
  ASSERT_TRUE(files::measfile::READFILE(examplePath(p.file), v).opened);
  for (size_t k = 0; k < v.size(); ++k) DATA_LIST[k + 1] = v[k];
  DATANUM = static_cast<int32_t>(v.size());
  const bool fit2 = p.model == examples::TModel::DOUBLE;
  FIT1B = !fit2;
  FIT2B = fit2;
  const double L1 = PI / p.k1;
  GETFITINTERVAL(*this, p.x0 - c.halfWidth * L1, p.x0 + c.halfWidth * L1);
  // Picks: the sample at the centre, the sample at the first minimum (Fit 1)
  // or the first sample of the interval (Fit 2) as background.
  const int32_t centre = GETPOS_AT(p.x0);
  int32_t minimum = GETPOS_AT(p.x0 + L1);
  // Moves on from the expected minimum to the first sample that reads exactly 0, which the example
  // must contain. The limit of 0.3 mm makes sure that this is still the first minimum and not a
  // dark sample further out, which would give a wrong k1.
  if (c.darkMinimum) {
    while (DATA_LIST[minimum].I != 0.0) ++minimum;
    ASSERT_LT(std::fabs(DATA_LIST[minimum].X - (p.x0 + L1)), 0.3);
  }
  const double xmax = DATA_LIST[centre].X;
  // B[4] has to be set first in both branches, as the peak height is the picked maximum less this
  // background. The widths come from the zeros: the envelope vanishes π/k1 from the centre and the
  // fringes vanish π/(2 · k2) from it, so each k is found from the distance between two picks.
  if (fit2) {
    B[4] = DATA_LIST[NN0].I;
    B[3] = xmax;
    B[5] = 0.5 * PI / std::fabs(xmax - DATA_LIST[GETPOS_AT(p.x0 + PI / 2 / p.k2)].X);
    B[2] = PI / std::fabs(xmax - DATA_LIST[minimum].X);
    B[1] = DATA_LIST[centre].I - B[4];
  } else {
    B[4] = DATA_LIST[minimum].I;
    double peak = 0;
    for (int32_t i = NN0; i <= NN1; ++i) peak = std::max(peak, DATA_LIST[i].I);
    // FITP adds the background again to get its clip level, which therefore lands on the highest
    // sample of the interval.
    FITIMAX = peak - B[4];  // the maximum line dragged onto the highest sample
    B[3] = xmax;
    B[2] = PI / std::fabs(xmax - DATA_LIST[minimum].X);
    B[1] = FITIMAX;
    B[5] = B[2];
  }
  // This check and the next make sure that the example really has the property it was chosen for;
  // without them a changed file could pass while testing nothing special.
  if (c.darkMinimum) {
    ASSERT_EQ(B[4], 0.0);
  }
  if (p.x0 < 0) {
    ASSERT_LT(B[3], 0.0);
  }
  FITP(*this);
  EXPECT_EQ(FITERR, nlfit::OPTOK);
  // Within five standard errors of what the example's noise allows.
  const TVECTOR truth = params(p.I0, p.k1, p.x0, p.A, p.k2);
  // The allowed error follows from the noise, the true parameters and the X actually fitted, so it
  // adapts to each example in place of one fixed tolerance.
  const std::array<double, 6> se = fitnoise::STDERRORS(fittedX(), truth, fit2 ? 5 : 4, p.sigma);
  for (int j = 1; j <= (fit2 ? 5 : 4); ++j)
    EXPECT_NEAR(B[j], truth[j], 5 * se[static_cast<size_t>(j)] + 1e-6) << p.file << " j=" << j;
}

// A half width of 1.5 reaches past the first minimum at 1.0, so the background picked there lies
// inside the fitted interval. The double slit uses 1.0, the central lobe of the envelope, and
// picks its background at the edge of the interval.
INSTANTIATE_TEST_SUITE_P(Examples, ExampleFit,
                         ::testing::Values(ExampleCase{examples::SINGLE_SLIT, 1.5, false},
                                           ExampleCase{examples::SINGLE_SLIT_NEGATIVE, 1.5, false},
                                           ExampleCase{examples::SINGLE_SLIT_DARK, 1.5, true},
                                           ExampleCase{examples::SINGLE_SLIT_FALLING, 1.5, false},
                                           ExampleCase{examples::DOUBLE_SLIT, 1.0, false}));

// ---------------------------------------------------------------------------
// Interval lookup

TEST_F(Fit, IntervalLookup) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In a rising record a line gives the first sample whose X is not below it, or the last sample
  // if there is none: 1.5 and 3.5 give samples 3 and 5. In a falling record it gives the last
  // sample whose X is not below it, or the first: 3.5 and 1.5 give samples 2 and 4. The smaller
  // number goes to NN0, whichever line was given first.
  struct Case {
    const char* what;
    std::vector<double> xs;  // X of samples 1..n
    double p1, p2;
    int32_t nn0, nn1;
  } cases[] = {
      {"rising", {0, 1, 2, 3, 4, 5}, 1.5, 3.5, 3, 5},
      {"rising, reversed lines", {0, 1, 2, 3, 4, 5}, 3.5, 1.5, 3, 5},
      {"rising, line on a sample", {0, 1, 2, 3, 4, 5}, 2.0, 4.0, 3, 5},
      {"rising, lines beyond both ends", {0, 1, 2, 3, 4, 5}, -7, 9, 1, 6},
      {"rising, both lines left", {0, 1, 2, 3, 4, 5}, -7, -3, 1, 1},
      {"rising, both lines right", {0, 1, 2, 3, 4, 5}, 7, 9, 6, 6},
      {"falling", {5, 4, 3, 2, 1, 0}, 1.5, 3.5, 2, 4},
      {"falling, reversed lines", {5, 4, 3, 2, 1, 0}, 3.5, 1.5, 2, 4},
      {"falling, lines beyond both ends", {5, 4, 3, 2, 1, 0}, -7, 9, 1, 6},
      {"falling, both lines left", {5, 4, 3, 2, 1, 0}, -7, -3, 6, 6},
      {"falling, both lines right", {5, 4, 3, 2, 1, 0}, 7, 9, 1, 1},
      // The newest sample against the first decides the direction: two
      // rising samples are a rising record.
      {"two rising samples, lines left of both", {5, 6}, 4, 4.5, 1, 1},
      {"newest sample below the first: falling", {1, 2, 0.5}, 0.7, 0.7, 2, 2},
      {"a NaN line stops at the first step", {0, 1, 2, 3}, nan, 2.5, 1, 4},
  };
  for (const Case& c : cases) {
    DATANUM = static_cast<int32_t>(c.xs.size());
    // Only X of the current case is written, and samples of longer cases before it remain behind
    // the end. The lookup must therefore go by DATANUM, also when it asks for the newest sample.
    for (size_t k = 0; k < c.xs.size(); ++k) DATA_LIST[k + 1].X = c.xs[k];
    GETFITINTERVAL(*this, c.p1, c.p2);
    EXPECT_EQ(NN0, c.nn0) << c.what;
    EXPECT_EQ(NN1, c.nn1) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Fresnel table and match

// Rows of the working table: the shadow edge (v = 0) and the first two maxima.
constexpr int32_t EDGE = fit::fresneltable::EDGEROW;
// The rows are 0.02 apart in v, so the first maximum is 1.22 / 0.02 = 61 rows after the edge and
// the second 2.34 / 0.02 = 117.
constexpr int32_t MAX1 = EDGE + 61;   // v = 1.22
constexpr int32_t MAX2 = EDGE + 117;  // v = 2.34

TEST_F(Fit, FresnelTableLoaded) {
  // From v = -3.00 in the shadow to 5.98 on the lit side, intensity values.
  EXPECT_EQ(FRESNELNUM, 450);
  EXPECT_NEAR(FRESNELMAX, 2.7408439561907288, 1e-12);
  EXPECT_EQ(FRESNEL_X[1], -3.0);
  EXPECT_EQ(FRESNEL_X[EDGE], 0.0);
  EXPECT_EQ(FRESNEL_X[MAX1], FMAXX1);
  EXPECT_EQ(FRESNEL_X[MAX2], FMAXX2);
  EXPECT_EQ(FRESNEL_X[450], 5.98);
  EXPECT_NEAR(FRESNEL_Y[1], 0.011190479266340218, 1e-12);
  // At v = 0 both Fresnel integrals are 0, which leaves 0.5² + 0.5² = 0.5. On this scale the light
  // without an edge is 2, not 1.
  EXPECT_EQ(FRESNEL_Y[EDGE], 0.5);
  EXPECT_EQ(FRESNEL_Y[MAX1], FRESNELMAX);
  EXPECT_NEAR(FRESNEL_Y[450], 1.8641980380402932, 1e-12);
}

TEST_F(Fit, FresnelMatchPutsTheMaximaOnThePicks) {
  // The numbers of the first case: the maxima are 2.34 − 1.22 = 1.12 apart in v and 2 mm apart in
  // X, so the scale is 2 / 1.12 = 1.7857. A row lands at v · scale − shift, and 1.22 · 1.7857 +
  // 7.8214 = 10 puts the first maximum on its pick; the edge, at v = 0, lands at −shift. The
  // intensity factor is (80 − 5) / 2.7408 = 27.364, and it turns negative when the background lies
  // above the picked maximum.
  struct Case {
    const char* what;
    double x1, y1, x2, zero;
    double scale, shift, intensity;
    double edgeX;  // where the shadow edge row lands
  } cases[] = {
      {"picks 10, 12", 10, 80, 12, 5, 1.7857142857142858, -7.821428571428571, 27.36383435131282,
       7.821428571428571},
      {"picks 12, 10: mirrored", 12, 80, 10, 5, -1.7857142857142858, -14.178571428571429, 27.36383435131282,
       14.178571428571429},
      {"both at 10: collapsed", 10, 80, 10, 5, 0.0, -10.0, 27.36383435131282, 10.0},
      {"background above the maximum", 10, 20, 12, 50, 1.7857142857142858, -7.821428571428571,
       -10.945533740525129, 7.821428571428571},
  };
  for (const Case& c : cases) {
    FRESNELX1 = c.x1;
    FRESNELY1 = c.y1;
    FRESNELX2 = c.x2;
    FRESNELZERO = c.zero;
    FRESNELMATCH();
    EXPECT_DOUBLE_EQ(FRESNELSCALE, c.scale) << c.what;
    EXPECT_NEAR(FRESNELSHIFT, c.shift, 1e-12) << c.what;
    EXPECT_NEAR(FRESNELI, c.intensity, 1e-9 * std::fabs(c.intensity)) << c.what;
    EXPECT_NEAR(FRESNELPX(MAX1), c.x1, 1e-12) << c.what;
    EXPECT_NEAR(FRESNELPY(MAX1), c.y1, 1e-12) << c.what;
    EXPECT_NEAR(FRESNELPX(MAX2), c.x2, 1e-12) << c.what;
    EXPECT_NEAR(FRESNELPX(EDGE), c.edgeX, 1e-12) << c.what;
    EXPECT_NEAR(FRESNELPY(EDGE), c.intensity * 0.5 + c.zero, 1e-12) << c.what;
    // Deep in the shadow the pattern has fallen close to the background.
    EXPECT_NEAR(FRESNELPY(1), c.zero, 0.005 * std::fabs(c.y1 - c.zero)) << c.what;
    // The table runs from the shadow over the edge to the lit side, towards
    // larger X unless mirrored.
    const double dir = c.x2 > c.x1 ? 1 : (c.x2 < c.x1 ? -1 : 0);
    // Checks the order of all rows, not just the two matched ones. With both picks at the same X
    // the scale is 0 and each row falls on that X.
    for (int i = 2; i <= FRESNELNUM; ++i) {
      if (dir == 0) {
        ASSERT_EQ(FRESNELPX(i), c.x1) << c.what;
      } else {
        ASSERT_GT(dir * (FRESNELPX(i) - FRESNELPX(i - 1)), 0) << c.what << " row " << i;
      }
    }
  }
  // The worked example: the shadow edge at a quarter of the first fringe's
  // height above the background, relative to the table's maximum.
  FRESNELX1 = 10;
  FRESNELY1 = 80;
  FRESNELX2 = 12;
  FRESNELZERO = 5;
  FRESNELMATCH();
  EXPECT_NEAR(FRESNELPY(EDGE), 18.68191717565641, 1e-9);
}

// ---------------------------------------------------------------------------
// Formula text

TEST_F(Fit, OverlayLines) {
  const QString formula1 = QStringLiteral(
      "I(x)=I<sub>0</sub>sin <sup>2</sup> "
      "(k<sub>1</sub>(x-x<sub>0</sub>))/(k<sub>1</sub>(x-x<sub>0</sub>))<sup>2</sup>");
  const QString formula2 = formula1 + QStringLiteral("cos <sup>2</sup> (k<sub>2</sub>(x-x<sub>0</sub>))");
  // Numbers appear with three significant digits, and L is π/k: 0.45 gives 6.98 mm. For k = 0 and
  // k = 1e-6 the text shows 1 mm in place of a division by zero or a huge length. A failed fit
  // keeps its parameter lines and gains one more line with the reason.
  struct Case {
    const char* what;
    bool fit2;
    double I0, k1, x0, A, k2;
    int32_t err;
    QStringList lines;
  } cases[] = {
      {"single slit",
       false,
       52.345,
       3.14159,
       12.5,
       7.0,
       99.0,
       nlfit::OPTOK,
       {formula1,
        QStringLiteral("I<sub>0</sub>=52.3,  k<sub>1</sub>=3.14 mm<sup>-1</sup>,   L<sub>1</sub>=1 mm"),
        QStringLiteral("x<sub>0</sub>=12.5 mm")}},
      {"double slit, k2 = 0",
       true,
       62.0,
       0.45,
       -3.0,
       1.2,
       0.0,
       nlfit::OPTOK,
       {formula2,
        QStringLiteral("I<sub>0</sub>=62,  k<sub>1</sub>=0.45 mm<sup>-1</sup>,   L<sub>1</sub>=6.98 mm"),
        QStringLiteral("k<sub>2</sub>=0 mm<sup>-1</sup>,   L<sub>2</sub>=1 mm"),
        QStringLiteral("x<sub>0</sub>=-3 mm")}},
      {"double slit",
       true,
       3000,
       1e-6,
       0.0001234,
       1.2,
       2.2,
       nlfit::OPTOK,
       {formula2,
        QStringLiteral("I<sub>0</sub>=3E3,  k<sub>1</sub>=1E-6 mm<sup>-1</sup>,   L<sub>1</sub>=1 mm"),
        QStringLiteral("k<sub>2</sub>=2.2 mm<sup>-1</sup>,   L<sub>2</sub>=1.43 mm"),
        QStringLiteral("x<sub>0</sub>=0.000123 mm")}},
      {"double slit, k2 = 1e-6",
       true,
       62.0,
       0.45,
       250.0,
       1.2,
       1e-6,
       nlfit::OPTOK,
       {formula2,
        QStringLiteral("I<sub>0</sub>=62,  k<sub>1</sub>=0.45 mm<sup>-1</sup>,   L<sub>1</sub>=6.98 mm"),
        QStringLiteral("k<sub>2</sub>=1E-6 mm<sup>-1</sup>,   L<sub>2</sub>=1 mm"),
        QStringLiteral("x<sub>0</sub>=250 mm")}},
      {"refused single slit",
       false,
       52.345,
       3.14159,
       12.5,
       7.0,
       0.0,
       nlfit::MATERRDIM,
       {formula1,
        QStringLiteral("I<sub>0</sub>=52.3,  k<sub>1</sub>=3.14 mm<sup>-1</sup>,   L<sub>1</sub>=1 mm"),
        QStringLiteral("x<sub>0</sub>=12.5 mm"), QStringLiteral("No fit: too few samples in the interval")}},
      {"unfinished double slit",
       true,
       62.0,
       0.45,
       -3.0,
       1.2,
       2.2,
       nlfit::OPTNONCONV,
       {formula2,
        QStringLiteral("I<sub>0</sub>=62,  k<sub>1</sub>=0.45 mm<sup>-1</sup>,   L<sub>1</sub>=6.98 mm"),
        QStringLiteral("k<sub>2</sub>=2.2 mm<sup>-1</sup>,   L<sub>2</sub>=1.43 mm"),
        QStringLiteral("x<sub>0</sub>=-3 mm"), QStringLiteral("Fit did not converge")}},
  };
  // No fit runs here: the model flag, the error code and B are set by hand, which shows that they
  // are what the lines are made from.
  for (const Case& c : cases) {
    FIT2B = c.fit2;
    FITERR = c.err;
    setB(params(c.I0, c.k1, c.x0, c.A, c.k2));
    EXPECT_EQ(OVERLAYLINES(), c.lines) << c.what;
  }
}

TEST_F(Fit, EveryEngineRefusalHasPlainWords) {
  // The bare −99 stands beside the named codes so that an unfamiliar number, too, must give the
  // user some words.
  for (int32_t err : {nlfit::OPTNONCONV, nlfit::OPTSING, nlfit::MATERRDIM, nlfit::OPTBIGLAMBDA,
                      nlfit::NLMAXPAR, nlfit::NLNULLPAR, -99}) {
    EXPECT_FALSE(FITERRTEXT(err).isEmpty()) << err;
  }
  EXPECT_TRUE(FITERRTEXT(nlfit::OPTOK).isEmpty());
  EXPECT_EQ(FITERRTEXT(nlfit::MATERRDIM), QStringLiteral("No fit: too few samples in the interval"));
}

}  // namespace

namespace {

// Two measurements, each with its own fit state, side by side in one process:
// a single slit fitted on one and a double slit on the other give each its
// own parameters, and the second fit leaves the first's result alone.
TEST_F(Fit, TwoMeasurementsWithTheirOwnFitsAreIndependent) {
  const TVECTOR truth1 = params(48, 0.62, 4.2, 1.5, 0);
  fillList(truth1, false, -16, 0.02, 2001, 0.0);
  state::TMeasurement other;
  fit::fitunit::TFitState otherFit;
  const TVECTOR truth2 = params(60, 0.45, 3.0, 1.2, 2.2);
  for (int k = 1; k <= 1500; ++k) {
    other.DATA_LIST[k].X = -12 + 0.02 * (k - 1);
    // Calls the double-slit model directly, so the profile does not depend on the FIT2B flag of
    // this test's own fit state.
    other.DATA_LIST[k].I = MODEL2(other.DATA_LIST[k].X, truth2);
  }
  other.DATANUM = 1500;

  FIT1B = true;
  // As the sample at NN0 is left out, 0 is the value that takes in the whole list from sample 1;
  // hence FITN is 2001 below.
  NN0 = 0;
  NN1 = DATANUM;
  FITIMAX = 1e6;
  setB(params(47, 0.6, 4.1, 1.4, 0));
  otherFit.FIT2B = true;
  otherFit.NN0 = 0;
  otherFit.NN1 = other.DATANUM;
  const TVECTOR start2 = params(58, 0.44, 3.02, 1.0, 2.18);
  for (int i = 0; i <= 5; ++i) otherFit.B[i] = start2[i];

  FITP(*this);
  // A copy of the numbers, taken between the two fits. It shares nothing with B, so the exact
  // comparison below would show any change the second fit made.
  const TVECTOR first = params(B[1], B[2], B[3], B[4], B[5]);
  otherFit.FITP(other);
  ASSERT_EQ(FITERR, nlfit::OPTOK);
  ASSERT_EQ(otherFit.FITERR, nlfit::OPTOK);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(B[k], first[k]) << "the other fit changed this one's parameter " << k;
    EXPECT_NEAR(B[k], truth1[k], 1e-6 * std::fabs(truth1[k]) + 1e-9) << k;
  }
  for (int k = 1; k <= 5; ++k) EXPECT_NEAR(otherFit.B[k], truth2[k], 1e-6 * std::fabs(truth2[k]) + 1e-9) << k;
  EXPECT_EQ(FITNPAR, 4);
  EXPECT_EQ(otherFit.FITNPAR, 5);
  EXPECT_EQ(FITN, 2001);
  EXPECT_EQ(otherFit.FITN, 1500);
}

}  // namespace
