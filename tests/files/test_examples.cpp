// The committed example measurements read back completely and agree with the
// parameters in example_params.h that the fit tests compare against.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "example_params.h"
#include "files/measfile.h"

namespace {

QString examplePath(const char* file) {
  return QStringLiteral(VELMA_EXAMPLES_DIR "/") + QString::fromLatin1(file);
}

double sinc2(double u) {
  const double q = u == 0.0 ? 1.0 : std::sin(u) / u;
  return q * q;
}

}  // namespace

class ExampleFile : public ::testing::TestWithParam<examples::TProfile> {};

TEST_P(ExampleFile, ReadsBackAsGenerated) {
  const examples::TProfile& p = GetParam();
  std::vector<state::DATA_T> v;
  const files::measfile::TReadResult r = files::measfile::READFILE(examplePath(p.file), v);
  ASSERT_TRUE(r.opened) << r.error.toStdString();
  EXPECT_EQ(r.badLine, 0);
  EXPECT_FALSE(r.truncated);
  ASSERT_EQ(r.count, p.count);

  // Positions, times and rate as recorded; intensities around the model.
  double sum2 = 0.0;
  int n = 0;
  for (int32_t k = 0; k < p.count; ++k) {
    const state::DATA_T& d = v[static_cast<size_t>(k)];
    ASSERT_NEAR(d.X, p.xFirst + p.direction * p.step * k, 1e-6) << k;
    ASSERT_NEAR(d.MTIME, (k + 1) * p.step / p.rate, 1e-6) << k;
    ASSERT_EQ(d.RATE, p.rate);
    if (k > 0) {
      ASSERT_GT(d.MTIME, v[static_cast<size_t>(k - 1)].MTIME);
    }
    if (p.clipAtZero) {
      ASSERT_GE(d.I, 0.0);
    }
    double model = 0.0;
    switch (p.model) {
      case examples::TModel::SINGLE: model = p.I0 * sinc2(p.k1 * (d.X - p.x0)) + p.A; break;
      case examples::TModel::DOUBLE:
        model = p.I0 * sinc2(p.k1 * (d.X - p.x0)) * std::pow(std::cos(p.k2 * (d.X - p.x0)), 2) + p.A;
        break;
      case examples::TModel::EDGE:
        // Only the deep shadow, where the light has died out, is compared
        // here; the fringes are checked by EdgeFringesWhereTheParametersPutThem.
        if (d.X < p.x0 - 3.0 * p.vscale) {
          model = p.A;
        } else {
          continue;
        }
        break;
    }
    if (p.clipAtZero && model < 2.0 * p.sigma) continue;  // clipped noise is not Gaussian
    sum2 += (d.I - model) * (d.I - model);
    ++n;
  }
  ASSERT_GT(n, 100);
  EXPECT_NEAR(std::sqrt(sum2 / n), p.sigma, 0.15 * p.sigma);
}

INSTANTIATE_TEST_SUITE_P(Files, ExampleFile, ::testing::ValuesIn(examples::ALL),
                         [](const ::testing::TestParamInfo<examples::TProfile>& info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

TEST(ExampleFiles, DarkExampleHasSamplesReadingExactlyZero) {
  std::vector<state::DATA_T> v;
  ASSERT_EQ(files::measfile::READFILE(examplePath(examples::SINGLE_SLIT_DARK.file), v).count,
            examples::SINGLE_SLIT_DARK.count);
  int zeros = 0;
  for (const state::DATA_T& d : v) zeros += d.I == 0.0;
  EXPECT_GT(zeros, 100);
}

TEST(ExampleFiles, EdgeFringesWhereTheParametersPutThem) {
  const examples::TProfile& p = examples::STRAIGHT_EDGE;
  std::vector<state::DATA_T> v;
  ASSERT_EQ(files::measfile::READFILE(examplePath(p.file), v).count, p.count);
  // The brightest sample lies at the first fringe, v = 1.217 (within the
  // noise-induced spread of a few samples); the far lit side averages to I0 + A.
  size_t best = 0;
  for (size_t k = 1; k < v.size(); ++k) {
    if (v[k].I > v[best].I) best = k;
  }
  EXPECT_NEAR(v[best].X, p.x0 + 1.2172 * p.vscale, 0.15);
  double sum = 0.0;
  int n = 0;
  for (const state::DATA_T& d : v) {
    if (d.X > p.x0 + 8.0 * p.vscale) sum += d.I, ++n;
  }
  ASSERT_GT(n, 100);
  EXPECT_NEAR(sum / n, p.I0 + p.A, 0.05 * p.I0);
}
