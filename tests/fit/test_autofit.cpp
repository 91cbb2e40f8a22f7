// The automatic fit: start values and the model chosen from the data alone,
// on a table of generated profiles (each kind, falling X, an offset
// background, a saturated top, half a pattern, noise only, a constant, three
// samples), its warnings, and the same result on any thread.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "fit/aperture.h"
#include "fit/autofit.h"
#include "fit/edgemodel.h"
#include "fit/fitunit.h"
#include "imperfect_set.h"

namespace {

using fit::TMODEL;

enum class TSHAPE { SINGLE, DOUBLE, EDGE, NOISE, CONSTANT };

struct TCASE {
  const char* name;
  TSHAPE shape;
  double B[6];      // slits: I0, k1, x0, A, k2; edge: I0, edge, w, A
  int side;         // edge
  double sigma;     // noise, mV
  double from, to;  // scan, mm (to < from: falling X)
  double step;      // mm
  double clip;      // > 0: the sensor saturates at this level
  double slope;     // mV/mm added to the background
  std::optional<TMODEL> expect;
  const char* warning;  // a word the warnings must contain, or nullptr for none of ours
};

double value(const TCASE& c, double x) {
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  for (int k = 1; k <= 5; ++k) b[k] = c.B[k];
  switch (c.shape) {
    case TSHAPE::SINGLE: return fit::fitunit::MODEL1(x, b);
    case TSHAPE::DOUBLE: return fit::fitunit::MODEL2(x, b);
    case TSHAPE::EDGE: return c.B[1] * fit::edgemodel::INTENSITY(c.side * (x - c.B[2]) / c.B[3]) + c.B[4];
    case TSHAPE::CONSTANT: return 12.5;
    default: return 3.0;
  }
}

void make(const TCASE& c, std::vector<double>& x, std::vector<double>& y) {
  std::mt19937_64 rng(42);
  std::normal_distribution<double> noise(0.0, c.sigma > 0 ? c.sigma : 1.0);
  const double dir = c.to > c.from ? 1 : -1;
  for (double v = c.from; dir * (c.to - v) >= -1e-9; v += dir * c.step) {
    double yy = value(c, v) + c.slope * v + (c.sigma > 0 ? noise(rng) : 0.0);
    if (c.clip > 0) yy = std::min(yy, c.clip);
    x.push_back(v);
    y.push_back(yy);
  }
}

const TCASE CASES[] = {
    {"single slit",
     TSHAPE::SINGLE,
     {0, 48, 0.62, 4.2, 1.5, 0},
     1,
     0.3,
     -20,
     25,
     0.02,
     0,
     0,
     TMODEL::SINGLE,
     nullptr},
    {"single slit, falling X",
     TSHAPE::SINGLE,
     {0, 35, 0.75, 2.5, 1.1, 0},
     1,
     0.25,
     22,
     -18,
     0.02,
     0,
     0,
     TMODEL::SINGLE,
     nullptr},
    {"single slit on an offset background",
     TSHAPE::SINGLE,
     {0, 30, 0.5, -6, 25, 0},
     1,
     0.3,
     -30,
     20,
     0.03,
     0,
     0,
     TMODEL::SINGLE,
     nullptr},
    {"single slit, saturated top",
     TSHAPE::SINGLE,
     {0, 60, 0.6, 1.0, 2.0, 0},
     1,
     0.3,
     -20,
     20,
     0.02,
     50,
     0,
     TMODEL::SINGLE,
     "saturated"},
    {"single slit, half the pattern",
     TSHAPE::SINGLE,
     {0, 40, 0.5, 17, 1.5, 0},
     1,
     0.3,
     -20,
     20,
     0.02,
     0,
     0,
     TMODEL::SINGLE,
     "end of the scan"},
    {"single slit on a sloping background",
     TSHAPE::SINGLE,
     {0, 40, 0.6, 0, 6, 0},
     1,
     0.2,
     -25,
     25,
     0.02,
     0,
     0.12,
     TMODEL::SINGLE,
     "background is not constant"},
    {"double slit",
     TSHAPE::DOUBLE,
     {0, 62, 0.45, 3.0, 1.2, 2.2},
     1,
     0.35,
     -22,
     28,
     0.015,
     0,
     0,
     TMODEL::DOUBLE,
     nullptr},
    {"double slit, falling X, coarse steps",
     TSHAPE::DOUBLE,
     {0, 50, 0.35, -3, 2, 1.5},
     1,
     0.5,
     30,
     -30,
     0.05,
     0,
     0,
     TMODEL::DOUBLE,
     nullptr},
    {"straight edge",
     TSHAPE::EDGE,
     {0, 40, -4, 0.55, 1.8, 0},
     1,
     0.25,
     -20,
     20,
     0.02,
     0,
     0,
     TMODEL::EDGE,
     nullptr},
    {"straight edge lit to the left, falling X",
     TSHAPE::EDGE,
     {0, 25, 3, 0.4, 0.5, 0},
     -1,
     0.3,
     15,
     -15,
     0.01,
     0,
     0,
     TMODEL::EDGE,
     nullptr},
    {"noise only", TSHAPE::NOISE, {}, 1, 0.5, -20, 20, 0.02, 0, 0, std::nullopt, nullptr},
    {"a constant", TSHAPE::CONSTANT, {}, 1, 0, -20, 20, 0.02, 0, 0, std::nullopt, nullptr},
    {"three samples",
     TSHAPE::SINGLE,
     {0, 48, 0.62, 0, 1.5, 0},
     1,
     0.1,
     -1,
     1,
     1,
     0,
     0,
     std::nullopt,
     nullptr},
};

class AutoFit : public ::testing::TestWithParam<TCASE> {};

TEST_P(AutoFit, ChoosesTheModelAndLandsWithinFourSigma) {
  const TCASE& c = GetParam();
  std::vector<double> x, y;
  make(c, x, y);
  const fit::autofit::TRESULT r = fit::autofit::FIT(x, y);
  ASSERT_EQ(fit::autofit::MODELNAME(r.model), fit::autofit::MODELNAME(c.expect)) << r.message.toStdString();
  if (c.expect == std::nullopt) {
    EXPECT_EQ(r.message, QStringLiteral("no diffraction pattern found"));
    EXPECT_FALSE(r.ok());
    return;
  }
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  const fit::fitresult::TRESULT& f = r.fit.result;
  // A sloping background biases everything a little: its parameters are
  // only checked for the warning.
  if (c.slope == 0) {
    const std::vector<int> params =
        c.expect == TMODEL::DOUBLE ? std::vector<int>{1, 2, 3, 5} : std::vector<int>{1, 2, 3, 4};
    for (int k : params)
      EXPECT_LE(std::fabs(f.B[k] - c.B[k]), 4 * f.SIGMA[k])
          << "B" << k << " " << f.B[k] << " ± " << f.SIGMA[k];
  }
  if (c.expect == TMODEL::EDGE) {
    EXPECT_EQ(f.side, c.side);
  }
  const QString all = r.warnings.join(QLatin1Char('\n'));
  if (c.warning) {
    EXPECT_TRUE(all.contains(QString::fromLatin1(c.warning))) << all.toStdString();
  } else {
    EXPECT_TRUE(r.warnings.isEmpty()) << all.toStdString();
  }
  if (c.clip > 0) {
    EXPECT_GT(r.saturated, 3);
    // The top samples count where the model stays below the top, and only there.
    EXPECT_GE(f.N + r.saturated, static_cast<int32_t>(x.size()));
    EXPECT_LT(f.N, static_cast<int32_t>(x.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, AutoFit, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<TCASE>& i) {
                           std::string s;
                           for (const char* p = i.param.name; *p; ++p)
                             s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return s;
                         });

// The start values alone, before any fit: the centre, the peak above the
// background and the envelope's first zero within a few per cent, and the
// fringe spacing when asked for.
TEST(AutoFitStart, SlitStartValuesFromTheData) {
  std::vector<double> x, y;
  make(CASES[6], x, y);  // double slit
  const fit::autofit::TSLITSTART d = fit::autofit::SLITSTART(x, y, true);
  ASSERT_TRUE(d.found);
  EXPECT_NEAR(d.x0, 3.0, 0.05);
  EXPECT_NEAR(d.k1, 0.45, 0.45 * 0.15);
  EXPECT_NEAR(d.k2, 2.2, 2.2 * 0.05);
  x.clear();
  y.clear();
  make(CASES[3], x, y);  // saturated single slit
  const fit::autofit::TSLITSTART s = fit::autofit::SLITSTART(x, y, false);
  ASSERT_TRUE(s.found);
  EXPECT_NEAR(s.x0, 1.0, 0.1) << "the middle of the flat top";
  EXPECT_GT(s.saturated, 3);
  EXPECT_EQ(s.k2, 0.0);
}

// A model asked for is fitted from start values of the data, whatever the
// data would choose.
TEST(AutoFitAsked, SingleSlitOnADoubleSlitProfile) {
  std::vector<double> x, y;
  make(CASES[6], x, y);
  fit::autofit::TOPTIONS o;
  o.model = fit::TMODEL::SINGLE;
  const fit::autofit::TRESULT r = fit::autofit::FIT(x, y, o);
  EXPECT_EQ(r.model, TMODEL::SINGLE);
  EXPECT_EQ(fit::autofit::CHOSENLINE(r, false), QStringLiteral("Auto fit: single slit (model as asked)"));
}

// A result is a result only when the final fit on every sample passes the
// rules its screening passed; a refusal says why.
TEST(AutoFitFinal, AFinalFitThatFailsTheRulesIsNoPattern) {
  std::vector<double> x, y;
  std::mt19937_64 rng(5);
  std::normal_distribution<double> noise(0.0, 0.3);
  // A ramp: the screening on a few samples may take a slope for a slit's flank.
  for (int i = 0; i < 3000; ++i) {
    x.push_back(-20 + 45.0 * i / 2999);
    y.push_back(5 + 0.4 * x.back() + noise(rng));
  }
  const fit::autofit::TRESULT r = fit::autofit::FIT(x, y);
  EXPECT_FALSE(r.model.has_value());
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.message.startsWith(QStringLiteral("no diffraction pattern found: ")))
      << r.message.toStdString();
}

// A single slit over a background of 0.02 mV (a dark room) whose final
// fit's last step left the background 0.006 mV below 0, well within its σ:
// it was refused ("a parameter ended on or beyond its limit"), a good
// measurement lost. A background below 0 by less than twice its σ is 0
// within the noise.
TEST(AutoFitFinal, ABackgroundAHairBelowZeroIsADarkRoom) {
  const imperfectset::TPROFILE p = imperfectset::MAKE(imperfectset::TKIND::DUPLICATED, 30, 4);
  ASSERT_EQ(p.truth.pattern, imperfectset::TPATTERN::SINGLE);
  const fit::autofit::TRESULT r = fit::autofit::FIT(p.x, p.y);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  ASSERT_EQ(r.model, TMODEL::SINGLE);
  const fit::fitresult::TRESULT& f = r.fit.result;
  for (int k = 1; k <= 4; ++k) EXPECT_LE(std::fabs(f.B[k] - p.truth.B[k]), 4 * f.SIGMA[k]) << "B" << k;
}

// A gentle ramp fits a single slit whose centre lies outside the scan and
// whose central lobe is wider than the scan (R² 0.78, every rule passed,
// only the centre's warning said): no fringe was measured, and it is no
// pattern. A slit whose centre lies outside but whose zeros lie inside is
// still one.
TEST(AutoFitFinal, AFlankOfTheCentralLobeAloneIsNoPattern) {
  const imperfectset::TPROFILE ramp = imperfectset::MAKE(imperfectset::TKIND::RAMP, 6, 3);
  const fit::autofit::TRESULT r = fit::autofit::FIT(ramp.x, ramp.y);
  EXPECT_FALSE(r.model.has_value());
  EXPECT_EQ(
      r.message.toStdString(),
      "no diffraction pattern found: neither the pattern's centre nor any of its zeros lies in the scan");

  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  const double B[6] = {0, 40, 0.5, 12, 1.0, 0};  // zeros 6.3 mm apart, the centre 2 mm beyond the scan
  for (int k = 1; k <= 5; ++k) b[k] = B[k];
  std::vector<double> x, y;
  std::mt19937_64 rng(9);
  std::normal_distribution<double> noise(0.0, 0.3);
  for (int i = 0; i < 4000; ++i) {
    x.push_back(-10 + 20.0 * i / 3999);
    y.push_back(fit::fitunit::MODEL1(x.back(), b) + noise(rng));
  }
  const fit::autofit::TRESULT s = fit::autofit::FIT(x, y);
  ASSERT_TRUE(s.ok()) << s.message.toStdString();
  EXPECT_EQ(s.model, TMODEL::SINGLE);
}

// λ from w for an edge of any length (a short one is fitted on every sample
// by its screening fit already).
TEST(AutoFitFinal, LambdaFromWForAShortEdge) {
  for (int n : {500, 1500, 6000}) {
    SCOPED_TRACE(n);
    std::vector<double> x, y;
    std::mt19937_64 rng(9);
    std::normal_distribution<double> noise(0.0, 0.2);
    const double w = 0.3;  // √(λL/2) for λ 632.8 nm, L ≈ 284 mm
    const double L = 2 * w * w / 632.8e-6;
    for (int i = 0; i < n; ++i) {
      x.push_back(-4 + 12.0 * i / (n - 1));
      y.push_back(40 * fit::edgemodel::INTENSITY((x.back() - 1.0) / w) + 0.8 + noise(rng));
    }
    fit::autofit::TOPTIONS o;
    o.distMm = L;
    const fit::autofit::TRESULT r = fit::autofit::FIT(x, y, o);
    ASSERT_EQ(r.model, TMODEL::EDGE);
    const fit::fitresult::TRESULT& f = r.fit.result;
    ASSERT_TRUE(std::isfinite(f.WLAMBDA)) << "no lambda from w";
    EXPECT_LT(std::fabs(f.WLAMBDA - 632.8), 4 * f.SWLAMBDA) << f.WLAMBDA << " +- " << f.SWLAMBDA;
  }
}

// A laser whose power changes along the scan makes the pattern brighter on
// one side; the fit shifts the centre to balance it, with residuals at the
// noise. The asymmetry is said, with the change it implies and its sign;
// a steady laser says nothing of it (single and double slits, rising and
// falling X).
TEST(AutoFitAsymmetry, ADriftingLaserIsSaid) {
  struct TDRIFT {
    double drift;  // change of the light across the scan (fraction)
    bool two, falling;
  };
  const TDRIFT cases[] = {
      {0, false, false}, {0, true, true}, {0.15, false, false}, {-0.15, false, true}, {0.12, true, false}};
  for (const TDRIFT& c : cases) {
    SCOPED_TRACE(testing::Message() << c.drift << (c.two ? " double" : " single")
                                    << (c.falling ? " falling" : ""));
    nlfit::TVECTOR b;
    nlfit::DIMVECTOR(b, 5);
    const double B[6] = {0, 40, 0.5, 1.5, 1.0, 2.0};
    for (int k = 1; k <= 5; ++k) b[k] = B[k];
    std::mt19937_64 rng(31);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<double> x, y;
    const int n = 8000;
    for (int i = 0; i < n; ++i) {
      const double share = double(i) / (n - 1);  // of the scan's time
      const double xi = c.falling ? 20 - 40 * share : -20 + 40 * share;
      const double m = (c.two ? fit::fitunit::MODEL2 : fit::fitunit::MODEL1)(xi, b) - B[4];
      x.push_back(xi);
      y.push_back(m * (1 + c.drift * (share - 0.5)) + B[4] + noise(rng));
    }
    const fit::autofit::TRESULT r = fit::autofit::FIT(x, y);
    ASSERT_EQ(r.model, c.two ? TMODEL::DOUBLE : TMODEL::SINGLE);
    const QString all = r.warnings.join(QLatin1Char('\n'));
    const bool said = all.contains(QStringLiteral("not symmetric about its centre"));
    EXPECT_EQ(said, c.drift != 0) << all.toStdString();
    if (c.drift != 0) {
      // The change along X: a drift in time that falls with X rises along it.
      const double alongX = c.falling ? -c.drift : c.drift;
      EXPECT_EQ(all.contains(QStringLiteral("changed by -")), alongX < 0) << all.toStdString();
    }
  }
}

// A sensor with an opening reads the pattern averaged over it; fitted as a
// point sensor, the pattern is said to look smoothed, with a width near the
// opening's. A point sensor's profile says nothing of it (each model).
TEST(AutoFitSmoothing, AnApertureNotGivenIsSaid) {
  struct TCASE {
    TMODEL model;
    double a;  // the sensor's width (mm)
  };
  // First zero at π/0.5 = 6.3 mm; the double's fringes 1.6 mm apart; w 0.6 mm.
  const TCASE cases[] = {{TMODEL::SINGLE, 0},   {TMODEL::SINGLE, 1.5}, {TMODEL::DOUBLE, 0},
                         {TMODEL::DOUBLE, 0.4}, {TMODEL::EDGE, 0},     {TMODEL::EDGE, 0.5}};
  for (const TCASE& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.model) << " a " << c.a);
    nlfit::TVECTOR b;
    nlfit::DIMVECTOR(b, 5);
    const double B[6] = {c.a, 40, 0.5, 1.5, 1.0, 2.0}, E[6] = {c.a, 40, 1.5, 0.6, 1.0, 0};
    for (int k = 0; k <= 5; ++k) b[k] = c.model == TMODEL::EDGE ? E[k] : B[k];
    const nlfit::TREGFUNC f = fit::aperture::MODELFUNC(c.model, 1);
    std::mt19937_64 rng(57);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<double> x, y;
    for (int i = 0; i < 8000; ++i) {
      x.push_back(-20 + 40.0 * i / 7999);
      y.push_back(f(x.back(), b) + noise(rng));
    }
    const fit::autofit::TRESULT r = fit::autofit::FIT(x, y);
    ASSERT_TRUE(r.ok());
    const QString all = r.warnings.join(QLatin1Char('\n'));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("looks smoothed, as a sensor ([0-9.]+) mm wide")).match(all);
    EXPECT_EQ(m.hasMatch(), c.a > 0) << all.toStdString();
    if (c.a > 0 && m.hasMatch()) {
      const double said = m.captured(1).toDouble();
      EXPECT_GT(said, 0.6 * c.a);
      EXPECT_LT(said, 1.4 * c.a);
    }
  }
}

