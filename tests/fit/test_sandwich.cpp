// Standard errors under noise that differs from sample to sample: over many
// noise realisations of one profile the spread of the fitted values is what
// the reported σ say, for noise that grows with the light (where the usual
// σ understate it) and for even noise (where the usual σ stay, to the bit).
#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <random>
#include <vector>

#include "fit/fitcore.h"
#include "fit/fitresult.h"
#include "fit/fitunit.h"
#include "fit/sandwich.h"

namespace {

struct TCASE {
  const char* name;
  bool shot;  // noise ∝ √intensity (else the same everywhere)
  bool two;   // double slit
};

class Sandwich : public ::testing::TestWithParam<TCASE> {};

TEST_P(Sandwich, TheSpreadOverRealisationsIsTheReportedSigma) {
  const TCASE& c = GetParam();
  const double truth[6] = {0, 50, 0.6, 1.0, 1.0, 2.1};
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  for (int k = 1; k <= 5; ++k) b[k] = truth[k];
  const int p = c.two ? 5 : 4;
  constexpr int REALISATIONS = 60;
  std::mt19937_64 rng(777);
  std::normal_distribution<double> unit(0.0, 1.0);
  std::vector<double> sum(6), sum2(6), sigma(6);
  bool widened = false;
  for (int r = 0; r < REALISATIONS; ++r) {
    fit::fitcore::TINPUT in;
    in.model = c.two ? fit::TMODEL::DOUBLE : fit::TMODEL::SINGLE;
    for (int i = 0; i < 4000; ++i) {
      const double x = -15 + 30.0 * i / 3999;
      const double m = (c.two ? fit::fitunit::MODEL2 : fit::fitunit::MODEL1)(x, b);
      // Shot noise: 1 mV at the peak, 0.14 mV on the background.
      const double s = c.shot ? std::sqrt(m / 50) : 0.4;
      in.X.push_back(x);
      in.Y.push_back(m + s * unit(rng));
    }
    for (int k = 1; k <= 5; ++k) in.B[k] = truth[k] * (k == 3 ? 1.02 : 0.98);
    const fit::fitcore::TOUTPUT out = fit::fitcore::FIT(in);
    ASSERT_TRUE(out.result.valid);
    const double s2 = out.result.SSR / (out.result.N - p);
    for (int k = 1; k <= p; ++k) {
      sum[k] += out.B[k];
      sum2[k] += out.B[k] * out.B[k];
      sigma[k] += out.result.SIGMA[k] / REALISATIONS;
      const double usual = std::sqrt(out.V[k][k] * s2);
      if (!c.shot) {
        EXPECT_EQ(out.result.SIGMA[k], usual) << k;  // even noise: the usual σ
      }
      widened = widened || out.result.SIGMA[k] > usual;
    }
  }
  if (c.shot) {
    EXPECT_TRUE(widened);
  }
  // The spread of 60 values is known to about 9 %; its ratio to the mean σ
  // must lie within three times that.
  for (int k : {1, 2, 3}) {
    const double mean = sum[k] / REALISATIONS;
    const double spread = std::sqrt((sum2[k] - REALISATIONS * mean * mean) / (REALISATIONS - 1));
    EXPECT_NEAR(spread / sigma[k], 1.0, 0.3)
        << "parameter " << k << ": spread " << spread << ", σ " << sigma[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Noise, Sandwich,
                         ::testing::Values(TCASE{"even_single", false, false},
                                           TCASE{"shot_single", true, false},
                                           TCASE{"shot_double", true, true}),
                         [](const ::testing::TestParamInfo<TCASE>& i) { return std::string(i.param.name); });

// The rounding's covariance through a column, cᵀΣc, against its meaning:
// the variance of cᵀe over draws of the lattice's offset (uniform over a
// step) and of the noise before the rounding, e the rounded readings'
// errors. Model values that vary slowly (long runs within a step), quickly
// (nearly independent errors) and not at all; noise 0, a tenth and a third
// of a step.
TEST(Rounding, TheFormIsTheVarianceOverLatticeOffsets) {
  const double q = 2.44;
  const int n = 400;
  for (double sn : {0.0, 0.1 * q, 0.33 * q})
    for (int shape = 0; shape < 3; ++shape) {
      SCOPED_TRACE(testing::Message() << "noise " << sn << ", shape " << shape);
      std::vector<double> m(n), c(n);
      for (int i = 0; i < n; ++i) {
        const double t = i / double(n - 1);
        m[i] = shape == 0 ? 10 + 3 * q * t : (shape == 1 ? 10 + 40 * std::sin(40 * t) : 10.3);
        c[i] = std::cos(7 * t) + t;
      }
      std::mt19937_64 rng(11);
      std::uniform_real_distribution<double> offset(0, q);
      std::normal_distribution<double> noise(0, 1);
      double sum = 0, sum2 = 0;
      const int draws = 12000;
      for (int d = 0; d < draws; ++d) {
        const double phi = offset(rng);
        double ce = 0;
        for (int i = 0; i < n; ++i) {
          const double e = q * std::round((m[i] + sn * noise(rng) + phi) / q) - phi - m[i];
          ce += c[i] * e;
        }
        sum += ce;
        sum2 += ce * ce;
      }
      const double var = sum2 / draws - (sum / draws) * (sum / draws);
      // The residuals' rms the fit would see: the noise and the rounding's.
      const double s = std::sqrt(sn * sn + q * q / 12);
      const double* cols[2] = {nullptr, c.data()};
      double M[6][6] = {};
      fit::sandwich::ROUNDINGFORM(m.data(), cols, 1, n, q, s, M);
      // 12000 draws know a variance to 1.3 %; the series' tail beyond its
      // last term is 1 % of the rounding's variance.
      EXPECT_NEAR(M[1][1] / var, 1.0, 0.05) << M[1][1] << " vs " << var;
    }
}

// A noise-free profile rounded to 2.44 mV steps, recorded with the ADC's
// lattice at random offsets: the fits' spread over the offsets is the σ they
// report for I0, k1 and A (the usual σ, which takes each sample's rounding
// as its own, is several times smaller for I0 and A, the plateau and
// background the rounding shifts as a whole), and no fit says the model
// does not describe the data. The centre keeps the usual σ, never narrowed:
// the pattern's two sides round alike, and the centre's spread is a quarter
// of it.
TEST(Rounding, TheSpreadOverLatticeOffsetsIsTheReportedSigma) {
  const double q = 2.44, truth[6] = {0, 50, 0.6, 1.0, 1.0, 0};
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  for (int k = 1; k <= 5; ++k) b[k] = truth[k];
  constexpr int REALISATIONS = 60;
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> offset(0, q);
  std::vector<double> sum(6), sum2(6), sigma(6), usual(6);
  for (int r = 0; r < REALISATIONS; ++r) {
    fit::fitcore::TINPUT in;
    in.model = fit::TMODEL::SINGLE;
    const double phi = offset(rng);
    for (int i = 0; i < 4000; ++i) {
      const double x = -15 + 30.0 * i / 3999;
      in.X.push_back(x);
      in.Y.push_back(q * std::round((fit::fitunit::MODEL1(x, b) + phi) / q) - phi);
    }
    for (int k = 1; k <= 4; ++k) in.B[k] = truth[k] * (k == 3 ? 1.02 : 0.98);
    const fit::fitcore::TOUTPUT out = fit::fitcore::FIT(in);
    ASSERT_TRUE(out.result.valid);
    EXPECT_NEAR(out.result.STEP, q, 1e-9);
    const QString warnings = fit::fitresult::WARNINGS(out.result, QLocale::c()).join(QLatin1Char('\n'));
    EXPECT_FALSE(warnings.contains(QLatin1String("does not describe the data"))) << warnings.toStdString();
    const double s2 = out.result.SSR / (out.result.N - 4);
    for (int k = 1; k <= 4; ++k) {
      sum[k] += out.B[k];
      sum2[k] += out.B[k] * out.B[k];
      sigma[k] += out.result.SIGMA[k] / REALISATIONS;
      usual[k] += std::sqrt(out.V[k][k] * s2) / REALISATIONS;
    }
  }
  for (int k = 1; k <= 4; ++k) {
    const double mean = sum[k] / REALISATIONS;
    const double spread = std::sqrt((sum2[k] - REALISATIONS * mean * mean) / (REALISATIONS - 1));
    if (k == 3) {
      EXPECT_EQ(sigma[k], usual[k]);
      EXPECT_LT(spread, sigma[k]);
      continue;
    }
    EXPECT_NEAR(spread / sigma[k], 1.0, 0.3)
        << "parameter " << k << ": spread " << spread << ", σ " << sigma[k];
    if (k == 1 || k == 4) {
      EXPECT_GT(spread, 2 * usual[k]) << "parameter " << k;
    }
  }
}

}  // namespace
