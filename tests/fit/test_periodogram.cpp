// The strongest lines of samples at uneven positions: two sinusoids in
// noise, in either order of X, found at their frequencies and in the order of
// their power, within the band asked for; too few samples give none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "fit/periodogram.h"

namespace {

struct TCASE {
  const char* name;
  bool falling;       // X recorded from the far end
  double wmin, wmax;  // band, rad/mm
  std::vector<double> want;
};

class Periodogram : public ::testing::TestWithParam<TCASE> {};

// 1500 samples over 30 mm, each position jittered by ±40 % of a step:
// 1.0·cos(3.1x + 0.4) + 0.5·sin(7.7x) + noise 0.3 (the weaker line still
// stands 20 times above the noise's spectrum).
TEST_P(Periodogram, FindsTheLinesInOrderOfPower) {
  const TCASE& c = GetParam();
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> jitter(-0.4, 0.4);
  std::normal_distribution<double> noise(0.0, 0.3);
  std::vector<double> x, y;
  const int n = 1500;
  const double step = 30.0 / (n - 1);
  for (int i = 0; i < n; ++i) {
    const double at = -15 + step * ((c.falling ? n - 1 - i : i) + jitter(rng));
    x.push_back(at);
    y.push_back(std::cos(3.1 * at + 0.4) + 0.5 * std::sin(7.7 * at) + noise(rng));
  }
  const std::vector<double> got = fit::periodogram::PEAKS(x, y, c.wmin, c.wmax, c.want.size());
  ASSERT_EQ(got.size(), c.want.size());
  // Within a tenth of the span's resolution 2π/30 mm.
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.want[k], 0.1 * 2 * M_PI / 30) << "line " << k;
}

INSTANTIATE_TEST_SUITE_P(Table, Periodogram,
                         ::testing::Values(TCASE{"both", false, 1, 20, {3.1, 7.7}},
                                           TCASE{"both_falling", true, 1, 20, {3.1, 7.7}},
                                           TCASE{"above_the_first", false, 5, 20, {7.7}},
                                           TCASE{"below_the_second", false, 1, 6, {3.1}}),
                         [](const ::testing::TestParamInfo<TCASE>& i) { return std::string(i.param.name); });

TEST(Periodogram, TooFewSamplesOrNoSpanGiveNoLine) {
  EXPECT_TRUE(fit::periodogram::PEAKS({1, 2, 3}, {1, 0, 1}, 0.1, 10, 1).empty());
  EXPECT_TRUE(fit::periodogram::PEAKS({2, 2, 2, 2, 2}, {1, 0, 1, 0, 1}, 0.1, 10, 1).empty());
  EXPECT_TRUE(fit::periodogram::PEAKS({0, 1, 2, 3, 4}, {1, 0, 1, 0, 1}, 0.1, 10, 0).empty());
}

}  // namespace
