// The straight edge's batch kernels (fit/vec EDGEMODEL, EDGERESID,
// EDGEDERIV through fit::edgemodel::EDGEBATCH, and the screening sums
// EDGESCREEN through FASTSUMS) against the sample-by-sample model
// (MODELPLUS/MODELMINUS, DERIVPLUS/DERIVMINUS, FASTINTENSITY) on every
// instruction-set path this processor has, and fits through them against
// fits through the per-sample callbacks.
//
// The rule for "equal": a model value within 1e-12 of the per-sample value,
// relative, or of 1e-6·I0 where the value is smaller than that (v < −225,
// deep in the shadow, where ½ − C(|v|) cancels in any evaluation); dY/dI0
// (the intensity F) likewise with I0 = 1; dY/dedge and dY/dw within 1e-12 of
// the size of the terms they are formed from, I0/w·(|C + ½| + |S + ½|)
// times 1 or |v|; dY/dA exactly 1. As the kernels are written (the model's
// arithmetic operation for operation, see edgekern.h) they are also equal to
// the bit, which is checked as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fit/aperture.h"
#include "fit/edgefit.h"
#include "fit/edgemodel.h"
#include "fit/fitcore.h"
#include "fit/vec/fitvec.h"
#include "nlfit/unlfit.h"

using fit::vec::TISA;
using nlfit::TVECTOR;

namespace {

TVECTOR params(double I0, double edge, double w, double A) {
  TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  b[1] = I0;
  b[2] = edge;
  b[3] = w;
  b[4] = A;
  return b;
}

bool sameBits(double a, double b) {
  uint64_t ua = 0, ub = 0;
  std::memcpy(&ua, &a, sizeof a);
  std::memcpy(&ub, &b, sizeof b);
  return ua == ub;
}

// Regions of v, each a list of values (the samples are placed at x = edge +
// side·v·w, so both sides see the same v).
struct TREGION {
  const char* what;
  std::vector<double> v;
};

std::vector<double> range(double from, double to, double step) {
  std::vector<double> v;
  for (double x = from; x <= to; x += step) v.push_back(x);
  return v;
}

std::vector<TREGION> regions() {
  std::vector<TREGION> r;
  r.push_back({"deep shadow", range(-40.0, -8.0, 0.0371)});
  std::vector<double> asym = {
      31.999999999999996, 32.0, 32.000000000000007, 32.01, 33.3, 47.0, 150.0, 400.0, 1234.5, 99999.0, 3.0e5};
  for (size_t i = 0, n = asym.size(); i < n; ++i) asym.push_back(-asym[i]);
  r.push_back({"beyond the table, |v| >= 32", asym});
  r.push_back({"around the edge",
               {0.0, -0.0, 1e-300, -1e-300, 1e-12, -1e-12, 1e-6, -1e-6, 1.0 / 128, -1.0 / 128, 0.01, -0.01,
                0.3, -0.3}});
  r.push_back({"the fringes", range(-1.0, 8.0, 0.00731)});
  r.push_back({"far into the light", range(8.0, 31.99, 0.0419)});
  // The table's nodes k/64 themselves (s = 0 of the interpolation), their
  // neighbours a rounding away, and the last nodes before v = 32.
  std::vector<double> knots;
  for (int k = 0; k <= 2048; k += 7) {
    const double v = k / 64.0;
    knots.push_back(v);
    knots.push_back(std::nextafter(v, 0.0));
    knots.push_back(std::nextafter(v, 64.0));
  }
  knots.push_back(2047.0 / 64);
  r.push_back({"exact table knots", knots});
  return r;
}

// Parameters: v = side·x exactly (edge 0, w 1, no background: the value is
// I0·F itself), and a general set.
const double PARAMSETS[][4] = {{40.0, 0.0, 1.0, 0.0}, {2500.0, -3.7, 0.55, 0.3}};

class EdgeKernels : public ::testing::TestWithParam<TISA> {
 protected:
  void SetUp() override {
    if (!fit::vec::AVAILABLE(GetParam()))
      GTEST_SKIP() << fit::vec::NAME(GetParam()) << " not on this processor";
  }
};

std::string isaName(const ::testing::TestParamInfo<TISA>& info) { return fit::vec::NAME(info.param); }

// The batch forms' values and derivative rows at xs.
void batchAt(TISA isa, int side, const std::vector<double>& xs, const TVECTOR& b, std::vector<double>& y,
             std::vector<std::vector<double>>& cols) {
  const int32_t n = static_cast<int32_t>(xs.size());
  y.assign(xs.size() + 1, -7.0);  // one beyond: must stay untouched
  cols.assign(5, std::vector<double>(xs.size() + 1, -7.0));
  double* d[5];
  for (int j = 0; j < 5; ++j) d[j] = cols[static_cast<size_t>(j)].data();
  const nlfit::TBATCH forms = fit::edgemodel::EDGEBATCH(side, isa);
  forms.REGBATCH(xs.data(), y.data(), n, b);
  forms.DERIVBATCH(xs.data(), y.data(), n, b, d);
}

void expectWithin(double got, double want, double tol, const std::string& where) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << where;
    return;
  }
  EXPECT_LE(std::fabs(got - want), tol) << where << ": " << got << " vs " << want;
}

