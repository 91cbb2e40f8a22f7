// Fits with the sensor's aperture: generated single slits, double slits and
// straight edges recorded through an opening of 0.1 to 2 first-zero widths
// (noise 0.3 mV) fitted by the automatic fit with the aperture given land
// within 4 σ on every parameter, and without it the lack-of-fit warning says
// the model does not describe them; a fit with no aperture is the point
// sensor's fit bit for bit; the aperture reaches the result, its CSV column
// and the line under the formula.
#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "fit/aperture.h"
#include "fit/autofit.h"
#include "fit/edgefit.h"
#include "fit/fitcsv.h"
#include "fit/fitunit.h"
#include "fit/noise.h"
#include "fit/overlaytext.h"
#include "imperfect_set.h"

namespace {

using fit::TMODEL;

struct TCASE {
  const char* name;
  TMODEL model;
  double B[6];    // B[0] the aperture in first-zero widths; slits: I0, k1, x0, A, k2; edge: I0, edge, w, A
  int32_t n;      // samples
  double from;    // scan from here to −from... in steps of 2·|from|/(n − 1)
  bool lackFits;  // without the aperture the lack-of-fit warning fires (or no fit is had)
};

// The pattern's first-zero width (mm): π/k1 for the slits, the spacing of
// the edge's first two maxima.
double zeroWidth(const TCASE& c) {
  return c.model == TMODEL::EDGE ? c.B[3] * (fit::edgefit::VMAX2 - fit::edgefit::VMAX1) : M_PI / c.B[2];
}

void make(const TCASE& c, std::vector<double>& x, std::vector<double>& y) {
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  for (int k = 1; k <= 5; ++k) b[k] = c.B[k];
  b[0] = c.B[0] * zeroWidth(c);
  const nlfit::TREGFUNC f = fit::aperture::MODELFUNC(c.model, 1);
  std::mt19937_64 rng(7);
  std::normal_distribution<double> noise(0.0, 0.3);
  for (int32_t k = 0; k < c.n; ++k) {
    const double v = c.from - 2 * c.from * k / (c.n - 1);
    x.push_back(v);
    y.push_back(f(v, b) + noise(rng));
  }
}

class ApertureFit : public ::testing::TestWithParam<TCASE> {};

TEST_P(ApertureFit, LandsWithinFourSigmaWithTheApertureAndMissesWithout) {
  const TCASE& c = GetParam();
  std::vector<double> x, y;
  make(c, x, y);
  fit::autofit::TOPTIONS options;
  options.model = c.model;
  options.apertureMm = c.B[0] * zeroWidth(c);
  const fit::autofit::TRESULT r = fit::autofit::FIT(x, y, options);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  const fit::fitresult::TRESULT& f = r.fit.result;
  EXPECT_EQ(f.APERTURE, options.apertureMm);
  EXPECT_EQ(r.fit.B[0], options.apertureMm);
  const int last = c.model == TMODEL::DOUBLE ? 5 : 4;
  for (int k = 1; k <= last; ++k)
    EXPECT_LE(std::fabs(f.B[k] - c.B[k]), 4 * f.SIGMA[k]) << "B" << k << " " << f.B[k] << " ± " << f.SIGMA[k];
  // The residuals are the noise: no lack of fit.
  EXPECT_LT(f.S, fit::noise::LACKOFFIT(f.N) * f.NOISE);

  // The point model on the same samples misses the smoothed pattern: the
  // lack-of-fit warning, or no fit at all.
  options.apertureMm = 0;
  const fit::autofit::TRESULT point = fit::autofit::FIT(x, y, options);
  const fit::fitresult::TRESULT& p = point.fit.result;
  const bool warned = !point.ok() || (p.NOISE > 0 && p.S > fit::noise::LACKOFFIT(p.N) * p.NOISE);
  EXPECT_EQ(warned, c.lackFits) << "s " << p.S << ", noise " << p.NOISE << " " << point.message.toStdString();
}

const TCASE CASES[] = {
    {"single_tenth", TMODEL::SINGLE, {0.1, 48, 0.62, 4.2, 1.5, 0}, 20000, -20, false},
    {"single_half", TMODEL::SINGLE, {0.5, 48, 0.62, 4.2, 1.5, 0}, 2000, -20, true},
    {"single_one", TMODEL::SINGLE, {1.0, 48, 0.62, 4.2, 1.5, 0}, 8000, -20, true},
    {"single_two", TMODEL::SINGLE, {2.0, 48, 0.62, 4.2, 1.5, 0}, 20000, -25, true},
    {"double_tenth", TMODEL::DOUBLE, {0.1, 62, 0.45, 3.0, 1.2, 2.2}, 20000, -20, true},
    {"double_half", TMODEL::DOUBLE, {0.5, 62, 0.45, 3.0, 1.2, 2.2}, 5000, -20, true},
    {"double_one", TMODEL::DOUBLE, {1.0, 62, 0.45, 3.0, 1.2, 2.2}, 20000, -20, true},
    {"edge_tenth", TMODEL::EDGE, {0.1, 40, -4.0, 0.55, 1.8, 0}, 20000, -20, true},
    {"edge_half", TMODEL::EDGE, {0.5, 40, -4.0, 0.55, 1.8, 0}, 4000, -20, true},
    {"edge_two", TMODEL::EDGE, {2.0, 40, -4.0, 0.55, 1.8, 0}, 20000, -20, true},
};

INSTANTIATE_TEST_SUITE_P(Generated, ApertureFit, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<TCASE>& i) { return std::string(i.param.name); });

