// Results a student reports from a fit: standard errors (against an
// independent computation and against the scatter of repeated fits), the
// rounding rule, slit width and separation, the warnings, the chart lines and
// the CSV text.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "csv_rows.h"
#include "example_params.h"
#include "files/measfile.h"
#include "fit/fitresult.h"
#include "fit/fitunit.h"
#include "nlfit/unlfit.h"
#include "state/measurement.h"

using namespace fit::fitunit;
using fit::fitresult::TRESULT;
using nlfit::TVECTOR;

namespace {

constexpr double PI = 3.14159265358979323846;
const double NaN = std::numeric_limits<double>::quiet_NaN();

class Result : public ::testing::Test, public state::TMeasurement, public fit::fitunit::TFitState {
 protected:
  void SetUp() override {
    RESETSTATE();
    RESETFIT();
    QLocale::setDefault(QLocale::c());
  }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

 protected:
  // Starts B at the given parameters, sets the model flags and fits the
  // samples between the two positions (no clipping for Fit 1).
  void fitBetween(double from, double to, bool fit2, const double start[6]) {
    FIT1B = !fit2;
    FIT2B = fit2;
    GETFITINTERVAL(*this, from, to);
    for (int k = 1; k <= 5; ++k) B[k] = start[k];
    FITIMAX = 1e9;
    FITP(*this);
  }

  // Standard errors computed without the engine: a central-difference
  // Jacobian of the model at the fitted parameters over the fitted samples,
  // JᵀJ inverted by Cholesky in long double, s² from the residuals.
  std::vector<double> independentSigmas(int npar) {
    const int32_t N = NN1 - NN0;
    std::vector<std::vector<long double>> a(static_cast<size_t>(npar), std::vector<long double>(npar, 0.0L));
    long double ssr = 0;
    TVECTOR b;
    nlfit::DIMVECTOR(b, 5);
    for (int k = 0; k <= 5; ++k) b[k] = B[k];
    for (int32_t i = 1; i <= N; ++i) {
      const double x = DATA_LIST[NN0 + i].X;
      const double r = DATA_LIST[NN0 + i].I - REGFUNC(x, b);
      ssr += static_cast<long double>(r) * r;
      std::vector<long double> j(static_cast<size_t>(npar));
      for (int p = 0; p < npar; ++p) {
        const double h = 1e-5 * std::max(std::fabs(B[p + 1]), 1e-3);
        b[p + 1] = B[p + 1] + h;
        const double up = REGFUNC(x, b);
        b[p + 1] = B[p + 1] - h;
        const double down = REGFUNC(x, b);
        b[p + 1] = B[p + 1];
        j[static_cast<size_t>(p)] = (static_cast<long double>(up) - down) / (2 * h);
      }
      for (int p = 0; p < npar; ++p)
        for (int q = 0; q < npar; ++q) a[p][q] += j[static_cast<size_t>(p)] * j[static_cast<size_t>(q)];
    }
    // Cholesky a = L·Lᵀ, then the diagonal of a⁻¹ column by column.
    std::vector<std::vector<long double>> L(static_cast<size_t>(npar), std::vector<long double>(npar, 0.0L));
    for (int i = 0; i < npar; ++i)
      for (int k = 0; k <= i; ++k) {
        long double s = a[i][k];
        for (int m = 0; m < k; ++m) s -= L[i][m] * L[k][m];
        L[i][k] = i == k ? std::sqrt(s) : s / L[k][k];
      }
    std::vector<double> sigma(static_cast<size_t>(npar) + 1, 0.0);
    const long double s2 = ssr / (N - npar);
    for (int c = 0; c < npar; ++c) {
      std::vector<long double> y(static_cast<size_t>(npar), 0.0L), x(static_cast<size_t>(npar), 0.0L);
      for (int i = 0; i < npar; ++i) {
        long double s = i == c ? 1.0L : 0.0L;
        for (int m = 0; m < i; ++m) s -= L[i][m] * y[m];
        y[i] = s / L[i][i];
      }
      for (int i = npar - 1; i >= 0; --i) {
        long double s = y[i];
        for (int m = i + 1; m < npar; ++m) s -= L[m][i] * x[m];
        x[i] = s / L[i][i];
      }
      sigma[static_cast<size_t>(c) + 1] = static_cast<double>(std::sqrt(x[c] * s2));
    }
    return sigma;
  }

