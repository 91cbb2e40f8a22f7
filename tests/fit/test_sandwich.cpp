// Standard errors under noise that differs from sample to sample: over many
// noise realisations of one profile the spread of the fitted values is what
// the reported σ say, for noise that grows with the light (where the usual
// σ understate it) and for even noise (where the usual σ stay, to the bit).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "fit/fitcore.h"
#include "fit/fitunit.h"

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

}  // namespace