// One sample of the batch forms against the per-sample model (the rule at
// the top of the file).
void expectSample(double x, int side, const TVECTOR& b, double y, const double* d, const std::string& at) {
  const double want = fit::edgemodel::MODELFUNC(side)(x, b);
  EXPECT_TRUE(sameBits(y, want) || (std::isnan(y) && std::isnan(want))) << at << " value, to the bit";
  const double I0 = std::fabs(b[1]);
  expectWithin(y, want, 1e-12 * std::max(std::fabs(want), 1e-6 * I0), at + " value");
  TVECTOR dd;
  nlfit::DIMVECTOR(dd, 5);
  fit::edgemodel::DERIVFUNC(side)(x, want, b, dd);
  const double v = side * (x - b[2]) / b[3];
  double C, S;
  fit::edgemodel::FRESNELFAST(v, C, S);
  const double terms = I0 / b[3] * (std::fabs(C + 0.5) + std::fabs(S + 0.5));
  expectWithin(d[1], dd[1], 1e-12 * std::max(std::fabs(dd[1]), 1e-6), at + " dY/dI0");
  expectWithin(d[2], dd[2], 1e-12 * terms, at + " dY/dedge");
  expectWithin(d[3], dd[3], 1e-12 * terms * std::fabs(v), at + " dY/dw");
  EXPECT_EQ(d[4], 1.0) << at;
  for (int j = 1; j <= 3; ++j) EXPECT_TRUE(sameBits(d[j], dd[j])) << at << " row " << j << ", to the bit";
}

TEST_P(EdgeKernels, ValuesAndDerivativesEqualThePerSampleModel) {
  for (const TREGION& r : regions()) {
    for (const auto& p : PARAMSETS) {
      const TVECTOR b = params(p[0], p[1], p[2], p[3]);
      for (int side : {1, -1}) {
        std::vector<double> xs;
        for (double v : r.v) xs.push_back(b[2] + side * v * b[3]);
        // Every length from 0 to 17 (empty, one sample, inside, on and past
        // a group of lanes), then all of the region.
        for (size_t n :
             {size_t{0}, size_t{1}, size_t{5}, size_t{8}, size_t{9}, size_t{16}, size_t{17}, xs.size()}) {
          if (n > xs.size()) continue;
          const std::vector<double> part(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n));
          std::vector<double> y;
          std::vector<std::vector<double>> cols;
          batchAt(GetParam(), side, part, b, y, cols);
          for (size_t k = 0; k < n; ++k) {
            const std::string at = std::string(r.what) + ", side " + std::to_string(side) + ", I0 " +
                                   std::to_string(p[0]) + ", v " + std::to_string(r.v[k]) + ", n " +
                                   std::to_string(n);
            const double d[5] = {0, cols[1][k], cols[2][k], cols[3][k], cols[4][k]};
            expectSample(part[k], side, b, y[k], d, at);
          }
          EXPECT_EQ(y[n], -7.0) << "wrote past the stretch, n " << n;
          for (int j = 1; j <= 4; ++j) EXPECT_EQ(cols[j][n], -7.0) << "row " << j << " past the stretch";
        }
      }
    }
  }
}