// A single slit (I0 40 mV, k1 0.3 /mm, x0 1.5 mm) or a straight edge (I0
// 40 mV, edge −6 mm, w 0.3 mm) over a background A (mV): 2000 samples from
// −30 to 30 mm with 0.3 mV of noise (seed). Its parameters into b.
void slitOrEdge(TMODEL model, double A, uint64_t seed, nlfit::TVECTOR& b, std::vector<double>& x,
                std::vector<double>& y) {
  nlfit::DIMVECTOR(b, 5);
  const double S[6] = {0, 40, 0.3, 1.5, A, 0}, E[6] = {0, 40, -6, 0.3, A, 0};
  for (int k = 1; k <= 5; ++k) b[k] = model == TMODEL::EDGE ? E[k] : S[k];
  const nlfit::TREGFUNC f = fit::aperture::MODELFUNC(model, 1);
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> noise(0.0, 0.3);
  for (int i = 0; i < 2000; ++i) {
    x.push_back(-30 + 60.0 * i / 1999);
    y.push_back(f(x.back(), b) + noise(rng));
  }
}

// An ADC with 2.44 mV steps over a dark room (a background of a tenth of a
// mV) reads the dark as 0 and rounds the pattern's faint wings down: the
// fitted background may end a little below 0. That is a dark room, not a
// sign of no pattern (single slit and edge).
TEST(AutoFitQuantised, ADarkRoomReadAsZeroIsAPattern) {
  for (TMODEL model : {TMODEL::SINGLE, TMODEL::EDGE}) {
    SCOPED_TRACE(static_cast<int>(model));
    nlfit::TVECTOR b;
    std::vector<double> x, y;
    slitOrEdge(model, 0.1, 3, b, x, y);
    for (double& v : y) v = std::max(0.0, 2.44 * std::round(v / 2.44));
    const fit::autofit::TRESULT r = fit::autofit::FIT(x, y);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.model, model);
  }
}