  void loadExample(const examples::TProfile& p) {
    std::vector<state::DATA_T> v;
    ASSERT_TRUE(
        files::measfile::READFILE(QStringLiteral(VELMA_EXAMPLES_DIR "/") + QString::fromLatin1(p.file), v)
            .opened);
    for (size_t k = 0; k < v.size(); ++k) DATA_LIST[k + 1] = v[k];
    DATANUM = static_cast<int32_t>(v.size());
  }
};

TEST_F(Result, SigmaAgreesWithAnIndependentJacobianOnTheExamples) {
  for (const examples::TProfile& p :
       {examples::SINGLE_SLIT, examples::DOUBLE_SLIT, examples::SINGLE_SLIT_NEGATIVE}) {
    SCOPED_TRACE(p.file);
    loadExample(p);
    const bool fit2 = p.model == examples::TModel::DOUBLE;
    const double L1 = PI / p.k1;
    const double start[6] = {0,           0.97 * p.I0, 1.02 * p.k1,
                             p.x0 + 0.05, 1.1 * p.A,   0.98 * p.k2 + (fit2 ? 0 : 1)};
    fitBetween(p.x0 - (fit2 ? 1.0 : 1.5) * L1, p.x0 + (fit2 ? 1.0 : 1.5) * L1, fit2, start);
    ASSERT_EQ(FITERR, nlfit::OPTOK);
    const TRESULT r = RESULT;
    ASSERT_TRUE(r.valid);
    const int npar = fit2 ? 5 : 4;
    EXPECT_EQ(r.p, npar);
    EXPECT_EQ(r.N, NN1 - NN0);
    const std::vector<double> ref = independentSigmas(npar);
    for (int k = 1; k <= npar; ++k)
      EXPECT_NEAR(r.SIGMA[k], ref[static_cast<size_t>(k)], 1e-6 * ref[static_cast<size_t>(k)])
          << "parameter " << k;
    // The residual RMS is near the noise the example was made with.
    EXPECT_NEAR(r.S, p.sigma, 0.15 * p.sigma);
    EXPECT_GT(r.R2, 0.99);
  }
}

// Fits many noise realisations of one profile: the spread of the fitted
// values must match the σ the program reports (within the statistical
// uncertainty of a spread from 40 samples, about 11 %; 3 times that allowed).
TEST_F(Result, SigmaMatchesTheScatterOverNoiseRealisations) {
  struct Case {
    const char* what;
    bool fit2;
    double truth[6];
    double halfWidth, step, noise;
  } cases[] = {
      {"single slit", false, {0, 48, 0.62, 4.2, 1.5, 0}, 1.5, 0.05, 1.0},
      {"double slit", true, {0, 62, 0.45, 3.0, 1.2, 2.2}, 1.0, 0.03, 1.0},
  };
  constexpr int REALISATIONS = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int npar = c.fit2 ? 5 : 4;
    TVECTOR truth;
    nlfit::DIMVECTOR(truth, 5);
    for (int k = 1; k <= 5; ++k) truth[k] = c.truth[k];
    const double L1 = PI / c.truth[2];
    const double x0 = c.truth[3];
    const int n = static_cast<int>(std::lround(2 * c.halfWidth * L1 / c.step)) + 1;
    std::mt19937_64 rng(20240305);
    std::normal_distribution<double> noise(0.0, c.noise);
    double sum[6] = {}, sum2[6] = {}, sigma2[6] = {};
    for (int real = 0; real < REALISATIONS; ++real) {
      FIT2B = c.fit2;
      for (int i = 1; i <= n; ++i) {
        DATA_LIST[i] = state::DATA_T{};
        DATA_LIST[i].X = x0 - c.halfWidth * L1 + c.step * (i - 1);
        DATA_LIST[i].I = REGFUNC(DATA_LIST[i].X, truth) + noise(rng);
      }
      DATANUM = n;
      fitBetween(DATA_LIST[1].X - 1, DATA_LIST[n].X + 1, c.fit2, c.truth);
      ASSERT_EQ(FITERR, nlfit::OPTOK);
      const TRESULT r = RESULT;
      for (int k = 1; k <= npar; ++k) {
        sum[k] += r.B[k];
        sum2[k] += r.B[k] * r.B[k];
        sigma2[k] += r.SIGMA[k] * r.SIGMA[k];
      }
    }
    for (int k = 1; k <= npar; ++k) {
      const double mean = sum[k] / REALISATIONS;
      const double spread = std::sqrt((sum2[k] - REALISATIONS * mean * mean) / (REALISATIONS - 1));
      const double reported = std::sqrt(sigma2[k] / REALISATIONS);
      std::printf("%s parameter %d: spread %.4g, reported sigma %.4g, ratio %.3f\n", c.what, k, spread,
                  reported, spread / reported);
      EXPECT_GT(spread / reported, 0.66) << "parameter " << k;
      EXPECT_LT(spread / reported, 1.34) << "parameter " << k;
      // And the fits scatter around the truth, not around something else.
      EXPECT_NEAR(mean, c.truth[k], 4 * reported / std::sqrt(REALISATIONS)) << "parameter " << k;
    }
  }
}