// The edge averaged over a box (the sensor's aperture) gives the scalar
// path's bits on every path, one sample at a time or in groups, for boxes
// narrow and wide against the pattern (with the narrow boxes' rule taken
// where the rule allows it, and by lanes of one group apart), with and
// without the aperture's derivative row, writing nothing past the stretch.
TEST_P(EdgeKernels, TheAveragedEdgeGivesTheScalarPathsBits) {
  const fit::aperture::TGAUSS& g = fit::aperture::GAUSS();
  const fit::vec::TBOXRULE rules[] = {{g.t, g.w, fit::aperture::GLPOINTS, fit::aperture::GLREACH, 0.05},
                                      {g.t, g.w, fit::aperture::GLPOINTS, fit::aperture::GLREACH, 1e9}};
  const fit::vec::TKERNELS& scalar = fit::vec::KERNELS(TISA::SCALAR);
  const fit::vec::TKERNELS& path = fit::vec::KERNELS(GetParam());
  for (const fit::vec::TBOXRULE& rule : rules)
    for (double box : {1e-4, 0.02, 0.3, 2.0})  // the box in v
      for (const TREGION& r : regions()) {
        const double p[5] = {box * 0.55, 2500.0, -3.7, 0.55, 0.3};
        for (int side : {1, -1}) {
          std::vector<double> xs;
          for (double v : r.v)
            if (std::fabs(v) < 1e4) xs.push_back(p[2] + side * v * p[3]);
          const auto n = static_cast<int32_t>(xs.size());
          std::vector<std::vector<double>> cols(6, std::vector<double>(xs.size() + 1, -7.0));
          double* d[5] = {cols[1].data(), cols[2].data(), cols[3].data(), cols[4].data(), cols[5].data()};
          path.EDGEBOX(xs.data(), n, p, side, rule, cols[0].data(), d);
          double* noA[5] = {nullptr, cols[2].data(), cols[3].data(), cols[4].data(), cols[5].data()};
          std::vector<double> again(xs.size());
          path.EDGEBOX(xs.data(), n, p, side, rule, again.data(), noA);
          for (int j = 0; j <= 5; ++j)
            EXPECT_EQ(cols[static_cast<size_t>(j)][xs.size()], -7.0) << "column " << j;
          for (size_t k = 0; k < xs.size(); ++k) {
            double y1 = 0, d1[5] = {};
            double* one[5] = {&d1[0], &d1[1], &d1[2], &d1[3], &d1[4]};
            scalar.EDGEBOX(&xs[k], 1, p, side, rule, &y1, one);
            const std::string at = std::string(r.what) + ", box " + std::to_string(box) + ", side " +
                                   std::to_string(side) + ", v " +
                                   std::to_string(side * (xs[k] - p[2]) / p[3]);
            EXPECT_TRUE(sameBits(cols[0][k], y1)) << at << " value";
            EXPECT_TRUE(sameBits(again[k], y1)) << at << " value without dY/da";
            for (int j = 0; j < 4; ++j)
              EXPECT_TRUE(sameBits(cols[static_cast<size_t>(j) + 1][k], d1[j])) << at << " row " << j;
            EXPECT_EQ(cols[5][k], 1.0) << at;
            EXPECT_TRUE(std::isfinite(y1)) << at;
          }
        }
      }
}

// A sample not a number gives NaN in its own lane and leaves its neighbours
// as they are without it.
TEST_P(EdgeKernels, ANanSampleStaysInItsLane) {
  const TVECTOR b = params(2500.0, -3.7, 0.55, 0.3);
  std::vector<double> xs(21);
  for (int k = 0; k < 21; ++k) xs[static_cast<size_t>(k)] = -3.7 + 0.55 * (-12.0 + 1.9 * k);
  std::vector<double> plain, with;
  std::vector<std::vector<double>> cp, cw;
  batchAt(GetParam(), 1, xs, b, plain, cp);
  std::vector<double> bad = xs;
  bad[3] = std::nan("");
  bad[18] = std::nan("");
  batchAt(GetParam(), 1, bad, b, with, cw);
  for (size_t k = 0; k < xs.size(); ++k) {
    if (std::isnan(bad[k])) {
      EXPECT_TRUE(std::isnan(with[k])) << k;
      continue;
    }
    EXPECT_TRUE(sameBits(with[k], plain[k])) << k;
    for (int j = 1; j <= 3; ++j) EXPECT_TRUE(sameBits(cw[j][k], cp[j][k])) << k << " row " << j;
  }
}