// The automatic fit of a generated edge: an edge, found, with I0, the edge
// and w within 4 σ of the truth.
fit::autofit::TRESULT edgeWithinFourSigma(const imperfectset::TPROFILE& p) {
  EXPECT_EQ(p.truth.pattern, imperfectset::TPATTERN::EDGE);
  fit::autofit::TRESULT r = fit::autofit::FIT(p.x, p.y);
  EXPECT_TRUE(r.ok()) << r.message.toStdString();
  EXPECT_EQ(r.model, TMODEL::EDGE);
  const fit::fitresult::TRESULT& f = r.fit.result;
  for (int k = 1; k <= 3; ++k)
    EXPECT_LE(std::fabs(f.B[k] - p.truth.B[k]), 4 * f.SIGMA[k])
        << "B" << k << " " << f.B[k] << " ± " << f.SIGMA[k] << " against " << p.truth.B[k];
  return r;
}

// Generated edges read through 2.44 mV steps, none of which the automatic
// fit once placed within 4 σ:
// - two over a dark room, with noise of 0.27 mV and with none: the dark
//   reads 0, the background the least squares want lies a little below 0,
//   and the first fringe's top rounds to the highest code, which it passes
//   by less than half a step. Held at 0, the background stopped the fits
//   where they started (w off by 226 and 150 σ); the top code was taken for
//   a ceiling;
// - two over noise of a fifth and a third of a step: their far fringes,
//   smaller than a step, are rounded away, and w or the edge moved with the
//   lattice by 7 and 4 σ of the rounding's linear effect. The σ now cover
//   the spread of refits of the fitted pattern read again through shifted
//   lattices.
// Every parameter but A lands within 4 σ, with no word of A's limit and no
// clipping.
TEST(AutoFitQuantised, EdgesThroughCoarseStepsLandWithinFourSigma) {
  struct TCASE {
    imperfectset::TKIND kind;
    uint32_t index, seedSet;
  };
  for (const TCASE& c :
       {TCASE{imperfectset::TKIND::ADC244, 35, 1}, TCASE{imperfectset::TKIND::ADC244CLEAN, 53, 1},
        TCASE{imperfectset::TKIND::ADC244, 47, 1}, TCASE{imperfectset::TKIND::ADC244, 50, 2}}) {
    const imperfectset::TPROFILE p = imperfectset::MAKE(c.kind, c.index, c.seedSet);
    SCOPED_TRACE(std::string(imperfectset::KINDNAME(c.kind)) + " #" + std::to_string(c.index) + " of set " +
                 std::to_string(c.seedSet));
    const fit::autofit::TRESULT r = edgeWithinFourSigma(p);
    const QString all = r.warnings.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QStringLiteral("lower limit"))) << all.toStdString();
    EXPECT_EQ(r.saturated, 0);
  }
}