TEST_F(Result, RoundingRule) {
  const struct {
    double value, sigma;
    const char *v, *s;
  } cases[] = {
      {-12.30397, 0.00331, "-12.3040", "0.0033"},  // σ to two digits, value to the same place
      {52.346, 0.4, "52.35", "0.40"},              // a trailing zero of σ is kept
      {0.5, 2.34, "0.5", "2.3"},                   // σ larger than the value
      {3.0, 12.7, "3", "13"},                      // σ above 10: no decimals
      {1234.5, 127, "1230", "130"},                // σ above 100: value to tens
      {12344, 100, "12340", "100"},                // σ exactly a power of ten
      {5, 0.01, "5.000", "0.010"},                 // ... below 1
      {5, 1, "5.0", "1.0"},                        // ... 1 itself
      {1.23456, 0.0995, "1.23", "0.10"},           // σ rounding up to the next decade
      {-0.0004, 0.01, "0.000", "0.010"},           // no "-0.000"
      {7.25, 0, "7.25", "0"},                      // no uncertainty known: value as it is
      {7.25, NaN, "7.25", "?"},
  };
  for (const auto& c : cases) {
    const fit::fitresult::TROUNDED t = fit::fitresult::ROUNDPAIR(c.value, c.sigma, QLocale::c());
    EXPECT_EQ(t.value, QString::fromLatin1(c.v)) << c.value << " ± " << c.sigma;
    EXPECT_EQ(t.sigma, QString::fromLatin1(c.s)) << c.value << " ± " << c.sigma;
  }
  // The locale's decimal separator.
  const fit::fitresult::TROUNDED de = fit::fitresult::ROUNDPAIR(1234.5, 0.25, QLocale(QLocale::German));
  EXPECT_EQ(de.value, QStringLiteral("1234,50"));
  EXPECT_EQ(de.sigma, QStringLiteral("0,25"));
}

// A small fixture for COMPUTE: a noise-free-ish profile of 12 samples with a
// known inverse normal matrix.
struct Fixture {
  TVECTOR b, x, y;
  nlfit::TMATRIX v;
  bool fit2;
  Fixture(bool doubleSlit, double I0, double k1, double x0, double A, double k2) : fit2(doubleSlit) {
    nlfit::DIMVECTOR(b, 5);
    nlfit::DIMVECTOR(x, 12);
    nlfit::DIMVECTOR(y, 12);
    nlfit::DIMMATRIX(v, 5, 5);
    b[1] = I0;
    b[2] = k1;
    b[3] = x0;
    b[4] = A;
    b[5] = k2;
    for (int i = 1; i <= 12; ++i) {
      x[i] = x0 - 3 + 0.5 * i;
      y[i] = (fit2 ? MODEL2 : MODEL1)(x[i], b) + (i % 2 == 0 ? 0.5 : -0.5);  // SSR = 12 · 0.25 = 3
    }
    for (int k = 1; k <= 5; ++k) v[k][k] = 1e-4 * k;
  }
  TRESULT compute(double lambda, double dist, int32_t err = nlfit::OPTOK, int32_t clipped = 0) const {
    // The model the data were made with.
    return fit::fitresult::COMPUTE(fit2 ? MODEL2 : MODEL1, b, v, x, y, 12, fit2 ? 5 : 4, err, clipped, lambda,
                                   dist);
  }
};