// The fused sweep gives the bits of the kernel's own model values, of
// Y − model and of the sum as the engine forms it (eight running sums by
// sample index mod 8, added pairwise), for stretch lengths that end inside,
// on and after a group of lanes, with a NaN sample among them.
TEST_P(EdgeKernels, FusedResidualSweepGivesTheEngineSum) {
  const TVECTOR b = params(40.0, -4.0, 0.55, 1.8);
  for (const int32_t n : {1, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 33, 255, 256}) {
    std::vector<double> xs(n), ys(n);
    for (int32_t k = 0; k < n; ++k) {
      xs[k] = -9.0 + 0.0731 * k;
      ys[k] = 20.0 + std::sin(1.7 * k);
    }
    for (const bool withNan : {false, true}) {
      if (withNan) ys[n / 2] = std::nan("");
      for (int side : {1, -1}) {
        const nlfit::TBATCH forms = fit::edgemodel::EDGEBATCH(side, GetParam());
        std::vector<double> want(n), yc(n), r(n);
        forms.REGBATCH(xs.data(), want.data(), n, b);
        double sums[8] = {};
        for (int32_t k = 0; k < n; ++k) {
          const double res = ys[k] - want[k];
          sums[k % 8] = sums[k % 8] + res * res;
        }
        const double wantSum =
            ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
        const double got = forms.RESBATCH(xs.data(), ys.data(), yc.data(), r.data(), n, b);
        EXPECT_TRUE(sameBits(got, wantSum))
            << "n=" << n << " side=" << side << " nan=" << withNan << ": " << got << " vs " << wantSum;
        for (int32_t k = 0; k < n; ++k) {
          EXPECT_TRUE(sameBits(yc[k], want[k])) << "n=" << n << " k=" << k;
          EXPECT_TRUE(sameBits(r[k], ys[k] - want[k])) << "n=" << n << " k=" << k;
        }
      }
    }
  }
}

// The screening sums (FASTSUMS: f, f², y, f·y, y² with f = FASTINTENSITY)
// over samples reaching from deep in the shadow (the asymptote) over the
// table into the plateau, both sides, lengths inside, on and past a group of
// lanes: the same bits as the scalar path, and within 1e-13 of the sums
// formed sample by sample (another order of the same terms).
TEST_P(EdgeKernels, ScreeningSumsMatchTheSampleBySampleSums) {
  std::vector<double> xs, ys;
  for (int k = 0; k < 700; ++k) {
    xs.push_back(-30.0 + 0.13 * k);
    ys.push_back(3.0 + std::cos(0.37 * k));
  }
  xs.push_back(-8.0 * 0.55 - 4.0);  // v exactly at the table's start
  ys.push_back(1.0);
  for (int side : {1, -1})
    for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{17}, xs.size()}) {
      const fit::edgemodel::TFASTSUMS got =
          fit::edgemodel::FASTSUMS(xs.data(), ys.data(), n, side, -4.0, 0.55, GetParam());
      const fit::edgemodel::TFASTSUMS ref =
          fit::edgemodel::FASTSUMS(xs.data(), ys.data(), n, side, -4.0, 0.55, TISA::SCALAR);
      double want[5] = {};
      for (size_t k = 0; k < n; ++k) {
        const double f = fit::edgemodel::FASTINTENSITY(side * (xs[k] - -4.0) / 0.55);
        want[0] += f;
        want[1] += f * f;
        want[2] += ys[k];
        want[3] += f * ys[k];
        want[4] += ys[k] * ys[k];
      }
      const double g[5] = {got.f, got.ff, got.y, got.fy, got.yy};
      const double r[5] = {ref.f, ref.ff, ref.y, ref.fy, ref.yy};
      for (int j = 0; j < 5; ++j) {
        EXPECT_TRUE(sameBits(g[j], r[j])) << "side " << side << " n " << n << " sum " << j;
        EXPECT_NEAR(g[j], want[j], 1e-13 * std::fabs(want[j]))
            << "side " << side << " n " << n << " sum " << j;
      }
    }
}