// Noise-free edges in 2.44 mV steps whose far fringes are rounded away:
// - two where the lowest sum of squares lies two fringes from the one the
//   walk from the continuation's minimum stopped at (the sums rise from it
//   one fringe either way, then fall; and the screening samples rank the
//   minima otherwise than every sample does): every minimum up to four
//   fringes either way is fitted, and the lowest on every sample is the
//   result, within a few units of χ² of the fit from the truth's (62 and 16
//   above it before);
// - two where the lattice moves the lowest minimum a few fringes (the other
//   minima 17 and 2 Δχ² above it): the σ cover the spread of refits of the
//   pattern read through shifted lattices, each walked a fringe at a time to
//   lower minima beside it (w 10.6 and 4.5 σ off before).
TEST(AutoFitQuantised, NoiseFreeEdgesFindTheLowestMinimumAndCoverTheLattice) {
  struct TCASE {
    uint32_t index, seedSet;
  };
  for (const TCASE& c : {TCASE{17, 1}, TCASE{56, 2}, TCASE{20, 2}, TCASE{14, 2}}) {
    const imperfectset::TPROFILE p = imperfectset::MAKE(imperfectset::TKIND::ADC244CLEAN, c.index, c.seedSet);
    SCOPED_TRACE("#" + std::to_string(c.index) + " of set " + std::to_string(c.seedSet));
    const fit::autofit::TRESULT r = edgeWithinFourSigma(p);
    const fit::fitresult::TRESULT& f = r.fit.result;
    fit::fitcore::TINPUT in;
    in.model = TMODEL::EDGE;
    in.side = p.truth.side;
    in.X = p.x;
    in.Y = p.y;
    for (int k = 1; k <= 4; ++k) in.B[k] = p.truth.B[k];
    // Within a few units of χ² of the truth's minimum, or below it.
    const double dchi2 = (fit::fitcore::SSR(r.fit) - fit::fitcore::SSR(fit::fitcore::FIT(in))) / (f.S * f.S);
    EXPECT_LE(dchi2, 5);
  }
}

