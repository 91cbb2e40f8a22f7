// The sensor's aperture (fit/aperture.h): the sine integral against known
// values and against its integral taken by quadrature, the Gauss–Legendre
// rule, and every averaged model and each of its derivatives against an
// adaptive quadrature of the point model (and of the point model's own
// derivatives) over the box, on a table of apertures from a millionth of
// the pattern's first-zero width to two of them and of positions across the
// centre, the zeros, the far wings, both sides of an edge and its deep shadow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "fit/aperture.h"
#include "fit/aperture_lanes.h"
#include "fit/edgefit.h"
#include "fit/edgemodel.h"
#include "fit/fitunit.h"
#include "fit/vec/edgetable.h"

namespace {

using nlfit::TVECTOR;
using LD = long double;

// The 20-point Gauss–Legendre rule in extended precision, for the reference
// quadrature (found here by Newton's method, apart from the program's rule).
struct TRULE {
  LD t[20], w[20];
};
const TRULE& rule20() {
  static const TRULE r = [] {
    TRULE g{};
    const int n = 20;
    const LD pi = 3.141592653589793238462643383279502884L;
    for (int i = 0; i < n; ++i) {
      LD t = std::cos(pi * (i + 0.75L) / (n + 0.5L)), dp = 1;
      for (int it = 0; it < 100; ++it) {
        LD p0 = 1, p1 = t;
        for (int k = 2; k <= n; ++k) {
          const LD p2 = ((2 * k - 1) * t * p1 - (k - 1) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        dp = n * (t * p1 - p0) / (t * t - 1);
        t -= p1 / dp;
      }
      g.t[i] = t;
      g.w[i] = 2 / ((1 - t * t) * dp * dp);
    }
    return g;
  }();
  return r;
}

LD gl20(const std::function<LD(LD)>& f, LD a, LD b) {
  const TRULE& r = rule20();
  const LD m = (a + b) / 2, h = (b - a) / 2;
  LD s = 0;
  for (int i = 0; i < 20; ++i) s += r.w[i] * f(m + h * r.t[i]);
  return s * h;
}

// ∫ f over [a, b], halving until the halves agree with the whole to tol.
LD adaptive(const std::function<LD(LD)>& f, LD a, LD b, LD whole, LD tol, int depth = 0) {
  const LD m = (a + b) / 2;
  const LD left = gl20(f, a, m), right = gl20(f, m, b);
  if (depth > 12 || std::fabs(left + right - whole) <= tol) return left + right;
  return adaptive(f, a, m, left, tol / 2, depth + 1) + adaptive(f, m, b, right, tol / 2, depth + 1);
}

// The box average of f over [x − a/2, x + a/2].
LD average(const std::function<LD(LD)>& f, double x, double a) {
  const LD lo = static_cast<LD>(x) - static_cast<LD>(a) / 2, hi = static_cast<LD>(x) + static_cast<LD>(a) / 2;
  const LD whole = gl20(f, lo, hi);
  return adaptive(f, lo, hi, whole, 1e-17L * (hi - lo) * (1 + std::fabs(whole / (hi - lo)))) / (hi - lo);
}

// Si by quadrature of sin t/t over unit steps, in extended precision.
LD siByQuadrature(LD x) {
  const auto f = [](LD t) { return t == 0 ? 1.0L : std::sin(t) / t; };
  LD s = 0, a = 0;
  const LD sign = x < 0 ? -1 : 1;
  x = std::fabs(x);
  for (; a + 1 <= x; a += 1) s += gl20(f, a, a + 1);
  if (x > a) s += gl20(f, a, x);
  return sign * s;
}

TEST(Aperture, SineIntegralKnownValuesAndQuadrature) {
  struct TKNOWN {
    double x, si;
  };
  const TKNOWN known[] = {
      {1, 0.946083070367183}, {M_PI, 1.851937051982466}, {10, 1.658347594218874}, {100, 1.562225466889056}};
  for (const TKNOWN& k : known) {
    EXPECT_NEAR(fit::aperture::SI(k.x), k.si, 1e-15 * k.si) << k.x;
    EXPECT_EQ(fit::aperture::SI(-k.x), -fit::aperture::SI(k.x)) << k.x;
  }
  EXPECT_EQ(fit::aperture::SI(0.0), 0.0);
  EXPECT_EQ(fit::aperture::SI(INFINITY), M_PI_2);
  EXPECT_EQ(fit::aperture::SI(-INFINITY), -M_PI_2);
  // Far out: π/2 − cos x/x·(1 − 2/x²) − sin x/x²·(1 − 6/x²), the asymptotic
  // series' first terms, exact to rounding there.
  for (double x : {1e4, 123456.7, 1e7}) {
    const double far =
        M_PI_2 - std::cos(x) / x * (1 - 2 / (x * x)) - std::sin(x) / (x * x) * (1 - 6 / (x * x));
    EXPECT_NEAR(fit::aperture::SI(x), far, 2e-16 * far) << x;
  }
  // Across the three ranges and the switches between them at 8 and 16, and
  // on a sweep through them.
  std::vector<double> xs = {1e-300, 1e-8, 7.999, 8.0, 8.001, 15.999, 16.0, 16.001, 200.0};
  for (double x = 0.05; x < 60; x += 0.37) xs.push_back(x);
  for (double x : xs) {
    const double ref = static_cast<double>(siByQuadrature(x));
    EXPECT_NEAR(fit::aperture::SI(x), ref, 1e-15 * std::fabs(ref)) << x;
    // The form with sin x and cos x given is the same.
    EXPECT_EQ(fit::aperture::SI(x, std::sin(x), std::cos(x)), fit::aperture::SI(x)) << x;
  }
  // The models' own, eight at a time (their polynomials in another order):
  // within a few units in the last place of it, either sign.
  for (size_t k = 0; k < xs.size(); k += 8) {
    double x[8], sn[8], cs[8], si[8];
    for (size_t l = 0; l < 8; ++l) x[l] = (l % 2 ? -1 : 1) * xs[std::min(k + l, xs.size() - 1)];
    fit::aperture::lanes::SINCOS8(x, sn, cs);
    fit::aperture::lanes::SI8(x, sn, cs, si);
    for (size_t l = 0; l < 8; ++l) {
      EXPECT_NEAR(sn[l], std::sin(x[l]), 4e-16) << x[l];
      EXPECT_NEAR(si[l], fit::aperture::SI(x[l]), 4e-16 * std::fabs(fit::aperture::SI(x[l]))) << x[l];
    }
  }
}

TEST(Aperture, GaussLegendreRuleIsExactUpToDegreeFifteen) {
  const fit::aperture::TGAUSS& g = fit::aperture::GAUSS();
  for (int p = 0; p <= 15; ++p) {
    double s = 0;
    for (int j = 0; j < fit::aperture::GLPOINTS; ++j) s += g.w[j] * std::pow(g.t[j], p);
    // The average of t^p over [−1, 1].
    EXPECT_NEAR(s, p % 2 ? 0.0 : 1.0 / (p + 1), 2e-16) << p;
  }
}

// ----- The slits -------------------------------------------------------------------

// The point model of the slits in extended precision and its derivatives
// with respect to I0, k1, x0, A, k2 at x.
struct TSLITREF {
  LD I0, k1, x0, A, k2;
  bool two;
  void at(LD x, LD* v) const {
    const LD y = x - x0, u = k1 * y;
    LD s, d;  // sin u/u and its derivative
    if (std::fabs(u) < 1e-4L) {
      s = 1 - u * u / 6 + u * u * u * u / 120;
      d = -u / 3 + u * u * u / 30;
    } else {
      s = std::sin(u) / u;
      d = (std::cos(u) - s) / u;
    }
    const LD c = two ? std::cos(k2 * y) : 1, sv = two ? std::sin(k2 * y) : 0;
    const LD f = s * s, df = 2 * s * d;
    v[0] = I0 * f * c * c + A;
    v[1] = f * c * c;
    v[2] = I0 * y * df * c * c;
    v[3] = -I0 * (k1 * df * c * c - f * k2 * 2 * sv * c);
    v[4] = 1;
    v[5] = -I0 * f * y * 2 * sv * c;
  }
};

struct TSLITCASE {
  bool two;
  double k2;     // the double slit's fringes (1/mm)
  double width;  // aperture in first-zero widths (π/k1)
  double u;      // where: k1·(x − x0)
};

class ApertureSlit : public ::testing::TestWithParam<TSLITCASE> {};

// Each averaged slit model and each derivative against the quadrature of
// the point model's over the box, to 1e-12 of each quantity's peak.
TEST_P(ApertureSlit, ModelAndDerivativesMatchQuadrature) {
  const TSLITCASE& c = GetParam();
  const double I0 = 48, k1 = 0.62, x0 = 4.2, A = 1.5;
  const TSLITREF ref{I0, k1, x0, A, c.k2, c.two};
  TVECTOR B, D;
  nlfit::DIMVECTOR(B, 5);
  nlfit::DIMVECTOR(D, 5);
  B[0] = c.width * M_PI / k1;
  B[1] = I0;
  B[2] = k1;
  B[3] = x0;
  B[4] = A;
  B[5] = c.k2;
  const double x = x0 + c.u / k1;
  const double model = c.two ? fit::aperture::MODEL2(x, B) : fit::aperture::MODEL1(x, B);
  (c.two ? fit::aperture::DERIV2 : fit::aperture::DERIV1)(x, model, B, D);
  // Each quantity's scale: the model's peak I0, ∂/∂k1 ~ I0/k1, ∂/∂x0 ~ I0·(k1 + k2), ∂/∂k2 ~ I0/k2.
  const double scale[6] = {I0, 1, I0 / k1, I0 * (k1 + c.k2), 1, c.two ? I0 / c.k2 : 0};
  const int last = c.two ? 5 : 4;
  for (int q = 0; q <= last; ++q) {
    const double want = static_cast<double>(average(
        [&](LD t) {
          LD v[6];
          ref.at(t, v);
          return v[q];
        },
        x, B[0]));
    const double got = q == 0 ? model : D[q];
    EXPECT_NEAR(got, want, 1e-12 * scale[q]) << "quantity " << q;
  }
  // With respect to the aperture: the box ends' mean of the point model less
  // the average, over a (d/da of (1/a)∫ over [x − a/2, x + a/2]).
  LD ends[2][6];
  ref.at(static_cast<LD>(x) - static_cast<LD>(B[0]) / 2, ends[0]);
  ref.at(static_cast<LD>(x) + static_cast<LD>(B[0]) / 2, ends[1]);
  const LD mean = average(
      [&](LD t) {
        LD v[6];
        ref.at(t, v);
        return v[0];
      },
      x, B[0]);
  const double da = static_cast<double>(((ends[0][0] + ends[1][0]) / 2 - mean) / static_cast<LD>(B[0]));
  EXPECT_NEAR(D[0], da, 1e-12 * I0 / B[0]) << "aperture";
}

// Apertures from a millionth of the first-zero width to two, on both sides
// of the switch to the closed forms (2·k1·a = 3: 0.77 zero widths for the
// single slit), at the centre, beside it, on the first zeros, in the wings.
std::vector<TSLITCASE> slitCases() {
  std::vector<TSLITCASE> out;
  const double widths[] = {1e-6, 0.01, 0.1, 0.3, 0.76, 0.78, 1.0, 2.0};
  const double us[] = {0.0, 0.37, -1.6, M_PI, -M_PI, 2 * M_PI, 10.5, -23.9, 41.0};
  for (double w : widths)
    for (double u : us) {
      out.push_back({false, 0, w, u});
      out.push_back({true, 2.2, w, u});
      // Fringes as wide as the envelope (r = 1) and finer ones.
      if (u == us[1] || u == us[3] || u == us[6]) {
        out.push_back({true, 0.62, w, u});
        out.push_back({true, 6.1, w, u});
      }
    }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, ApertureSlit, ::testing::ValuesIn(slitCases()));

// ----- The straight edge ---------------------------------------------------------------

struct TEDGECASE {
  int side;
  double width;  // aperture in fringe spacings (w·(VMAX2 − VMAX1))
  double v;      // where: side·(x − edge)/w
};

class ApertureEdge : public ::testing::TestWithParam<TEDGECASE> {};

TEST_P(ApertureEdge, ModelAndDerivativesMatchQuadrature) {
  const TEDGECASE& c = GetParam();
  const double I0 = 40, e = -4, w = 0.55, A = 1.8;
  TVECTOR B, D;
  nlfit::DIMVECTOR(B, 5);
  nlfit::DIMVECTOR(D, 5);
  B[0] = c.width * w * (fit::edgefit::VMAX2 - fit::edgefit::VMAX1);
  B[1] = I0;
  B[2] = e;
  B[3] = w;
  B[4] = A;
  const double x = e + c.side * c.v * w;
  const auto model = c.side > 0 ? fit::aperture::EDGEPLUS : fit::aperture::EDGEMINUS;
  const auto deriv = c.side > 0 ? fit::aperture::DERIVEDGEPLUS : fit::aperture::DERIVEDGEMINUS;
  const double y = model(x, B);
  deriv(x, y, B, D);
  // The point model's derivatives (fit/edgemodel.h), averaged by quadrature.
  const auto point = [&](LD t, int q) -> LD {
    const double v = c.side * (static_cast<double>(t) - e) / w;
    double F, dF;
    fit::edgemodel::INTENSITYD(v, F, dF);
    const double vals[5] = {I0 * F + A, F, -I0 * dF * c.side / w, -I0 * dF * v / w, 1};
    return vals[q];
  };
  // Each quantity's peak near v: ∂/∂w carries a factor v (its fringes keep
  // their height into the light).
  const double scale[5] = {I0, 1, I0 / w, I0 * (1 + std::fabs(c.v)) / w, 1};
  for (int q = 0; q <= 4; ++q) {
    const double want = static_cast<double>(average([&](LD t) { return point(t, q); }, x, B[0]));
    EXPECT_NEAR(q == 0 ? y : D[q], want, 1e-12 * scale[q]) << "quantity " << q;
  }
  const LD lo = static_cast<LD>(x) - static_cast<LD>(B[0]) / 2,
           hi = static_cast<LD>(x) + static_cast<LD>(B[0]) / 2;
  const LD mean = average([&](LD t) { return point(t, 0); }, x, B[0]);
  const double da = static_cast<double>(((point(lo, 0) + point(hi, 0)) / 2 - mean) / static_cast<LD>(B[0]));
  EXPECT_NEAR(D[0], da, 1e-12 * I0 * (1 + std::fabs(c.v)) / B[0]) << "aperture";
}

std::vector<TEDGECASE> edgeCases() {
  std::vector<TEDGECASE> out;
  const double widths[] = {1e-6, 0.01, 0.1, 0.5, 1.0, 2.0};
  // Deep shadow, the shadow, the edge, the first maxima, far into the light
  // (beyond 32 the kernels take w from its asymptotic series).
  const double vs[] = {-40.0, -30.0, -6.3, -1.1, 0.0, 0.4, 1.2172, 2.3445, 7.7, 29.0, 32.0, 45.0};
  for (int side : {1, -1})
    for (double wd : widths)
      for (double v : vs) out.push_back({side, wd, v});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, ApertureEdge, ::testing::ValuesIn(edgeCases()));

// a = 0 is the point sensor, bit for bit; a tiny aperture differs from it
// only by the curvature over the box; the normalised boxes likewise.
TEST(Aperture, NoApertureIsThePointModel) {
  TVECTOR B;
  nlfit::DIMVECTOR(B, 5);
  B[1] = 48;
  B[2] = 0.62;
  B[3] = 4.2;
  B[4] = 1.5;
  B[5] = 2.2;
  TVECTOR E;
  nlfit::DIMVECTOR(E, 5);
  E[1] = 40;
  E[2] = -4;
  E[3] = 0.55;
  E[4] = 1.8;
  for (double x : {-7.0, 0.3, 4.2, 5.0, 13.0}) {
    B[0] = E[0] = 0;
    EXPECT_EQ(fit::aperture::MODEL1(x, B), fit::fitunit::MODEL1(x, B));
    EXPECT_EQ(fit::aperture::MODEL2(x, B), fit::fitunit::MODEL2(x, B));
    EXPECT_EQ(fit::aperture::EDGEPLUS(x, E), fit::edgemodel::MODELPLUS(x, E));
    EXPECT_EQ(fit::aperture::EDGEMINUS(x, E), fit::edgemodel::MODELMINUS(x, E));
    B[0] = E[0] = 1e-7;
    EXPECT_NEAR(fit::aperture::MODEL1(x, B), fit::fitunit::MODEL1(x, B), 1e-12 * 48);
    EXPECT_NEAR(fit::aperture::MODEL2(x, B), fit::fitunit::MODEL2(x, B), 1e-12 * 48);
    EXPECT_NEAR(fit::aperture::EDGEPLUS(x, E), fit::edgemodel::MODELPLUS(x, E), 1e-12 * 40);
  }
  for (double t : {-3.0, 0.0, 0.2, 5.5}) {
    EXPECT_NEAR(fit::aperture::SINGLEBOX(t, 1e-9), fit::aperture::SINGLEBOX(t, 0), 1e-15);
    EXPECT_NEAR(fit::aperture::DOUBLEBOX(t, 1e-9, 2.5), fit::aperture::DOUBLEBOX(t, 0, 2.5), 1e-15);
    EXPECT_NEAR(fit::aperture::EDGEBOX(t, 1e-9), fit::edgemodel::INTENSITY(t), 1e-15);
    // The screening table's box follows the exact one within its own accuracy.
    EXPECT_NEAR(fit::aperture::FASTEDGEBOX(t, 0.7), fit::aperture::EDGEBOX(t, 0.7), 1e-4);
  }
}

// The batch forms give what the per-sample forms give.
TEST(Aperture, BatchFormsMatchThePerSampleForms) {
  std::vector<double> X(300);
  for (size_t k = 0; k < X.size(); ++k) X[k] = -20 + 0.13 * static_cast<double>(k);
  TVECTOR B;
  nlfit::DIMVECTOR(B, 5);
  const double params[6] = {1.3, 48, 0.62, 4.2, 1.5, 2.2};
  for (int k = 0; k <= 5; ++k) B[k] = params[k];
  for (fit::TMODEL m : {fit::TMODEL::SINGLE, fit::TMODEL::DOUBLE, fit::TMODEL::EDGE})
    for (int side : {1, -1}) {
      if (m == fit::TMODEL::EDGE) B[3] = 0.55;
      const nlfit::TBATCH batch = fit::aperture::BATCH(m, side);
      const nlfit::TREGFUNC f = fit::aperture::MODELFUNC(m, side);
      const nlfit::TDERIVPROC d = fit::aperture::DERIVFUNC(m, side);
      std::vector<double> Y(X.size()), cols(6 * X.size());
      double* D[6];
      for (int q = 0; q < 6; ++q) D[q] = cols.data() + q * X.size();
      batch.REGBATCH(X.data(), Y.data(), static_cast<int32_t>(X.size()), B);
      batch.DERIVBATCH(X.data(), Y.data(), static_cast<int32_t>(X.size()), B, D);
      TVECTOR one;
      nlfit::DIMVECTOR(one, 5);
      const int last = m == fit::TMODEL::DOUBLE ? 5 : 4;
      for (size_t k = 0; k < X.size(); ++k) {
        EXPECT_EQ(Y[k], f(X[k], B)) << k;
        d(X[k], Y[k], B, one);
        for (int q = 1; q <= last; ++q) EXPECT_EQ(D[q][k], one[q]) << k << " " << q;
      }
    }
}

// Along an even scan the slits' values come from the point pattern at the
// box ends' lattices and a running sum, restarted from the closed form every
// run of samples: within 1e-13 of the peak of the closed form everywhere
// (the rule's bound is 1e-15, its rounding some 64 ε). Where the samples are
// no even scan, or the rule's error could be larger, the closed form stays
// (the scan's form leaves Y alone).
struct TSCANCASE {
  const char* name;
  bool two;
  double width;  // aperture in first-zero widths
  double from, step;
  int32_t n;
  double jitter;    // of the step, uniform ±
  double decimals;  // x rounded to this many per mm as a file holds it (0: not rounded)
  bool taken;
};

class ApertureScan : public ::testing::TestWithParam<TSCANCASE> {};

TEST_P(ApertureScan, FollowsTheClosedFormOrLeavesItToIt) {
  const TSCANCASE& c = GetParam();
  const double k1 = c.two ? 0.45 : 0.62, k2 = 2.2;
  const fit::aperture::lanes::TSLITPARAMS p{c.width * M_PI / k1, 48, k1, 3.0, 1.5, c.two ? k2 : 0, c.two};
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> off(-c.jitter, c.jitter);
  std::vector<double> X(static_cast<size_t>(c.n)), Y(X.size(), -7), closed(X.size());
  for (size_t k = 0; k < X.size(); ++k) {
    X[k] = c.from + c.step * (static_cast<double>(k) + off(rng));
    if (c.decimals > 0) X[k] = std::round(X[k] * c.decimals) / c.decimals;
  }
  fit::aperture::lanes::SLIT(p, X.data(), c.n, closed.data(), nullptr);
  ASSERT_EQ(fit::aperture::lanes::SLITSCAN(p, X.data(), c.n, Y.data()), c.taken);
  for (size_t k = 0; k < X.size(); ++k) {
    if (c.taken)
      EXPECT_NEAR(Y[k], closed[k], 1e-13 * p.I0) << "x " << X[k];
    else
      EXPECT_EQ(Y[k], -7) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApertureScan,
    ::testing::Values(TSCANCASE{"single_across_the_centre", false, 0.5, 2.7, 0.002, 256, 0, 0, true},
                      TSCANCASE{"double_wide_box_falling", true, 2.0, 3.4, -0.002, 256, 0, 0, true},
                      TSCANCASE{"double_narrow_box", true, 0.05, 2.9, 0.001, 256, 0, 0, true},
                      TSCANCASE{"double_far_wing", true, 0.5, 31.0, 0.002, 256, 0, 0, true},
                      TSCANCASE{"single_last_stretch_of_a_profile", false, 1.0, 2.9, 0.002, 100, 0, 0, true},
                      TSCANCASE{"x_as_a_file_holds_it", true, 0.5, -20.0, 0.002, 256, 0, 1e4, true},
                      TSCANCASE{"x_a_little_off_the_lattice", true, 0.5, 2.7, 0.002, 256, 5e-7, 0, true},
                      TSCANCASE{"jittered_x", true, 0.5, 2.7, 0.002, 256, 0.2, 0, false},
                      TSCANCASE{"steps_too_coarse_for_the_rule", true, 0.5, 2.7, 0.13, 256, 0, 0, false},
                      TSCANCASE{"too_few_samples", false, 0.5, 2.7, 0.002, 63, 0, 0, false}),
    [](const ::testing::TestParamInfo<TSCANCASE>& i) { return std::string(i.param.name); });

// The screening table through a box is the screening box at its nodes, also
// where the box reaches beyond the table's ends.
TEST(Aperture, BoxedScreeningTableIsTheScreeningBoxAtItsNodes) {
  namespace et = fit::vec::edgetable;
  std::vector<double> T;
  for (double dv : {0.01, 0.37, 2.2}) {
    fit::aperture::FASTEDGEBOXTABLE(dv, T);
    ASSERT_EQ(T.size(), static_cast<size_t>(et::FASTSIZE));
    for (size_t i = 0; i < T.size(); i += 97) {
      const double v = et::FASTFROM + static_cast<double>(i) / et::FASTSTEPS;
      // Both lose the digits the two ends' integrals (up to 70) share.
      EXPECT_NEAR(T[i], fit::aperture::FASTEDGEBOX(v, dv), 4e-16 * 70 / dv) << "dv " << dv << " v " << v;
    }
    EXPECT_EQ(T.front(), fit::aperture::FASTEDGEBOX(et::FASTFROM, dv));
  }
}

}  // namespace