TEST_F(Result, SigmaQualityAndDerivedValuesOfAFixture) {
  const Fixture f(true, 40, 0.62, 4.0, 1.5, 2.2);
  const TRESULT r = f.compute(632.8, 1000);
  ASSERT_TRUE(r.valid);
  EXPECT_NEAR(r.SSR, 3.0, 1e-9);
  const double s2 = 3.0 / (12 - 5);
  EXPECT_NEAR(r.S, std::sqrt(s2), 1e-12);
  for (int k = 1; k <= 5; ++k) EXPECT_NEAR(r.SIGMA[k], std::sqrt(1e-4 * k * s2), 1e-12);
  double mean = 0, sst = 0;
  for (int i = 1; i <= 12; ++i) mean += f.y[i] / 12;
  for (int i = 1; i <= 12; ++i) sst += (f.y[i] - mean) * (f.y[i] - mean);
  EXPECT_NEAR(r.R2, 1 - 3.0 / sst, 1e-12);

  // Distances in mm; slit width and separation worked out in SI units:
  // λ = 632.8e-9 m, L = 1 m, k = 620 and 2200 per metre.
  EXPECT_NEAR(r.L1, PI / 0.62, 1e-12);
  EXPECT_NEAR(r.SL1, PI * r.SIGMA[2] / (0.62 * 0.62), 1e-12);
  EXPECT_NEAR(r.L2, PI / 2.2, 1e-12);
  const double lambdaL = 632.8e-9 * 1.0;
  EXPECT_NEAR(r.BW, lambdaL * 620 / PI * 1e6, 1e-9);  // 124.89 µm
  EXPECT_NEAR(r.BW, 124.89, 0.01);
  EXPECT_NEAR(r.SBW, lambdaL * r.SIGMA[2] * 1e3 / PI * 1e6, 1e-9);
  EXPECT_NEAR(r.GS, lambdaL * 2200 / PI * 1e6, 1e-9);  // 443.1 µm
  EXPECT_NEAR(r.SGS, lambdaL * r.SIGMA[5] * 1e3 / PI * 1e6, 1e-9);

  // λ or L not set: no b, no g. A single slit has no k2, L2 or g.
  for (auto [lambda, dist] : {std::pair<double, double>{0, 1000}, {632.8, 0}, {-1, 1000}}) {
    const TRESULT n = f.compute(lambda, dist);
    EXPECT_TRUE(std::isnan(n.BW) && std::isnan(n.GS)) << lambda << " " << dist;
  }
  const Fixture one(false, 40, 0.62, 4.0, 1.5, 0.62);
  const TRESULT s = one.compute(632.8, 1000);
  EXPECT_EQ(s.p, 4);
  EXPECT_TRUE(std::isnan(s.B[5]) && std::isnan(s.SIGMA[5]) && std::isnan(s.L2) && std::isnan(s.GS));
  EXPECT_NEAR(s.SIGMA[1], std::sqrt(1e-4 * 3.0 / 8), 1e-12);
  EXPECT_FALSE(std::isnan(s.BW));

  // A fit the engine did not finish has no uncertainties.
  const TRESULT bad = f.compute(632.8, 1000, nlfit::OPTNONCONV);
  EXPECT_FALSE(bad.valid);
  EXPECT_TRUE(std::isnan(bad.SIGMA[1]) && std::isnan(bad.S) && std::isnan(bad.SBW));
  EXPECT_TRUE(fit::fitresult::RESULTLINES(bad, QLocale::c()).isEmpty());
}

Fixture withV(Fixture f, int k, double vkk) {
  f.v[k][k] = vkk;
  return f;
}