// Noise-free readings in 2.44 mV steps: the rounding errors are a fixed
// pattern of the intensities, which may sit near half a step off wherever the
// light changes little, and which the tests of the residuals once took for a
// misfit (an asymmetry, a smoothing). Three generated slits of that kind,
// each once warned, get no warning but the notes on A.
TEST(AutoFitQuantised, NoiseFreeRoundingIsNoMisfit) {
  struct TCASE {
    uint32_t index, seedSet;
  };
  for (const TCASE& c : {TCASE{33, 1}, TCASE{51, 1}, TCASE{27, 2}}) {
    const imperfectset::TPROFILE p = imperfectset::MAKE(imperfectset::TKIND::ADC244CLEAN, c.index, c.seedSet);
    SCOPED_TRACE("#" + std::to_string(c.index) + " of set " + std::to_string(c.seedSet));
    const fit::autofit::TRESULT r = fit::autofit::FIT(p.x, p.y);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    for (const QString& w : r.warnings) EXPECT_TRUE(w.contains(QStringLiteral(" A "))) << w.toStdString();
  }
}

// A fit from a start outside the bounds (another fit's result, whose last
// undamped step left them) starts on the bound and converges; outside,
// every point the engine tried was 1e30 and it ended where it began.
TEST(FitCore, AStartOutsideTheBoundsStartsOnThem) {
  for (TMODEL model : {TMODEL::SINGLE, TMODEL::EDGE}) {
    SCOPED_TRACE(static_cast<int>(model));
    nlfit::TVECTOR b;
    fit::fitcore::TINPUT in;
    in.model = model;
    slitOrEdge(model, 2.0, 5, b, in.X, in.Y);
    for (int k = 1; k <= 5; ++k) in.B[k] = b[k];
    in.B[1] *= 1.05;
    in.B[4] = -0.5;  // the background below its bound 0
    const fit::fitcore::TOUTPUT out = fit::fitcore::FIT(in);
    ASSERT_EQ(out.summary.STATE, nlfit::TENDSTATE::CONVERGED);
    ASSERT_TRUE(out.result.valid);
    for (int k = 1; k <= 4; ++k)
      EXPECT_LE(std::fabs(out.B[k] - b[k]), 4 * out.result.SIGMA[k]) << "B" << k << " " << out.B[k];
  }
}