// The automatic choice with the aperture given finds a double slit whose
// fringes the opening averages down, and where it is wider than a fringe
// turns over (their contrast sin(k2·a)/(k2·a) is negative from one fringe
// period to two): the brightest fringe recorded is then beside the centre.
// k2·a is 1.5, 5.1 (turned over) and 6.9 here.
TEST(ApertureFit, TheAutomaticChoiceFindsADoubleSlitThroughAWideOpening) {
  for (double widths : {0.1, 0.33, 0.45}) {
    SCOPED_TRACE(widths);
    const TCASE c{"double", TMODEL::DOUBLE, {widths, 62, 0.45, 3.0, 1.2, 2.2}, 6000, -20, true};
    std::vector<double> x, y;
    make(c, x, y);
    fit::autofit::TOPTIONS options;
    options.apertureMm = c.B[0] * zeroWidth(c);
    const fit::autofit::TRESULT r = fit::autofit::FIT(x, y, options);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    ASSERT_EQ(r.model, TMODEL::DOUBLE);
    const fit::fitresult::TRESULT& f = r.fit.result;
    for (int k = 1; k <= 5; ++k)
      EXPECT_LE(std::fabs(f.B[k] - c.B[k]), 4 * f.SIGMA[k])
          << "B" << k << " " << f.B[k] << " ± " << f.SIGMA[k];
  }
}

// The automatic fit of a generated profile with its aperture given: the
// model, and every parameter within 4 σ of the truth.
void givenWithinFourSigma(const imperfectset::TPROFILE& p, TMODEL model) {
  ASSERT_EQ(p.truth.pattern, model == TMODEL::EDGE     ? imperfectset::TPATTERN::EDGE
                             : model == TMODEL::DOUBLE ? imperfectset::TPATTERN::DOUBLE
                                                       : imperfectset::TPATTERN::SINGLE);
  fit::autofit::TOPTIONS options;
  options.apertureMm = p.truth.aperture;
  const fit::autofit::TRESULT r = fit::autofit::FIT(p.x, p.y, options);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  ASSERT_EQ(r.model, model);
  const fit::fitresult::TRESULT& f = r.fit.result;
  for (int k = 1; k <= fit::fitcore::NPARAMS(model); ++k)
    EXPECT_LE(std::fabs(f.B[k] - p.truth.B[k]), 4 * f.SIGMA[k])
        << "B" << k << " " << f.B[k] << " ± " << f.SIGMA[k] << " against " << p.truth.B[k];
}

