// The batch forms of the diffraction models (fitvec through fitunit's
// REGBATCH / DERIVBATCH1 / DERIVBATCH2) against the per-sample models, on
// every instruction-set path this processor has, and whole fits through the
// batch path against fits through the per-sample callbacks.
#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "example_params.h"
#include "files/measfile.h"
#include "fit/fitunit.h"
#include "fit/vec/fitvec.h"
#include "nlfit/unlfit.h"
#include "state/measurement.h"

using namespace fit::fitunit;
using fit::vec::TISA;
using nlfit::TVECTOR;

namespace {

constexpr double PI = 3.14159265358979323846;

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

// Same bit pattern (tells 0.0 from -0.0, and NaNs by payload).
bool sameBits(double A, double B) {
  uint64_t UA = 0, UB = 0;
  std::memcpy(&UA, &A, sizeof A);
  std::memcpy(&UB, &B, sizeof B);
  return UA == UB;
}

// Every test starts from a fresh fit state on the widest path, and leaves
// the engine's thread settings as it found them.
class Batch : public ::testing::Test, public state::TMeasurement, public fit::fitunit::TFitState {
 protected:
  void SetUp() override {
    RESETSTATE();
    RESETFIT();
  }
  void TearDown() override { BATCHFIT = true; }
  // The batch forms of the slit on this state's kernel path (two: the double slit).
  nlfit::TBATCH forms(bool two) const { return SLITBATCH(two, KERNELPATH); }
  // The batch model of the slit FIT2B chooses.
  void REGBATCH(const double* X, double* Y, int32_t N, const TVECTOR& B) const {
    forms(FIT2B).REGBATCH(X, Y, N, B);
  }
};

class BatchPath : public Batch, public ::testing::WithParamInterface<TISA> {
 protected:
  void SetUp() override {
    Batch::SetUp();
    if (!fit::vec::AVAILABLE(GetParam()))
      GTEST_SKIP() << fit::vec::NAME(GetParam()) << " not on this processor";
    KERNELPATH = GetParam();
  }
};

std::string isaName(const ::testing::TestParamInfo<TISA>& info) { return fit::vec::NAME(info.param); }

// ---------------------------------------------------------------------------
// Model values and derivatives, sample for sample

// Values of u = k1·(x − x0) that test the formulas: inside the guard band
// (|u| < 1e-6, both signs and exactly 0), its edges, exact zeros of the sine
// in floating point (u the double nearest kπ), both signs, large |u| as far
// as the bounds allow (k1 up to 100/mm over the ±250 mm travel).
const double U_VALUES[] = {0.0,          5e-7,   -5e-7,     9.9e-7,       -9.9e-7, 1e-6, -1e-6,
                           1.0000001e-6, 1e-3,   -2e-3,     0.5,          -0.75,   1.0,  PI,
                           -PI,          2 * PI, -7 * PI,   1e3 * PI,     1.3,     -2.9, 4.493409457909064,
                           17.2,         -123.4, 1e4 + 0.3, -2.5e4 + 0.7, 4.9e4};

struct ParamSet {
  const char* what;
  double I0, k1, x0, A, k2;
};

const ParamSet PARAM_SETS[] = {
    {"single-slit example", 48.0, 0.62, 4.2, 1.5, 2.0},
    {"double-slit example", 62.0, 0.45, 3.0, 1.2, 2.2},
    {"negative centre, no background", 41.0, 0.5, -6.0, 0.0, 0.3},
    {"steep envelope", 5000.0, 100.0, -250.0, 9000.0, 100.0},
    {"flat envelope, large I0", 10000.0, 1e-3, 250.0, 0.0, 1e-3},
    {"negative parameters (outside the bounds)", -30.0, -0.8, 2.0, -4.0, -1.7},
};

// Samples of a parameter set: x0 + u/k1 for every u of the table, plus x0
// itself (u exactly 0) — 27 samples, so every path also runs its tail.
std::vector<double> samplesFor(const ParamSet& p) {
  std::vector<double> xs;
  xs.reserve(std::size(U_VALUES) + 1);
  for (double u : U_VALUES) xs.push_back(p.x0 + u / p.k1);
  xs.push_back(p.x0);
  return xs;
}

// The size of the terms a derivative is formed from, for a tolerance where
// 2·s·c/u² − 2·s²/u³ cancels (small u).
struct Terms {
  double E1;  // |2 s c / u²| + |2 s² / u³|
  double Y1;  // s²/u²
  double EV;  // |2 sv cv|
};

Terms termsAt(double x, const TVECTOR& b) {
  double u = b[2] * (x - b[3]);
  if (std::fabs(u) < 1e-6) u = 1e-6;
  const double s = std::sin(u), c = std::cos(u), v = b[5] * (x - b[3]);
  return {std::fabs(2 * s * c / (u * u)) + std::fabs(2 * s * s / (u * u * u)), s * s / (u * u),
          std::fabs(2 * std::sin(v) * std::cos(v))};
}

// Exact on the scalar path; else within 1e-14 of the value or of the size
// of the terms it is formed from.
void expectClose(double got, double want, double scale, bool exact, const std::string& where) {
  if (exact) {
    EXPECT_TRUE(sameBits(got, want)) << where << ": " << got << " vs " << want;
  } else {
    EXPECT_LE(std::fabs(got - want), 1e-14 * (std::fabs(want) + scale))
        << where << ": " << got << " vs " << want;
  }
}

TEST_P(BatchPath, ModelsAndDerivativesMatchThePerSampleForms) {
  const bool exact = GetParam() == TISA::SCALAR;
  for (const ParamSet& p : PARAM_SETS) {
    const TVECTOR b = params(p.I0, p.k1, p.x0, p.A, p.k2);
    const std::vector<double> xs = samplesFor(p);
    const int32_t n = static_cast<int32_t>(xs.size());
    std::vector<double> y1(n), y2(n);
    std::vector<std::vector<double>> d1(6, std::vector<double>(n)), d2(6, std::vector<double>(n));
    double* c1[6];
    double* c2[6];
    for (int j = 0; j <= 5; ++j) {
      c1[j] = d1[j].data();
      c2[j] = d2[j].data();
    }
    FIT2B = false;
    REGBATCH(xs.data(), y1.data(), n, b);
    forms(false).DERIVBATCH(xs.data(), y1.data(), n, b, c1);
    FIT2B = true;
    REGBATCH(xs.data(), y2.data(), n, b);
    forms(true).DERIVBATCH(xs.data(), y2.data(), n, b, c2);

    TVECTOR d;
    nlfit::DIMVECTOR(d, 5);
    for (int32_t k = 0; k < n; ++k) {
      const double x = xs[k];
      const std::string at =
          std::string(p.what) + ", x=" + std::to_string(x) + " (sample " + std::to_string(k) + ")";
      const Terms t = termsAt(x, b);
      const double dx = std::fabs(x - b[3]);
      FIT2B = false;
      expectClose(y1[k], REGFUNC(x, b), 0.0, exact, at + " single-slit value");
      DERIVPROC(x, 0.0, b, d);
      expectClose(d1[1][k], d[1], 0.0, exact, at + " dI/dI0");
      expectClose(d1[2][k], d[2], dx * std::fabs(b[1]) * t.E1, exact, at + " dI/dk1");
      expectClose(d1[3][k], d[3], std::fabs(b[2] * b[1]) * t.E1, exact, at + " dI/dx0");
      EXPECT_EQ(d1[4][k], 1.0) << at;
      FIT2B = true;
      expectClose(y2[k], REGFUNC(x, b), 0.0, exact, at + " double-slit value");
      DERIVPROC2(x, 0.0, b, d);
      const double b1 = std::fabs(b[1]);
      expectClose(d2[1][k], d[1], 0.0, exact, at + " 2: dI/dI0");
      expectClose(d2[2][k], d[2], b1 * dx * t.E1, exact, at + " 2: dI/dk1");
      expectClose(d2[3][k], d[3], b1 * (std::fabs(b[2]) * t.E1 + std::fabs(b[5]) * t.Y1 * t.EV), exact,
                  at + " 2: dI/dx0");
      EXPECT_EQ(d2[4][k], 1.0) << at;
      expectClose(d2[5][k], d[5], b1 * dx * t.Y1 * t.EV, exact, at + " 2: dI/dk2");
    }
  }
}

// Model values y and derivative columns cols[1..5] of the batch forms (the
// single or the double slit, on kernel path isa) at every x.
void valuesAndDerivatives(TISA isa, const std::vector<double>& xs, const TVECTOR& b, bool two,
                          std::vector<double>& y, std::vector<std::vector<double>>& cols) {
  const int32_t n = static_cast<int32_t>(xs.size());
  y.assign(xs.size(), 0.0);
  cols.assign(6, std::vector<double>(xs.size()));
  double* d[6];
  for (int j = 0; j <= 5; ++j) d[j] = cols[static_cast<size_t>(j)].data();
  const nlfit::TBATCH forms = SLITBATCH(two, isa);
  forms.REGBATCH(xs.data(), y.data(), n, b);
  forms.DERIVBATCH(xs.data(), y.data(), n, b, d);
}

// Inside the guard band every u becomes +1e-6 exactly: the values that
// depend on x through u only (the model, dI/dI0 and dI/dx0; k2 = 0 keeps
// the fringe factor at 1) at |u| < 1e-6, either sign and 0, equal those at
// u = 1e-6 bit for bit on every path, while u = -1e-6 (outside the band) is
// a point of its own.
TEST_P(BatchPath, GuardBandGivesTheValuesAtPlusOneMicro) {
  const TVECTOR b = params(50.0, 1.0, 0.0, 2.0, 0.0);  // u = x exactly
  const std::vector<double> xs = {1e-6,        0.0,          -0.0,   5e-7,    -5e-7,
                                  9.999999e-7, -9.999999e-7, 1e-300, -1e-300, -1e-6};
  const int32_t n = static_cast<int32_t>(xs.size());
  for (const bool two : {false, true}) {
    std::vector<double> y;
    std::vector<std::vector<double>> cols;
    valuesAndDerivatives(GetParam(), xs, b, two, y, cols);
    for (int32_t k = 1; k + 1 < n; ++k) {
      EXPECT_TRUE(sameBits(y[k], y[0])) << "x=" << xs[k];
      for (int j : {1, 3}) EXPECT_TRUE(sameBits(cols[j][k], cols[j][0])) << "x=" << xs[k] << " j=" << j;
    }
    // d/dx0 of sin²u/u² is odd in u: -1e-6 is not folded onto +1e-6.
    EXPECT_LT(cols[3][n - 1] * cols[3][0], 0.0) << "two slits: " << two;
    EXPECT_TRUE(std::isfinite(y[0]));
  }
}

// A sample gives the same bits wherever it sits in a batch: alone, in a
// full group of lanes, or in the padded tail.
TEST_P(BatchPath, ResultDoesNotDependOnThePositionInTheBatch) {
  const TVECTOR b = params(62.0, 0.45, 3.0, 1.2, 2.2);
  std::vector<double> xs;
  xs.reserve(37);
  for (int k = 0; k < 37; ++k) xs.push_back(-9.0 + 0.53 * k);
  const int32_t n = static_cast<int32_t>(xs.size());
  for (const bool two : {false, true}) {
    std::vector<double> all;
    std::vector<std::vector<double>> cols;
    valuesAndDerivatives(GetParam(), xs, b, two, all, cols);
    for (int32_t k = 0; k < n; ++k) {
      double one = 0.0;
      double c[6][1];
      double* dd[6] = {c[0], c[1], c[2], c[3], c[4], c[5]};
      forms(two).REGBATCH(&xs[k], &one, 1, b);
      forms(two).DERIVBATCH(&xs[k], &one, 1, b, dd);
      EXPECT_TRUE(sameBits(one, all[k])) << k;
      for (int j = 1; j <= (two ? 5 : 4); ++j) EXPECT_TRUE(sameBits(c[j][0], cols[j][k])) << k << " j=" << j;
    }
  }
}

// A sample whose |u| and |v| are beyond the range of the wide paths' own
// sine and cosine is handed to the library in its lane alone: the samples
// beside it in the same group of lanes keep the bits they have without it.
TEST_P(BatchPath, AFarSampleDoesNotChangeItsNeighbours) {
  const TVECTOR b = params(62.0, 0.45, 3.0, 1.2, 2.2);
  std::vector<double> xs(40);
  for (size_t k = 0; k < xs.size(); ++k) xs[k] = -9.0 + 0.53 * static_cast<double>(k);
  const int32_t n = static_cast<int32_t>(xs.size());
  for (const bool two : {false, true}) {
    FIT2B = two;
    std::vector<double> plain(n), mixed(n);
    REGBATCH(xs.data(), plain.data(), n, b);
    std::vector<double> far = xs;
    for (const int32_t k : {1, 12, 29}) far[k] = k % 2 ? 3.0e6 : -5.0e6;  // |u| > 1.3e6, |v| > 6e6
    REGBATCH(far.data(), mixed.data(), n, b);
    for (int32_t k = 0; k < n; ++k) {
      if (far[k] != xs[k]) {
        double one = 0.0;
        REGBATCH(&far[k], &one, 1, b);
        EXPECT_TRUE(sameBits(mixed[k], one)) << k;
        EXPECT_TRUE(std::isfinite(mixed[k])) << k;
      } else {
        EXPECT_TRUE(sameBits(mixed[k], plain[k])) << k;
      }
    }
  }
}

// The model values against sin and cos in long double over a sweep of u:
// dense over the fringes a profile spans, the doubles nearest the zeros of
// sin u (kπ) and of cos v ((k+½)π) up to k = 1e5, where only an accurate
// argument reduction keeps the relative error small, and beyond the range
// of the wide paths' own sine. With A = 0 the value is the squared factors
// themselves, so this is a relative test of each sample.
TEST_P(BatchPath, ModelValuesAgreeWithLongDoubleSineAndCosine) {
  std::vector<double> us;
  for (double u = -3000.0; u < 3000.0; u += 0.0137) us.push_back(u);
  for (double k = 1.0; k <= 1e5; k *= 1.7) {
    const double kk = std::floor(k);
    for (const double sign : {1.0, -1.0}) {
      us.push_back(sign * kk * PI);
      us.push_back(sign * (kk + 0.5) * PI / 1.3);  // v = 1.3·u lands on (k+½)π
      us.push_back(sign * (kk + 0.5) * PI);
    }
  }
  for (const double big : {1048575.9, 1048576.0, 3.7e6, -2.2e9, 1e15}) us.push_back(big);
  const int32_t n = static_cast<int32_t>(us.size());
  std::vector<double> y1(n), y2(n);
  // u = x exactly (k1 = 1, x0 = 0), v = 1.3·x.
  const TVECTOR b = params(1.0, 1.0, 0.0, 0.0, 1.3);
  FIT2B = false;
  REGBATCH(us.data(), y1.data(), n, b);
  FIT2B = true;
  REGBATCH(us.data(), y2.data(), n, b);
  for (int32_t k = 0; k < n; ++k) {
    const long double u = us[k], v = static_cast<long double>(1.3 * us[k]);
    const long double env = sinl(u) * sinl(u) / (u * u);
    const long double want1 = env, want2 = env * cosl(v) * cosl(v);
    EXPECT_LE(std::fabs(static_cast<double>((y1[k] - want1) / want1)), 4e-15) << "u=" << us[k];
    EXPECT_LE(std::fabs(static_cast<double>((y2[k] - want2) / want2)), 6e-15)
        << "u=" << us[k] << " got " << y2[k] << " want " << static_cast<double>(want2) << " cos "
        << static_cast<double>(cosl(v));
  }
}

// The fused sweep (model values, residuals and their sum of squares) gives
// the bits of the model values, of Y − model and of the sum as the engine
// forms it (eight running sums by sample index mod 8, added pairwise), for
// stretch lengths that end inside, on and after a group of lanes, with a
// NaN sample among them.
TEST_P(BatchPath, FusedResidualSweepGivesTheEngineSum) {
  const TVECTOR b = params(62.0, 0.45, 3.0, 1.2, 2.2);
  for (const int32_t n : {1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 255, 256}) {
    std::vector<double> xs(n), ys(n);
    for (int32_t k = 0; k < n; ++k) {
      xs[k] = -9.0 + 0.0731 * k;
      ys[k] = 20.0 + std::sin(1.7 * k);
    }
    for (const bool withNan : {false, true}) {
      if (withNan) ys[n / 2] = std::nan("");
      for (const bool two : {false, true}) {
        std::vector<double> want(n), yc(n), r(n);
        forms(two).REGBATCH(xs.data(), want.data(), n, b);
        double sums[8] = {};
        for (int32_t k = 0; k < n; ++k) {
          const double res = ys[k] - want[k];
          sums[k % 8] = sums[k % 8] + res * res;
        }
        const double wantSum =
            ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
        const double got = forms(two).RESBATCH(xs.data(), ys.data(), yc.data(), r.data(), n, b);
        EXPECT_TRUE(sameBits(got, wantSum))
            << "n=" << n << " two=" << two << " nan=" << withNan << ": " << got << " vs " << wantSum;
        for (int32_t k = 0; k < n; ++k) {
          EXPECT_TRUE(sameBits(yc[k], want[k])) << "n=" << n << " k=" << k;
          EXPECT_TRUE(sameBits(r[k], ys[k] - want[k])) << "n=" << n << " k=" << k;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, BatchPath, ::testing::Values(TISA::SCALAR, TISA::AVX2, TISA::AVX512),
                         isaName);

TEST_F(Batch, PathSelection) {
  EXPECT_TRUE(fit::vec::AVAILABLE(TISA::SCALAR));
  EXPECT_TRUE(fit::vec::AVAILABLE(fit::vec::BEST()));
  // The widest path wins.
  if (fit::vec::AVAILABLE(TISA::AVX512)) {
    EXPECT_EQ(fit::vec::BEST(), TISA::AVX512);
  }
  // A fresh fit state runs on the widest path; each available path has
  // kernels of its own, and two states can run on two paths side by side.
  EXPECT_EQ(KERNELPATH, fit::vec::BEST());
  for (const TISA isa : {TISA::AVX2, TISA::AVX512}) {
    if (fit::vec::AVAILABLE(isa)) {
      EXPECT_NE(fit::vec::KERNELS(isa).MODEL1, fit::vec::KERNELS(TISA::SCALAR).MODEL1);
    }
  }
  fit::fitunit::TFitState other;
  other.KERNELPATH = TISA::SCALAR;
  EXPECT_EQ(KERNELPATH, fit::vec::BEST()) << "the other state's path is its own";
}

// ---------------------------------------------------------------------------
// Whole fits: batch path against the per-sample callbacks

struct FitRun {
  int32_t err;
  double b[6];
  double v[6][6];
  double ssr;
  int64_t evals;
};

struct Profile {
  std::string what;
  bool fit2;
  double start[6];
};

// Generated profiles (20000 and 3000 samples, noise 0.3 mV) and the
// example files, each with the starting values of a user's picks.
class BatchFit : public BatchPath {
 protected:
  double ssrNow() {
    double s = 0.0;
    for (int32_t i = NN0 + 1; i <= NN1; ++i) {
      const double r = YY[i - NN0] - REGFUNC(XXN[i - NN0], B);
      s += r * r;
    }
    return s;
  }

  FitRun runFit(const double start[6]) {
    for (int j = 0; j <= 5; ++j) B[j] = start[j];
    const int64_t e0 = ENGINE.OBJCOUNT;
    FITP(*this);
    FitRun r{};
    r.err = FITERR;
    for (int i = 0; i <= 5; ++i) {
      r.b[i] = B[i];
      for (int j = 0; j <= 5; ++j) r.v[i][j] = V[i][j];
    }
    r.ssr = ssrNow();
    r.evals = ENGINE.OBJCOUNT - e0;
    return r;
  }

  std::vector<Profile> loadProfile(int which) {
    std::vector<Profile> out;
    auto generate = [this](bool fit2, const TVECTOR& truth, int n, double x1, double x2) {
      std::mt19937_64 rng(42);
      std::normal_distribution<double> noise(0.0, 0.3);
      FIT2B = fit2;
      for (int32_t k = 1; k <= n; ++k) {
        DATA_LIST[k] = state::DATA_T{};
        DATA_LIST[k].X = x1 + (x2 - x1) * (k - 1) / (n - 1);
        DATA_LIST[k].I = REGFUNC(DATA_LIST[k].X, truth) + noise(rng);
      }
      DATANUM = n;
      NN0 = 0;
      NN1 = n;
    };
    switch (which) {
      case 0:
        generate(false, params(48.0, 0.62, 4.2, 1.5, 0.0), 20000, -20.0, 20.0);
        out.push_back({"generated single slit, 20000 samples", false, {0, 46.0, 0.60, 4.3, 1.4, 0.60}});
        break;
      case 1:
        generate(true, params(62.0, 0.45, 3.0, 1.2, 2.2), 20000, -20.0, 20.0);
        out.push_back({"generated double slit, 20000 samples", true, {0, 60.0, 0.43, 3.02, 1.3, 2.17}});
        break;
      case 2:
        generate(false, params(30.0, 1.3, -2.0, 0.4, 0.0), 3000, -8.0, 4.0);
        out.push_back({"generated narrow single slit, 3000 samples", false, {0, 33.0, 1.2, -1.9, 0.5, 1.2}});
        break;
      default: {
        const examples::TProfile& p = which == 3 ? examples::SINGLE_SLIT : examples::DOUBLE_SLIT;
        std::vector<state::DATA_T> v;
        if (!files::measfile::READFILE(QStringLiteral(VELMA_EXAMPLES_DIR "/") + QString::fromLatin1(p.file),
                                       v)
                 .opened)
          return out;
        for (size_t k = 0; k < v.size(); ++k) DATA_LIST[k + 1] = v[k];
        DATANUM = static_cast<int32_t>(v.size());
        const double L1 = PI / p.k1;
        GETFITINTERVAL(*this, p.x0 - 1.5 * L1, p.x0 + 1.5 * L1);
        const bool fit2 = p.model == examples::TModel::DOUBLE;
        out.push_back(
            {std::string(p.file),
             fit2,
             {0, p.I0 * 0.95, p.k1 * 1.04, p.x0 + 0.1, p.A + 0.2, fit2 ? p.k2 * 0.99 : p.k1 * 1.04}});
      }
    }
    return out;
  }
};

TEST_P(BatchFit, SameFitAsThePerSampleCallbacks) {
  for (int which = 0; which <= 4; ++which) {
    SCOPED_TRACE(which);
    const std::vector<Profile> ps = loadProfile(which);
    ASSERT_EQ(ps.size(), 1u);
    const Profile& p = ps[0];
    FIT1B = !p.fit2;
    FIT2B = p.fit2;
    FITIMAX = 1e6;  // no clipping
    BATCHFIT = false;
    const FitRun ref = runFit(p.start);
    BATCHFIT = true;
    const FitRun got = runFit(p.start);
    EXPECT_EQ(got.err, ref.err) << p.what;
    EXPECT_EQ(ref.err, nlfit::OPTOK) << p.what;
    for (int j = 1; j <= (p.fit2 ? 5 : 4); ++j)
      EXPECT_LE(std::fabs(got.b[j] - ref.b[j]), 1e-7 * std::fabs(ref.b[j])) << p.what << " B[" << j << "]";
    EXPECT_LE(std::fabs(got.ssr - ref.ssr), 1e-10 * ref.ssr) << p.what;
    // The evaluation counts may differ where a last-bit difference flips a
    // comparison of the line search; they are recorded, not required.
    RecordProperty(std::to_string(which) + "_evals",
                   std::to_string(got.evals) + " vs " + std::to_string(ref.evals));
  }
}

// The thread split forms the same sums: one thread and two give the same
// bits of the parameters, the inverse normal matrix and the error state.
TEST_P(BatchFit, OneAndTwoThreadsGiveTheSameBits) {
  ENGINE.SETPARMIN(0);
  for (int which : {0, 1, 4}) {
    SCOPED_TRACE(which);
    const std::vector<Profile> ps = loadProfile(which);
    ASSERT_EQ(ps.size(), 1u);
    const Profile& p = ps[0];
    FIT1B = !p.fit2;
    FIT2B = p.fit2;
    FITIMAX = 1e6;
    ENGINE.SETTHREADS(1);
    const FitRun one = runFit(p.start);
    ENGINE.SETTHREADS(2);
    const FitRun two = runFit(p.start);
    EXPECT_EQ(one.err, two.err);
    EXPECT_EQ(one.evals, two.evals);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_TRUE(sameBits(one.b[i], two.b[i])) << i;
      for (int j = 1; j <= 5; ++j) EXPECT_TRUE(sameBits(one.v[i][j], two.v[i][j])) << i << "," << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, BatchFit, ::testing::Values(TISA::SCALAR, TISA::AVX2, TISA::AVX512), isaName);

}  // namespace