// From the minimum of a thinned set of the samples, the Gauss-Newton steps
// bring a fit of every sample so near its minimum that it converges in one
// iteration. Through an aperture the far fringes are washed out to near the
// noise and each step falls short by the same share (there the steps go on
// along their direction while the sum falls); the point edge needs no more.
TEST(FitCore, GaussNewtonStartsLeaveTheFitOneIteration) {
  for (double a : {0.31, 0.0}) {
    SCOPED_TRACE(a);
    nlfit::TVECTOR b;
    nlfit::DIMVECTOR(b, 5);
    const double E[6] = {a, 40, -4, 0.55, 1.8, 0};
    for (int k = 0; k <= 5; ++k) b[k] = E[k];
    const nlfit::TREGFUNC f = fit::aperture::MODELFUNC(TMODEL::EDGE, 1);
    std::mt19937_64 rng(42);
    std::normal_distribution<double> noise(0.0, 0.3);
    fit::fitcore::TINPUT all, few;
    all.model = few.model = TMODEL::EDGE;
    all.apertureMm = few.apertureMm = a;
    for (int i = 0; i < 20000; ++i) {
      all.X.push_back(-20 + 0.002 * i);
      all.Y.push_back(f(all.X.back(), b) + noise(rng));
      if (i % 10 == 0) {
        few.X.push_back(all.X.back());
        few.Y.push_back(all.Y.back());
      }
    }
    for (int k = 1; k <= 4; ++k) few.B[k] = b[k] * (1 + 1e-4 * k);
    few.tol = 1e-5;
    const fit::fitcore::TOUTPUT start = fit::fitcore::FIT(few);
    ASSERT_EQ(start.summary.STATE, nlfit::TENDSTATE::CONVERGED);
    for (int k = 1; k <= 4; ++k) all.B[k] = start.B[k];
    const fit::fitcore::TOUTPUT plain = fit::fitcore::FIT(all);
    fit::fitcore::GAUSSNEWTON(all);
    const fit::fitcore::TOUTPUT out = fit::fitcore::FIT(all);
    ASSERT_EQ(out.summary.STATE, nlfit::TENDSTATE::CONVERGED);
    EXPECT_EQ(out.summary.ITERATIONS, 1);
    // The same minimum (where the valley is flat the engine's own stop
    // leaves it a few hundredths of a σ along it), not a higher one.
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(out.B[k], plain.B[k], 0.05 * plain.result.SIGMA[k]) << "B" << k;
    EXPECT_LE(fit::fitcore::SSR(out), fit::fitcore::SSR(plain) * (1 + 1e-9));
  }
}