TEST_F(Result, EachWarningFromASmallFixture) {
  const QLocale c = QLocale::c();
  struct Case {
    const char* what;
    Fixture f;
    int32_t clipped;
    const char* expect;  // a piece of the one warning expected; nullptr: none
  } cases[] = {
      {"sound result", Fixture(false, 40, 0.62, 4.0, 1.5, 0.62), 0, nullptr},
      {"k1 on its upper bound", Fixture(false, 40, 100, 4.0, 1.5, 0.62), 0,
       "Warning: k<sub>1</sub> ended on its upper limit 100 mm<sup>\u22121</sup>"},
      {"peak height on its upper bound", Fixture(true, 10000, 0.62, 4.0, 1.5, 2.2), 0,
       "Warning: I<sub>0</sub> ended on its upper limit 10000 mV"},
      {"centre beyond its bound", Fixture(false, 40, 0.62, -251, 1.5, 0.62), 0,
       "Warning: x<sub>0</sub> ended beyond its lower limit \u2212250 mm"},
      {"I0 smaller than its sigma", withV(Fixture(false, 40, 0.62, 4.0, 1.5, 0.62), 1, 1e4), 0,
       "Warning: the uncertainty of I<sub>0</sub> is larger than I<sub>0</sub> itself"},
      {"six samples clipped", Fixture(false, 40, 0.62, 4.0, 1.5, 0.62), 6,
       "Warning: 6 samples lay above the maximum line"},
      {"five samples clipped are a few", Fixture(false, 40, 0.62, 4.0, 1.5, 0.62), 5, nullptr},
      {"a centre near 0 with a larger sigma is fine", Fixture(false, 40, 0.62, 0.001, 1.5, 0.62), 0, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const QStringList w = fit::fitresult::WARNINGS(k.f.compute(0, 0, nlfit::OPTOK, k.clipped), c);
    if (!k.expect) {
      EXPECT_TRUE(w.isEmpty()) << w.join(QLatin1Char('\n')).toStdString();
    } else {
      ASSERT_EQ(w.size(), 1) << w.join(QLatin1Char('\n')).toStdString();
      EXPECT_TRUE(w[0].startsWith(QString::fromUtf8(k.expect))) << w[0].toStdString();
    }
  }
  // R² below 0.9: a flat line through a profile (whose residuals are also
  // far above the noise between its samples).
  Fixture flat(false, 40, 0.62, 4.0, 1.5, 0.62);
  for (int i = 1; i <= 12; ++i) flat.y[i] = 1.5 + 10 * std::sin(i);
  const TRESULT r = flat.compute(0, 0);
  ASSERT_LT(r.R2, 0.9);
  const QStringList w = fit::fitresult::WARNINGS(r, c);
  ASSERT_EQ(w.size(), 2) << w.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(w[0].startsWith(QStringLiteral("Warning: R<sup>2</sup> is below 0.9"))) << w[0].toStdString();
}

TEST_F(Result, ChartLinesOfADoubleSlitResult) {
  TRESULT r;
  r.fit2 = true;
  r.valid = true;
  r.N = 465;
  r.p = 5;
  const double b[6] = {0, 62.0123, 0.45012, -3.00456, 1.2049, 2.20031};
  const double s[6] = {0, 0.2345, 0.00123, 0.00331, 0.0871, 0.000456};
  for (int k = 1; k <= 5; ++k) {
    r.B[k] = b[k];
    r.SIGMA[k] = s[k];
  }
  r.L1 = 6.97956;
  r.SL1 = 0.019072;
  r.L2 = 1.427812;
  r.SL2 = 0.000296;
  r.SSR = 55.1;
  r.S = 0.34621;
  r.R2 = 0.998765;
  r.BW = 90.64;
  r.SBW = 0.2477;
  r.GS = 443.12;
  r.SGS = 0.0919;
  const QStringList expect = {
      QStringLiteral("I<sub>0</sub> = 62.01 \u00B1 0.23 mV"),
      QStringLiteral(
          "k<sub>1</sub> = 0.4501 \u00B1 0.0012 mm<sup>\u22121</sup>,   L<sub>1</sub> = \u03C0/k<sub>1</sub> "
          "= 6.980 \u00B1 0.019 mm"),
      QStringLiteral("k<sub>2</sub> = 2.20031 \u00B1 0.00046 mm<sup>\u22121</sup>,   L<sub>2</sub> = "
                     "\u03C0/k<sub>2</sub> = 1.42781 \u00B1 0.00030 mm"),
      QStringLiteral("x<sub>0</sub> = \u22123.0046 \u00B1 0.0033 mm"),
      QStringLiteral("A = 1.205 \u00B1 0.087 mV"),
      QStringLiteral("N = 465,   s = 0.346 mV,   R<sup>2</sup> = 0.9988"),
      QStringLiteral("b = \u03BBLk<sub>1</sub>/\u03C0 = 90.64 \u00B1 0.25 \u00B5m   (slit width)"),
      QStringLiteral("g = \u03BBLk<sub>2</sub>/\u03C0 = 443.120 \u00B1 0.092 \u00B5m   (slit separation)"),
  };
  EXPECT_EQ(fit::fitresult::RESULTLINES(r, QLocale::c()), expect);
  // R² close to 1 keeps two significant digits of what is missing to 1.
  r.R2 = 0.9999512;
  EXPECT_TRUE(fit::fitresult::RESULTLINES(r, QLocale::c())[5].endsWith(QStringLiteral("= 0.999951")));

  // Every line keeps the digits of its rule, trailing zeros included: the
  // σ rule's decimal place, three significant digits for s.
  const struct {
    double s;
    const char* shown;
  } rms[] = {{0.3, "0.300"},  {0.30049, "0.300"}, {2, "2.00"},  {0.0501, "0.0501"}, {0.04, "0.0400"},
             {9.996, "10.0"}, {12.5, "12.5"},     {120, "120"}, {1234.5, "1230"},   {0, "0"}};
  for (const auto& c : rms) {
    r.S = c.s;
    EXPECT_TRUE(fit::fitresult::RESULTLINES(r, QLocale::c())[5].startsWith(
        QStringLiteral("N = 465,   s = %1 mV,").arg(QLatin1String(c.shown))))
        << c.s << ": " << fit::fitresult::RESULTLINES(r, QLocale::c())[5].toStdString();
  }
  r.S = 0.5;
  EXPECT_TRUE(fit::fitresult::RESULTLINES(r, QLocale(QLocale::German, QLocale::Germany))[5].contains(
      QStringLiteral("s = 0,500 mV")));
  r.B[1] = 50;
  r.SIGMA[1] = 0.2;
  r.BW = 90;
  r.SBW = 0.25;
  const QStringList zeros = fit::fitresult::RESULTLINES(r, QLocale::c());
  EXPECT_EQ(zeros[0], QStringLiteral("I<sub>0</sub> = 50.00 \u00B1 0.20 mV"));
  EXPECT_TRUE(
      zeros[6].startsWith(QStringLiteral("b = \u03BBLk<sub>1</sub>/\u03C0 = 90.00 \u00B1 0.25 \u00B5m")));
}

// The rows of CSV text whose every row ends with CR LF.
std::vector<QStringList> readCsv(const QString& text) {
  QString trailing;
  std::vector<QStringList> rows = testsupport::CSVROWS(text, &trailing);
  EXPECT_TRUE(trailing.isEmpty()) << "the last row ends with CR LF";
  return rows;
}

TEST_F(Result, CsvTextReadsBack) {
  const Fixture f(true, 40.123456789012345, 0.62, -4.0, 1.5, 2.2);
  const TRESULT r = f.compute(632.8, 1000);
  const QDateTime when(QDate(2024, 3, 5), QTime(9, 7, 41));
  const std::vector<QStringList> rows =
      readCsv(fit::fitresult::CSVTEXT(r, QStringLiteral("run 3, \"wide\".txt"), when));
  QStringList names;
  for (const QStringList& row : rows) {
    ASSERT_EQ(row.size(), 4) << row.join(QLatin1Char('|')).toStdString();
    names << row[0];
  }
  EXPECT_EQ(names,
            QStringList({"quantity", "file", "exported", "model", "fit",  "I0",       "k1", "x0",     "A",
                         "k2",       "L1",   "L2",       "N",     "SSR",  "s",        "R2", "lambda", "L",
                         "b",        "g",    "edge",     "w",     "side", "lambda_w", "L_w"}));
  // The straight edge's rows are empty for a slit.
  for (const char* edgeRow : {"edge", "w", "side", "lambda_w", "L_w"}) {
    const QStringList& er = rows[static_cast<size_t>(names.indexOf(QString::fromLatin1(edgeRow)))];
    EXPECT_TRUE(er[1].isEmpty() && er[2].isEmpty()) << edgeRow;
  }
  auto row = [&](const char* name) {
    return rows[static_cast<size_t>(names.indexOf(QString::fromLatin1(name)))];
  };
  EXPECT_EQ(row("file")[1], QStringLiteral("run 3, \"wide\".txt"));
  EXPECT_EQ(row("exported")[1], QStringLiteral("2024-03-05 09:07:41"));
  EXPECT_EQ(row("model")[1], QStringLiteral("double slit"));
  EXPECT_EQ(row("fit")[1], QStringLiteral("converged"));
  // Full precision: every number reads back to the same double.
  const struct {
    const char* name;
    double v, s;
    const char* unit;
  } numbers[] = {
      {"I0", r.B[1], r.SIGMA[1], "mV"}, {"k1", r.B[2], r.SIGMA[2], "1/mm"}, {"x0", r.B[3], r.SIGMA[3], "mm"},
      {"A", r.B[4], r.SIGMA[4], "mV"},  {"k2", r.B[5], r.SIGMA[5], "1/mm"}, {"L1", r.L1, r.SL1, "mm"},
      {"L2", r.L2, r.SL2, "mm"},        {"b", r.BW, r.SBW, "um"},           {"g", r.GS, r.SGS, "um"}};
  for (const auto& n : numbers) {
    const QStringList cells = row(n.name);
    EXPECT_EQ(cells[1].toDouble(), n.v) << n.name;
    EXPECT_EQ(cells[2].toDouble(), n.s) << n.name;
    EXPECT_EQ(cells[3], QString::fromLatin1(n.unit)) << n.name;
  }
  EXPECT_EQ(row("N")[1], QStringLiteral("12"));
  EXPECT_EQ(row("SSR")[1].toDouble(), r.SSR);
  EXPECT_EQ(row("s")[1].toDouble(), r.S);
  EXPECT_EQ(row("R2")[1].toDouble(), r.R2);
  EXPECT_EQ(row("lambda")[1], QStringLiteral("632.79999999999995"));
  EXPECT_EQ(row("L")[1], QStringLiteral("1000"));

  // A single slit without settings: the same rows, the missing ones empty,
  // and its warnings as plain text.
  const Fixture one(false, 40, 100, 4.0, 1.5, 0.62);
  const std::vector<QStringList> r1 = readCsv(fit::fitresult::CSVTEXT(one.compute(0, 0), QString(), when));
  ASSERT_EQ(r1.size(), rows.size() + 1);
  EXPECT_EQ(r1[1][1], QStringLiteral("live measurement"));
  EXPECT_EQ(r1[3][1], QStringLiteral("single slit"));
  for (size_t i : {9u, 11u, 16u, 17u, 18u, 19u}) EXPECT_TRUE(r1[i][1].isEmpty()) << r1[i][0].toStdString();
  EXPECT_EQ(r1.back()[0], QStringLiteral("warning"));
  EXPECT_EQ(r1.back()[1],
            QStringLiteral("Warning: k1 ended on its upper limit 100 mm-1: the data did not place it"));
}

TEST_F(Result, Caption) {
  const QDateTime when(QDate(2025, 11, 12), QTime(10, 30, 5));
  EXPECT_EQ(fit::fitresult::CAPTION(QStringLiteral("double_slit.txt"), when),
            QStringLiteral("double_slit.txt, exported 2025-11-12 10:30:05"));
  EXPECT_EQ(fit::fitresult::CAPTION(QString(), when),
            QStringLiteral("live measurement, exported 2025-11-12 10:30:05"));
}

}  // namespace