// Generated lab-like profiles (1 mV noise or so) of double slits whose
// fringes an opening about one fringe wide leaves at 1.2 % to 2.4 % contrast,
// and one nearly two fringes wide (5 % contrast under an envelope averaged
// over 1.4 of its zero widths). The single slit once won the choice on each;
// with the aperture given the double slit is found, within 4 σ.
TEST(ApertureFit, FaintFringesThroughAnOpeningAboutAFringeWideAreFound) {
  struct TFAINT {
    uint32_t index, seedSet;
  };
  for (const TFAINT& c : {TFAINT{34, 1}, TFAINT{22, 1}, TFAINT{13, 2}, TFAINT{40, 2}}) {
    SCOPED_TRACE("#" + std::to_string(c.index) + " of set " + std::to_string(c.seedSet));
    givenWithinFourSigma(imperfectset::MAKE(imperfectset::TKIND::APERTURE, c.index, c.seedSet),
                         TMODEL::DOUBLE);
  }
}

// Generated straight edges through an opening about one w wide, fitted with
// it given: their sums of squares have minima nearly as low (1.7 to 4.3 in
// χ² apart) two to fourteen of the far fringes' spacings away, where the
// minimum one spacing away is none (the opening washes those fringes out).
// The minima up to sixteen spacings either way are fitted; the lowest is
// the result and its σ cover the others (w 4.2, 6.8 and 7.2 σ off before).
TEST(ApertureFit, EdgesWithMinimaNearlyAsLowFringesAwayAreCovered) {
  struct TEDGE {
    uint32_t index, seedSet;
  };
  for (const TEDGE& c : {TEDGE{20, 3}, TEDGE{41, 3}, TEDGE{56, 3}}) {
    SCOPED_TRACE("#" + std::to_string(c.index) + " of set " + std::to_string(c.seedSet));
    givenWithinFourSigma(imperfectset::MAKE(imperfectset::TKIND::APERTURE, c.index, c.seedSet), TMODEL::EDGE);
  }
}

// The aperture fitted as a parameter too, from no start given: where the
// opening leaves the pattern's shape to see (the single slit up to a zero
// width, the straight edge up to two fringe spacings, the double slit up to
// a fifth of its envelope's zero width, about one fringe) it comes back
// within 4 σ, with every other parameter; a point sensor's profile gives
// the lower limit and says so, or an aperture within 4 σ of none. A sensor
// that also saturated (single_half_clipped) has its top fitted as clipped.
struct TFITTEDCASE {
  const char* name;
  TMODEL model;
  double B[6];      // B[0] in first-zero widths, as in TCASE
  double clip = 0;  // the sensor saturated at this share of the recorded peak (0: it did not)
};

class ApertureFitted : public ::testing::TestWithParam<TFITTEDCASE> {};

TEST_P(ApertureFitted, ComesBackWithinFourSigma) {
  const TFITTEDCASE& f = GetParam();
  TCASE c{f.name, f.model, {}, 20000, -20, false};
  std::copy(f.B, f.B + 6, c.B);
  std::vector<double> x, y;
  make(c, x, y);
  if (f.clip > 0) {
    const double top = f.clip * *std::max_element(y.begin(), y.end());
    for (double& v : y) v = std::min(v, top);
  }
  fit::autofit::TOPTIONS options;
  options.model = c.model;
  options.fitAperture = true;
  const fit::autofit::TRESULT r = fit::autofit::FIT(x, y, options);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  const fit::fitresult::TRESULT& R = r.fit.result;
  EXPECT_TRUE(R.APERTUREFITTED);
  EXPECT_EQ(r.saturated > 0, f.clip > 0);
  EXPECT_EQ(r.apertureMm, R.APERTURE);
  const double a = c.B[0] * zeroWidth(c);
  const QString warnings = fit::fitresult::WARNINGS(R, QLocale::c()).join(QLatin1Char('\n'));
  if (R.APERTURELOWER) {
    EXPECT_EQ(a, 0.0);
    EXPECT_TRUE(warnings.contains(QLatin1String("the aperture ended on its lower limit")))
        << warnings.toStdString();
  } else {
    EXPECT_LE(std::fabs(R.APERTURE - a), 4 * R.SAPERTURE) << R.APERTURE << " ± " << R.SAPERTURE;
    // The line under the formula gives it with its σ.
    const QString line = fit::fitresult::APERTURELINE(R, QLocale::c());
    EXPECT_TRUE(line.contains(QStringLiteral(" \u00B1 ")) &&
                line.endsWith(QLatin1String("mm (fitted; model averaged over it)")))
        << line.toStdString();
  }
  const int last = c.model == TMODEL::DOUBLE ? 5 : 4;
  for (int k = 1; k <= last; ++k)
    EXPECT_LE(std::fabs(R.B[k] - c.B[k]), 4 * R.SIGMA[k]) << "B" << k << " " << R.B[k] << " ± " << R.SIGMA[k];
}