// A sensor whose response falls off towards its top (I_s·I/(I_s + I), no
// hard ceiling) flattens the peaks; the fit follows with residuals near the
// noise. The flattening is said, with the peak's shortfall against a linear
// sensor near the true one; a linear sensor says nothing of it (single and
// double slit, edge).
TEST(AutoFitCompression, ASoftlySaturatingSensorIsSaid) {
  struct TCASE {
    TMODEL model;
    double Is;  // mV; 0: a linear sensor
  };
  const TCASE cases[] = {{TMODEL::SINGLE, 0},   {TMODEL::SINGLE, 400}, {TMODEL::DOUBLE, 0},
                         {TMODEL::DOUBLE, 400}, {TMODEL::EDGE, 0},     {TMODEL::EDGE, 400}};
  for (const TCASE& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.model) << " Is " << c.Is);
    nlfit::TVECTOR b;
    nlfit::DIMVECTOR(b, 5);
    const double B[6] = {0, 40, 0.5, 1.5, 1.0, 2.0}, E[6] = {0, 40, 1.5, 0.6, 1.0, 0};
    for (int k = 1; k <= 5; ++k) b[k] = c.model == TMODEL::EDGE ? E[k] : B[k];
    const nlfit::TREGFUNC f = fit::aperture::MODELFUNC(c.model, 1);
    std::mt19937_64 rng(91);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<double> x, y;
    for (int i = 0; i < 8000; ++i) {
      x.push_back(-20 + 40.0 * i / 7999);
      const double I = f(x.back(), b) - b[4];
      y.push_back((c.Is > 0 ? c.Is * I / (c.Is + I) : I) + b[4] + noise(rng));
    }
    const fit::autofit::TRESULT r = fit::autofit::FIT(x, y);
    ASSERT_TRUE(r.ok());
    const QString all = r.warnings.join(QLatin1Char('\n'));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("the peak reads ([0-9.]+) % below a linear sensor")).match(all);
    EXPECT_EQ(m.hasMatch(), c.Is > 0) << all.toStdString();
    if (c.Is > 0 && m.hasMatch()) {
      // The peak I0·(1 − I0/(Is + I0)) of I0 read: 9 % low at the central
      // maximum (the edge's first maximum, 1.37·I0, 12 %).
      const double said = m.captured(1).toDouble();
      EXPECT_GT(said, 4.0);
      EXPECT_LT(said, 16.0);
    }
  }
}

// A straight edge near the end of the scan, its shadow (or its light) a
// twentieth of the scan: the ends still count as different, and the edge is
// found (both sides, rising and falling X).
TEST(AutoFitEdge, AnEdgeNearTheEndOfTheScanIsFound) {
  for (int side : {1, -1})
    for (bool falling : {false, true}) {
      SCOPED_TRACE(testing::Message() << "side " << side << (falling ? " falling" : ""));
      nlfit::TVECTOR b;
      nlfit::DIMVECTOR(b, 5);
      // The scan runs from −8 to 47 mm; the edge at 45 mm (side −1: the
      // shadow beyond it) or at −6 mm (side +1: the light beyond it).
      const double E[6] = {0, 57, side < 0 ? 45.0 : -6.0, 0.39, 0.8, 0};
      for (int k = 1; k <= 5; ++k) b[k] = E[k];
      const nlfit::TREGFUNC f = fit::edgemodel::MODELFUNC(side);
      std::mt19937_64 rng(23);
      std::normal_distribution<double> noise(0.0, 0.8);
      std::vector<double> x, y;
      for (int i = 0; i < 8000; ++i) {
        const double t = double(i) / 7999;
        x.push_back(falling ? 47 - 55 * t : -8 + 55 * t);
        y.push_back(f(x.back(), b) + noise(rng));
      }
      const fit::autofit::TRESULT r = fit::autofit::FIT(x, y);
      ASSERT_TRUE(r.ok()) << r.message.toStdString();
      ASSERT_EQ(r.model, TMODEL::EDGE);
      EXPECT_LE(std::fabs(r.fit.result.B[2] - E[2]), 4 * r.fit.result.SIGMA[2]);
      EXPECT_LE(std::fabs(r.fit.result.B[3] - E[3]), 4 * r.fit.result.SIGMA[3]);
    }
}