// ---------------------------------------------------------------------------
// Whole fits: the batch path against the per-sample callbacks

struct TGENERATED {
  const char* name;
  int side;
  double edge, w, I0, A, sigma, from, to;
  int n;
};

const TGENERATED FITS[] = {
    {"lit right, 20000 samples", 1, -4.0, 0.55, 40, 1.8, 0.3, -20, 20, 20000},
    {"lit left, 3001 samples", -1, 3.0, 0.40, 25, 0.5, 0.3, -15, 15, 3001},
    {"lit right, 1500 coarse samples", 1, 0.0, 0.65, 45, 5.0, 0.5, -30, 30, 1500},
};

void profile(const TGENERATED& g, std::vector<double>& x, std::vector<double>& y) {
  std::mt19937_64 rng(11);
  std::normal_distribution<double> noise(0.0, g.sigma);
  for (int k = 0; k < g.n; ++k) {
    const double xk = g.from + (g.to - g.from) * k / (g.n - 1);
    x.push_back(xk);
    y.push_back(g.I0 * fit::edgemodel::INTENSITY(g.side * (xk - g.edge) / g.w) + g.A + noise(rng));
  }
}

void expectSameFit(const fit::fitcore::TOUTPUT& got, const fit::fitcore::TOUTPUT& ref,
                   const std::string& at) {
  EXPECT_EQ(got.summary.STATE, ref.summary.STATE) << at;
  EXPECT_EQ(ref.summary.STATE, nlfit::TENDSTATE::CONVERGED) << at;
  for (int k = 1; k <= 4; ++k)
    EXPECT_LE(std::fabs(got.B[k] - ref.B[k]), 1e-9 * std::fabs(ref.B[k])) << at << " B[" << k << "]";
  EXPECT_LE(std::fabs(got.summary.SSR - ref.summary.SSR), 1e-9 * ref.summary.SSR) << at;
  for (int k = 1; k <= 4; ++k)
    EXPECT_LE(std::fabs(got.result.SIGMA[k] - ref.result.SIGMA[k]), 1e-9 * ref.result.SIGMA[k])
        << at << " σ[" << k << "]";
}

// The edge fit with its grid and starts, and the engine's fit alone from a
// start two standard errors off its result (a refit, as after the fit on a
// few of the samples), on each path against the per-sample callbacks.
TEST_P(EdgeKernels, FitsEqualThePerSampleFits) {
  for (const TGENERATED& g : FITS) {
    std::vector<double> x, y;
    profile(g, x, y);
    fit::edgefit::TINPUT ein;
    ein.X = x;
    ein.Y = y;
    ein.start = fit::edgefit::FROMDATA(x, y);
    ein.path = GetParam();
    ein.batch = false;
    const fit::fitcore::TOUTPUT eref = fit::edgefit::FIT(ein);
    ein.batch = true;
    expectSameFit(fit::edgefit::FIT(ein), eref, std::string(g.name) + ", the edge fit");

    fit::fitcore::TINPUT in;
    in.model = fit::TMODEL::EDGE;
    in.side = g.side;
    in.X = x;
    in.Y = y;
    for (int k = 1; k <= 4; ++k) in.B[k] = eref.B[k] + (k % 2 ? 2 : -2) * eref.result.SIGMA[k];
    in.path = GetParam();
    in.batch = false;
    const fit::fitcore::TOUTPUT ref = fit::fitcore::FIT(in);
    in.batch = true;
    expectSameFit(fit::fitcore::FIT(in), ref, std::string(g.name) + ", the engine's fit");
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, EdgeKernels, ::testing::Values(TISA::SCALAR, TISA::AVX2, TISA::AVX512),
                         isaName);

}  // namespace