const TFITTEDCASE FITTED[] = {
    {"single_none", TMODEL::SINGLE, {0, 48, 0.62, 4.2, 1.5, 0}},
    {"single_tenth", TMODEL::SINGLE, {0.1, 48, 0.62, 4.2, 1.5, 0}},
    {"single_half", TMODEL::SINGLE, {0.5, 48, 0.62, 4.2, 1.5, 0}},
    {"single_one", TMODEL::SINGLE, {1.0, 48, 0.62, 4.2, 1.5, 0}},
    {"single_half_clipped", TMODEL::SINGLE, {0.5, 48, 0.62, 4.2, 1.5, 0}, 0.9},
    {"double_none", TMODEL::DOUBLE, {0, 62, 0.45, 3.0, 1.2, 2.2}},
    {"double_twentieth", TMODEL::DOUBLE, {0.05, 62, 0.45, 3.0, 1.2, 2.2}},
    {"double_fifth", TMODEL::DOUBLE, {0.2, 62, 0.45, 3.0, 1.2, 2.2}},
    {"edge_none", TMODEL::EDGE, {0, 40, -4.0, 0.55, 1.8, 0}},
    {"edge_fifth", TMODEL::EDGE, {0.2, 40, -4.0, 0.55, 1.8, 0}},
    {"edge_two", TMODEL::EDGE, {2.0, 40, -4.0, 0.55, 1.8, 0}},
};

INSTANTIATE_TEST_SUITE_P(Generated, ApertureFitted, ::testing::ValuesIn(FITTED),
                         [](const ::testing::TestParamInfo<TFITTEDCASE>& i) {
                           return std::string(i.param.name);
                         });

// No aperture is the point sensor's fit, bit for bit: the fit core's fit
// with the aperture 0 is the engine's fit of the point model itself; with an
// aperture the result says which, and B[0] carries it.
TEST(ApertureFit, NoApertureIsThePointFit) {
  const TCASE c{"", TMODEL::DOUBLE, {0, 62, 0.45, 3.0, 1.2, 2.2}, 3000, -20, false};
  std::vector<double> x, y;
  make(c, x, y);
  fit::fitcore::TINPUT in;
  in.model = TMODEL::DOUBLE;
  in.X = x;
  in.Y = y;
  in.batch = false;
  const double start[6] = {0, 60, 0.44, 3.02, 1.3, 2.18};
  for (int k = 1; k <= 5; ++k) in.B[k] = start[k];
  in.apertureMm = 0;
  const fit::fitcore::TOUTPUT zero = fit::fitcore::FIT(in);

  const auto n = static_cast<int32_t>(x.size());
  nlfit::TVECTOR X, Y, B;
  nlfit::TMATRIX V;
  nlfit::DIMVECTOR(X, n);
  nlfit::DIMVECTOR(Y, n);
  nlfit::DIMVECTOR(B, 5);
  nlfit::DIMMATRIX(V, 5, 5);
  for (int32_t i = 1; i <= n; ++i) {
    X[i] = x[static_cast<size_t>(i - 1)];
    Y[i] = y[static_cast<size_t>(i - 1)];
  }
  for (int k = 1; k <= 5; ++k) B[k] = start[k];
  nlfit::TENGINE engine;
  for (uint8_t k = 1; k <= 5; ++k)
    engine.SETPARAMBOUNDS(k, fit::fitunit::BOUNDS[k].lower, fit::fitunit::BOUNDS[k].upper);
  engine.NLFIT(fit::fitunit::MODEL2, fit::fitunit::DERIVPROC2, X, Y, 1, n, 1000, 1e-8, B, 1, 5, V);
  const auto bits = [](double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
  };
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(bits(zero.B[k]), bits(B[k])) << k;
  EXPECT_EQ(bits(zero.summary.SSR), bits(engine.SUMMARY().SSR));
  EXPECT_EQ(zero.result.APERTURE, 0.0);
  EXPECT_EQ(zero.B[0], 0.0);

  in.apertureMm = 0.3;
  const fit::fitcore::TOUTPUT wide = fit::fitcore::FIT(in);
  EXPECT_EQ(wide.result.APERTURE, 0.3);
  EXPECT_EQ(wide.B[0], 0.3);
  EXPECT_NE(wide.summary.SSR, zero.summary.SSR);
}