// A double slit clipped at 80 to 95 % of its peak: the top samples say "at
// least this much", and the fit keeps its centre on the right fringe.
TEST(AutoFitClipped, ADoubleSlitClippedKeepsItsFringe) {
  std::mt19937_64 rng(90);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> noise(0.0, 0.3);
  for (double level : {0.8, 0.9, 0.95}) {
    SCOPED_TRACE(testing::Message() << "clipped at " << level);
    int right = 0, warned = 0;
    for (int k = 0; k < 10; ++k) {
      const double I0 = 50 + 20 * u(rng), k1 = 0.4 + 0.2 * u(rng), x0 = -2 + 4 * u(rng), A = 1 + u(rng);
      const double k2 = (4 + 2 * u(rng)) * k1;
      nlfit::TVECTOR b;
      nlfit::DIMVECTOR(b, 5);
      const double B[6] = {0, I0, k1, x0, A, k2};
      for (int i = 1; i <= 5; ++i) b[i] = B[i];
      const double ceiling = level * (I0 + A);
      std::vector<double> x, y;
      for (int i = 0; i < 3000; ++i) {
        x.push_back(x0 - 25 + 50.0 * i / 2999);
        y.push_back(std::min(fit::fitunit::MODEL2(x.back(), b) + noise(rng), ceiling));
      }
      const fit::autofit::TRESULT r = fit::autofit::FIT(x, y);
      ASSERT_EQ(r.model, TMODEL::DOUBLE) << k;
      // The fringes lie π/k2 apart: the right one is within half of that.
      if (std::fabs(r.fit.result.B[3] - x0) < 0.5 * M_PI / k2) ++right;
      if (r.warnings.join(' ').contains(QStringLiteral("saturated"))) ++warned;
    }
    EXPECT_GE(right, 9);
    EXPECT_EQ(warned, 10) << "the clipping is said";
  }
}

// Several samples on the top code of a quantised profile are not clipping,
// with noise or without (the top code then lies up to a step below the
// model's peak).
TEST(AutoFitClipped, AQuantisedTopIsNotSaturation) {
  std::mt19937_64 rng(244);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> gauss(0.0, 1.0);
  for (const double sigma : {0.3, 0.0})
    for (double step : {0.5, 2.44}) {
      auto noise = [&](std::mt19937_64& g) { return sigma * gauss(g); };
      for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(testing::Message() << step << " mV steps, noise " << sigma << " mV, profile " << k);
        nlfit::TVECTOR b;
        nlfit::DIMVECTOR(b, 5);
        const double B[6] = {0, 30 + 20 * u(rng), 0.5 + 0.3 * u(rng), -2 + 4 * u(rng), 1 + u(rng), 0};
        for (int i = 1; i <= 5; ++i) b[i] = B[i];
        std::vector<double> x, y;
        for (int i = 0; i < 2000; ++i) {
          x.push_back(B[3] - 20 + 40.0 * i / 1999);
          y.push_back(step * std::round((fit::fitunit::MODEL1(x.back(), b) + noise(rng)) / step));
        }
        const fit::autofit::TRESULT r = fit::autofit::FIT(x, y);
        ASSERT_EQ(r.model, TMODEL::SINGLE);
        EXPECT_EQ(r.saturated, 0);
        EXPECT_FALSE(r.warnings.join(' ').contains(QStringLiteral("saturated")))
            << r.warnings.join(' ').toStdString();
      }
    }
}

// The same profile fitted on two threads at once gives the same bits as on one.
TEST(AutoFitThreads, SameResultOnTwoThreadsAtOnce) {
  std::vector<double> x1, y1, x2, y2;
  make(CASES[0], x1, y1);
  make(CASES[8], x2, y2);
  const fit::autofit::TRESULT a = fit::autofit::FIT(x1, y1), b = fit::autofit::FIT(x2, y2);
  fit::autofit::TRESULT ta, tb;
  std::thread t1([&] { ta = fit::autofit::FIT(x1, y1); });
  std::thread t2([&] { tb = fit::autofit::FIT(x2, y2); });
  t1.join();
  t2.join();
  // The same bits, compared through integers.
  auto bits = [](double v) {
    uint64_t u = 0;
    std::memcpy(&u, &v, sizeof v);
    return u;
  };
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(bits(a.fit.B[k]), bits(ta.fit.B[k])) << k;
    EXPECT_EQ(bits(b.fit.B[k]), bits(tb.fit.B[k])) << k;
  }
}

}  // namespace