// The CSV column aperture_mm stands just before the warnings: 0 for a point
// sensor, the aperture as given otherwise, empty for a file not read; the
// line under the formula names it, for slits and the edge alike, and a point
// sensor's lines are as they always were.
TEST(ApertureFit, CsvColumnAndTheLineUnderTheFormula) {
  const QStringList columns = fit::fitcsv::COLUMNS();
  ASSERT_EQ(columns.size(), 35);
  EXPECT_EQ(columns[33], QStringLiteral("aperture_mm"));
  EXPECT_EQ(columns[34], QStringLiteral("warnings"));
  EXPECT_EQ(fit::fitcsv::UNREADABLEFIELDS(QStringLiteral("f"), QStringLiteral("m"))[33], QString());
  struct TROW {
    TMODEL model;
    double aperture;
    const char* field;
    const char* line;  // in the overlay after the formula, or nullptr
  };
  const TROW rows[] = {
      {TMODEL::SINGLE, 0, "0", nullptr},
      {TMODEL::SINGLE, 0.5, "0.5", "Sensor aperture 0.50 mm (model averaged over it)"},
      {TMODEL::DOUBLE, 0.25, "0.25", "Sensor aperture 0.25 mm (model averaged over it)"},
      {TMODEL::EDGE, 0.04, "0.04", "Sensor aperture 0.0400 mm (model averaged over it)"},
      {TMODEL::EDGE, 0, "0", nullptr},
  };
  for (const TROW& row : rows) {
    SCOPED_TRACE(row.field);
    const TCASE c = row.model == TMODEL::EDGE
                        ? TCASE{"", TMODEL::EDGE, {0, 40, -4.0, 0.55, 1.8, 0}, 2000, -20, false}
                        : TCASE{"", row.model, {0, 62, 0.45, 3.0, 1.2, 2.2}, 2000, -20, false};
    std::vector<double> x, y;
    make(c, x, y);
    fit::autofit::TOPTIONS options;
    options.model = row.model;
    options.apertureMm = row.aperture;
    const fit::autofit::TRESULT r = fit::autofit::FIT(x, y, options);
    ASSERT_TRUE(r.ok());
    const QStringList fields = fit::fitcsv::FIELDS(QStringLiteral("p.txt"), r);
    ASSERT_EQ(fields.size(), 35);
    EXPECT_EQ(fields[33], QLatin1String(row.field));
    fit::overlaytext::TSHOWN shown;
    shown.autoFit = &r;
    shown.autoFormula = QStringList{QStringLiteral("formula")};
    shown.result = &r.fit.result;
    const std::vector<fit::overlaytext::TLINE> lines = fit::overlaytext::LINES(shown);
    // The formula (the slits' given one, the edge's own line under its title).
    const size_t formula = row.model == TMODEL::EDGE ? 1 : 0;
    ASSERT_GT(lines.size(), formula + 1);
    if (row.line) {
      EXPECT_EQ(lines[formula + 1].html, QLatin1String(row.line));
      EXPECT_EQ(lines[formula + 1].ink, fit::overlaytext::TINK::TEXT);
    }
    for (const fit::overlaytext::TLINE& l : lines) {
      if (!row.line) {
        EXPECT_FALSE(l.html.contains(QLatin1String("aperture")));
      }
    }
  }
}

}  // namespace
