// The straight edge: the Fresnel integrals against an independent quadrature,
// the model's derivatives against differences, the fit of generated edges from
// the picks of the match and from the data alone, starts a fringe off, and the
// result's lines and CSV rows.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fit/autofit.h"
#include "fit/edgefit.h"
#include "fit/edgemodel.h"
#include "fit/fitresult.h"
#include "imperfect_set.h"

namespace {

// C(v), S(v) by 10-point Gauss-Legendre in long double on panels of at most
// 0.004 (far below 1e-15 for |v| ≤ 40).
void quadratureCS(double v, long double& C, long double& S) {
  static const long double node[5] = {0.1488743389816312108848260L, 0.4333953941292471907992659L,
                                      0.6794095682990244062343274L, 0.8650633666889845107320967L,
                                      0.9739065285171717200779640L};
  static const long double weight[5] = {0.2955242247147528701738930L, 0.2692667193099963550912269L,
                                        0.2190863625159820439955349L, 0.1494513491505805931457763L,
                                        0.0666713443086881375935688L};
  const long double a = std::fabs(static_cast<long double>(v));
  const long double pi = 3.141592653589793238462643383279502884L;
  const int panels = std::max(1, static_cast<int>(std::ceil(a / 0.004L)));
  const long double h = a / panels;
  C = S = 0;
  for (int p = 0; p < panels; ++p) {
    const long double mid = (p + 0.5L) * h;
    for (int j = 0; j < 5; ++j)
      for (int sign : {-1, 1}) {
        const long double t = mid + sign * 0.5L * h * node[j];
        const long double phase = pi * t * t / 2;
        C += weight[j] * std::cos(phase);
        S += weight[j] * std::sin(phase);
      }
  }
  C *= 0.5L * h;
  S *= 0.5L * h;
  if (v < 0) {
    C = -C;
    S = -S;
  }
}

TEST(FresnelIntegrals, AgreeWithAnIndependentQuadrature) {
  for (double v :
       {0.0, 1e-6, 0.05, -0.3, 0.5, 1.0, 1.2172, -1.9, 2.3445, 3.0, -4.4, 6.25, 9.9, -13.0, 20.0, 39.5}) {
    double C, S;
    fit::edgemodel::FRESNELCS(v, C, S);
    long double qc, qs;
    quadratureCS(v, qc, qs);
    EXPECT_NEAR(C, static_cast<double>(qc), 1e-12) << "C(" << v << ")";
    EXPECT_NEAR(S, static_cast<double>(qs), 1e-12) << "S(" << v << ")";
  }
  // Published values and the limits.
  double C, S;
  fit::edgemodel::FRESNELCS(1.0, C, S);
  EXPECT_NEAR(C, 0.7798934003768228, 1e-15);
  EXPECT_NEAR(S, 0.4382591473903548, 1e-15);
  fit::edgemodel::FRESNELCS(1e6, C, S);
  EXPECT_NEAR(C, 0.5, 1e-6);
  EXPECT_NEAR(S, 0.5, 1e-6);
  // The edge itself: a quarter of the light.
  EXPECT_DOUBLE_EQ(fit::edgemodel::INTENSITY(0.0), 0.25);
}

// The models' evaluation (an interpolated table and an asymptotic series)
// against libcerf's, densely over the range a fit meets and across the
// table's end at v = 32.
TEST(FresnelIntegrals, FastEvaluationAgreesWithLibcerf) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-80.0, 80.0);
  std::vector<double> vs = {0.0, 1.0 / 64, 31.999999, 32.0, 32.000001, -32.0, 150.0, -400.0};
  for (int i = 0; i < 200000; ++i) vs.push_back(u(rng));
  for (double v = -3; v <= 3; v += 0.0037) vs.push_back(v);
  double worst = 0, at = 0;
  for (double v : vs) {
    double C, S, c, s;
    fit::edgemodel::FRESNELCS(v, C, S);
    fit::edgemodel::FRESNELFAST(v, c, s);
    const double e = std::max(std::fabs(C - c), std::fabs(S - s));
    if (e > worst) {
      worst = e;
      at = v;
    }
  }
  EXPECT_LT(worst, 1e-13) << "at v = " << at;
}

TEST(FresnelIntegrals, IntensityDerivativeAndTableMatch) {
  for (double v = -30; v <= 90; v += 0.173) {
    double F, dF;
    fit::edgemodel::INTENSITYD(v, F, dF);
    const double h = 1e-5;
    const double diff = (fit::edgemodel::INTENSITY(v + h) - fit::edgemodel::INTENSITY(v - h)) / (2 * h);
    EXPECT_NEAR(dF, diff, 1e-7 * std::max(1.0, v * v)) << v;
    EXPECT_NEAR(fit::edgemodel::FASTINTENSITY(v), F, v > -8 && v < 10 ? 1e-4 : 8e-3) << v;
  }
  // The first maximum and its value, as the start values assume.
  double F, dF;
  fit::edgemodel::INTENSITYD(fit::edgefit::VMAX1, F, dF);
  EXPECT_NEAR(dF, 0, 1e-6);
  EXPECT_NEAR(F, fit::edgefit::FMAX1, 1e-6);
  fit::edgemodel::INTENSITYD(fit::edgefit::VMAX2, F, dF);
  EXPECT_NEAR(dF, 0, 1e-6);
}

TEST(EdgeModel, DerivativesMatchDifferencesOnBothSides) {
  nlfit::TVECTOR B, D, Bh;
  nlfit::DIMVECTOR(B, 5);
  nlfit::DIMVECTOR(D, 5);
  B[1] = 40;
  B[2] = -4;
  B[3] = 0.6;
  B[4] = 1.8;
  for (int side : {1, -1}) {
    const nlfit::TREGFUNC f = fit::edgemodel::MODELFUNC(side);
    for (double x = -9; x <= 2; x += 0.37) {
      fit::edgemodel::DERIVFUNC(side)(x, f(x, B), B, D);
      for (int k = 1; k <= 4; ++k) {
        Bh = B;  // a handle: copy the values
        nlfit::DIMVECTOR(Bh, 5);
        nlfit::TVECTOR P, M;
        nlfit::DIMVECTOR(P, 5);
        nlfit::DIMVECTOR(M, 5);
        for (int j = 1; j <= 4; ++j) P[j] = M[j] = B[j];
        const double h = 1e-6 * std::max(1.0, std::fabs(B[k]));
        P[k] += h;
        M[k] -= h;
        const double diff = (f(x, P) - f(x, M)) / (2 * h);
        EXPECT_NEAR(D[k], diff, 1e-5 * std::max(1.0, std::fabs(diff)))
            << "side " << side << " x " << x << " B" << k;
      }
    }
  }
}

// A generated straight edge.
struct TEdge {
  const char* name;
  int side;         // +1: light towards larger x
  double edge, w;   // mm
  double I0, A;     // mV
  double sigma;     // noise, mV
  double from, to;  // scan ends, mm (to < from: falling X)
  double step;      // mm
  unsigned seed;
};

struct TProfile {
  std::vector<double> x, y;
};

TProfile make(const TEdge& e) {
  TProfile p;
  std::mt19937_64 rng(e.seed);
  std::normal_distribution<double> noise(0.0, e.sigma);
  const double dir = e.to > e.from ? 1 : -1;
  for (double x = e.from; dir * (e.to - x) >= -1e-9; x += dir * e.step) {
    p.x.push_back(x);
    p.y.push_back(e.I0 * fit::edgemodel::INTENSITY(e.side * (x - e.edge) / e.w) + e.A + noise(rng));
  }
  return p;
}

// The picks a user makes for the match: the first two maxima as seen (the
// highest sample near each) and the background far in the shadow.
void picks(const TEdge& e, const TProfile& p, double& x1, double& y1, double& x2, double& bg) {
  auto nearest = [&](double x) {
    size_t best = 0;
    for (size_t i = 0; i < p.x.size(); ++i)
      if (std::fabs(p.x[i] - x) < std::fabs(p.x[best] - x)) best = i;
    return best;
  };
  const size_t i1 = nearest(e.edge + e.side * fit::edgefit::VMAX1 * e.w);
  x1 = p.x[i1];
  y1 = p.y[i1];
  x2 = p.x[nearest(e.edge + e.side * fit::edgefit::VMAX2 * e.w)];
  bg = e.A;
}

const TEdge EDGES[] = {
    {"lit right", 1, -4.0, 0.55, 40, 1.8, 0.25, -20, 20, 0.02, 1},
    {"lit left", -1, 3.0, 0.40, 25, 0.5, 0.3, -15, 15, 0.01, 2},
    {"lit right, falling X", 1, 1.5, 0.70, 60, 3.0, 0.4, 25, -25, 0.025, 3},
    {"lit left, falling X", -1, -2.0, 0.30, 18, 0.0, 0.2, 10, -10, 0.005, 4},
    {"edge near the scan's end", 1, 16.0, 0.45, 30, 2.0, 0.3, -20, 20, 0.02, 5},
    {"shadow near the scan's end", -1, 17.0, 0.5, 30, 1.0, 0.3, -10, 20, 0.02, 6},
    {"coarse steps", 1, 0.0, 0.65, 45, 5.0, 0.5, -30, 30, 0.1, 7},
};

class EdgeFits : public ::testing::TestWithParam<TEdge> {};

TEST_P(EdgeFits, FromThePicksAndFromTheDataWithinFourSigma) {
  const TEdge& e = GetParam();
  const TProfile p = make(e);
  double x1, y1, x2, bg;
  picks(e, p, x1, y1, x2, bg);
  const fit::edgefit::TSTART fromPicks = fit::edgefit::FROMPICKS(x1, y1, x2, bg);
  const fit::edgefit::TSTART fromData = fit::edgefit::FROMDATA(p.x, p.y);
  ASSERT_TRUE(fromPicks.found);
  ASSERT_TRUE(fromData.found);
  EXPECT_EQ(fromPicks.side, e.side);
  EXPECT_EQ(fromData.side, e.side);
  for (const fit::edgefit::TSTART& st : {fromPicks, fromData}) {
    SCOPED_TRACE(&st == &fromPicks ? "from the picks" : "from the data");
    fit::edgefit::TINPUT in;
    in.X = p.x;
    in.Y = p.y;
    in.start = st;
    const fit::fitcore::TOUTPUT out = fit::edgefit::FIT(in);
    const fit::fitresult::TRESULT& r = out.result;
    ASSERT_TRUE(r.valid) << out.summary.TEXT();
    EXPECT_EQ(r.kind, fit::TMODEL::EDGE);
    EXPECT_EQ(r.side, e.side);
    EXPECT_LE(std::fabs(r.B[2] - e.edge), 4 * r.SIGMA[2]) << "edge " << r.B[2] << " ± " << r.SIGMA[2];
    EXPECT_LE(std::fabs(r.B[3] - e.w), 4 * r.SIGMA[3]) << "w " << r.B[3] << " ± " << r.SIGMA[3];
    EXPECT_LE(std::fabs(r.B[1] - e.I0), 4 * r.SIGMA[1]) << "I0 " << r.B[1] << " ± " << r.SIGMA[1];
    // The residual RMS is the noise: the fit found the right minimum.
    EXPECT_NEAR(r.S, e.sigma, 0.15 * e.sigma);
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, EdgeFits, ::testing::ValuesIn(EDGES),
                         [](const ::testing::TestParamInfo<TEdge>& i) {
                           std::string s;
                           for (const char* c = i.param.name; *c; ++c)
                             s += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return s;
                         });

// A start one fringe off (the edge moved by the distance between the first
// two maxima, w 3 % too large) lies in another local minimum of the sum of
// squares; the fit still ends in the right one.
TEST(EdgeFit, AStartOneFringeOffEndsAtTheRightMinimum) {
  const TEdge e = EDGES[0];
  const TProfile p = make(e);
  fit::edgefit::TSTART st;
  st.found = true;
  st.side = e.side;
  st.edge = e.edge + (fit::edgefit::VMAX2 - fit::edgefit::VMAX1) * e.w;
  st.w = 1.03 * e.w;
  st.I0 = 0.8 * e.I0;
  st.A = e.A + 1;
  // The engine alone from that start stops in the wrong minimum.
  fit::fitcore::TINPUT plain;
  plain.model = fit::TMODEL::EDGE;
  plain.side = st.side;
  plain.X = p.x;
  plain.Y = p.y;
  plain.B[1] = st.I0;
  plain.B[2] = st.edge;
  plain.B[3] = st.w;
  plain.B[4] = st.A;
  const fit::fitcore::TOUTPUT alone = fit::fitcore::FIT(plain);
  fit::edgefit::TINPUT in;
  in.X = p.x;
  in.Y = p.y;
  in.start = st;
  const fit::fitcore::TOUTPUT out = fit::edgefit::FIT(in);
  ASSERT_TRUE(out.result.valid);
  EXPECT_GT(alone.result.SSR, 2 * out.result.SSR) << "the start must lie in another minimum";
  EXPECT_LE(std::fabs(out.result.B[2] - e.edge), 4 * out.result.SIGMA[2]);
  EXPECT_LE(std::fabs(out.result.B[3] - e.w), 4 * out.result.SIGMA[3]);
}

// The fits before the result (the fringe-by-fringe ones, the starts' fits on
// the screening samples) stop at looser tolerances; the result is still the
// minimum on every sample to the fit's own: fitted once more from it, far
// tighter, no parameter moves by 1e-4 of its σ. Edges of more and of fewer
// samples than the screening takes, and the automatic fit's edge.
TEST(EdgeFit, TheResultIsTheMinimumOnEverySample) {
  const TEdge big = {"20001 samples", 1, -4.0, 0.55, 40, 1.8, 0.3, -20, 20, 0.002, 21};
  const TEdge few = {"1501 samples", -1, 3.0, 0.40, 25, 0.5, 0.3, -15, 15, 0.02, 22};
  for (const TEdge& e : {big, few}) {
    const TProfile p = make(e);
    for (const bool automatic : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (automatic ? ", automatic fit" : ", edge fit"));
      fit::fitcore::TOUTPUT out;
      if (automatic) {
        const fit::autofit::TRESULT r = fit::autofit::FIT(p.x, p.y);
        ASSERT_EQ(r.model, fit::TMODEL::EDGE);
        out = r.fit;
      } else {
        fit::edgefit::TINPUT in;
        in.X = p.x;
        in.Y = p.y;
        in.start = fit::edgefit::FROMDATA(p.x, p.y);
        out = fit::edgefit::FIT(in);
      }
      ASSERT_TRUE(out.result.valid);
      fit::fitcore::TINPUT again;
      again.model = fit::TMODEL::EDGE;
      again.side = e.side;
      again.X = p.x;
      again.Y = p.y;
      for (int k = 1; k <= 4; ++k) again.B[k] = out.B[k];
      again.tol = 1e-12;
      const fit::fitcore::TOUTPUT tight = fit::fitcore::FIT(again);
      ASSERT_TRUE(tight.result.valid);
      for (int k = 1; k <= 4; ++k)
        EXPECT_LE(std::fabs(tight.B[k] - out.B[k]), 1e-4 * out.result.SIGMA[k]) << "B" << k;
    }
  }
}

// Far fringes finer than the sample step still hold their phase in the
// samples, and the sum of squares has a minimum wherever the far fringes line
// up, a fringe apart. Two generated profiles whose fits once ended in a
// neighbouring minimum (a sum of squares 2 % above the lowest): 2.44 mV
// readings of an edge scanned 116 w into the light, and an edge recorded at
// jittered positions. The fit from the data ends where the fit from the true
// values does, or lower.
TEST(EdgeFit, FarFringesFinerThanTheStepEndInTheLowestMinimum) {
  struct TCase {
    imperfectset::TKIND kind;
    uint32_t index, seedSet;
  };
  for (const TCase& c :
       {TCase{imperfectset::TKIND::ADC244, 47, 1}, TCase{imperfectset::TKIND::JITTER, 50, 2}}) {
    const imperfectset::TPROFILE p = imperfectset::MAKE(c.kind, c.index, c.seedSet);
    SCOPED_TRACE(std::string(imperfectset::KINDNAME(c.kind)) + " #" + std::to_string(c.index));
    ASSERT_EQ(p.truth.pattern, imperfectset::TPATTERN::EDGE);
    fit::fitcore::TINPUT truth;
    truth.model = fit::TMODEL::EDGE;
    truth.side = p.truth.side;
    truth.X = p.x;
    truth.Y = p.y;
    for (int k = 1; k <= 4; ++k) truth.B[k] = p.truth.B[k];
    const fit::fitcore::TOUTPUT best = fit::fitcore::FIT(truth);
    fit::edgefit::TINPUT in;
    in.X = p.x;
    in.Y = p.y;
    in.start = fit::edgefit::FROMDATA(p.x, p.y);
    const fit::fitcore::TOUTPUT out = fit::edgefit::FIT(in);
    ASSERT_TRUE(out.result.valid);
    ASSERT_TRUE(best.result.valid);
    EXPECT_LE(out.result.SSR, best.result.SSR * (1 + 1e-6)) << "w " << out.B[3] << " against " << best.B[3];
  }
}

// Where a minimum beside the lowest is nearly as low, the data do not tell
// them apart, and the σ cover both. An edge seen through a 0.30 mm aperture
// (given): its lowest minimum lies 5.6 σ of its curvature from the true w,
// a second one, near the truth, 3.7 higher in χ²; the automatic fit's w is
// within 4 σ. And the weighting itself: two minima equally low, d apart,
// leave σ of about d/√2 (each weighs a half); one far higher leaves σ as it
// was.
TEST(EdgeFit, TheSigmaCoversAMinimumNearlyAsLow) {
  const imperfectset::TPROFILE p = imperfectset::MAKE(imperfectset::TKIND::APERTURE, 17, 1);
  ASSERT_EQ(p.truth.pattern, imperfectset::TPATTERN::EDGE);
  fit::autofit::TOPTIONS o;
  o.apertureMm = p.truth.aperture;
  const fit::autofit::TRESULT r = fit::autofit::FIT(p.x, p.y, o);
  ASSERT_EQ(r.model, fit::TMODEL::EDGE);
  EXPECT_LE(std::fabs(r.fit.result.B[3] - p.truth.B[3]), 4 * r.fit.result.SIGMA[3])
      << "w " << r.fit.result.B[3] << " ± " << r.fit.result.SIGMA[3] << " against " << p.truth.B[3];

  fit::fitcore::TOUTPUT one = r.fit;
  one.beside.clear();
  const double sw = one.result.SIGMA[3], d = 10 * sw;
  struct TCase {
    double dchi2, least, most;
  };
  for (const TCase& c : {TCase{0, 0.70 * d, 0.72 * d}, TCase{40, sw, sw * (1 + 1e-6)}}) {
    fit::fitcore::TOUTPUT t = one;
    fit::fitcore::TBESIDE b;
    for (int k = 0; k <= 4; ++k) b.B[k] = t.B[k];
    b.B[3] += d;
    b.dchi2 = c.dchi2;
    fit::edgefit::COVERED(t, {b}, 1);
    EXPECT_GE(t.result.SIGMA[3], c.least) << "Δχ² " << c.dchi2;
    EXPECT_LE(t.result.SIGMA[3], c.most) << "Δχ² " << c.dchi2;
  }
}

TEST(EdgeFit, NoEdgeInNoiseOrTooFewSamples) {
  std::mt19937_64 rng(9);
  std::normal_distribution<double> noise(0.0, 0.5);
  std::vector<double> x, y;
  for (int i = 0; i < 500; ++i) {
    x.push_back(i * 0.05);
    y.push_back(10 + noise(rng));
  }
  EXPECT_FALSE(fit::edgefit::FROMDATA(x, y).found) << "noise around a constant";
  EXPECT_FALSE(fit::edgefit::FROMDATA({1, 2, 3}, {1, 5, 9}).found) << "three samples";
  fit::edgefit::TINPUT in;
  in.X = {1, 2, 3};
  in.Y = {1, 5, 9};
  const fit::fitcore::TOUTPUT out = fit::edgefit::FIT(in);
  EXPECT_FALSE(out.result.valid);
}

// λ from w and L, or L from w and λ, with the propagated σ; the lines and
// the CSV rows of an edge result.
TEST(EdgeResult, WavelengthOrDistanceFromWInLinesAndCsv) {
  fit::fitresult::TRESULT r;
  r.kind = fit::TMODEL::EDGE;
  r.side = -1;
  r.valid = true;
  r.N = 2001;
  r.p = 4;
  r.B[1] = 40;
  r.B[2] = -4.0123;
  r.B[3] = 0.5;
  r.B[4] = 1.8;
  r.SIGMA[1] = 0.1;
  r.SIGMA[2] = 0.0021;
  r.SIGMA[3] = 0.0011;
  r.SIGMA[4] = 0.05;
  r.SSR = 120;
  r.S = 0.245;
  r.R2 = 0.9987;
  for (int k = 1; k <= 5; ++k) r.BOUNDS[k] = fit::fitcore::EDGEBOUNDS[k];

  fit::fitresult::SETEXPERIMENT(r, 632.8, 790.0);  // both set: λ from w and L
  EXPECT_NEAR(r.WLAMBDA, 2 * 0.25 / 790.0 * 1e6, 1e-9);
  EXPECT_NEAR(r.SWLAMBDA, 4 * 0.5 * 0.0011 / 790.0 * 1e6, 1e-9);
  EXPECT_TRUE(std::isnan(r.WDIST));
  EXPECT_TRUE(std::isnan(r.BW)) << "no slit width for an edge";
  const QStringList lines = fit::fitresult::RESULTLINES(r, QLocale::c());
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], QStringLiteral("edge = \u22124.0123 \u00B1 0.0021 mm"));
  EXPECT_EQ(lines[1], QStringLiteral("w = 0.5000 \u00B1 0.0011 mm"));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("I<sub>0</sub> = 40.00 \u00B1 0.10 mV")));
  EXPECT_TRUE(lines[5].startsWith(QStringLiteral("\u03BB = 2w<sup>2</sup>/L = 632.9 \u00B1 2.8 nm")))
      << lines[5].toStdString();

  fit::fitresult::SETEXPERIMENT(r, 632.8, 0);  // only λ: L from w
  EXPECT_NEAR(r.WDIST, 2 * 0.25 / 632.8e-6, 1e-6);
  EXPECT_NEAR(r.SWDIST, 4 * 0.5 * 0.0011 / 632.8e-6, 1e-9);
  EXPECT_TRUE(fit::fitresult::RESULTLINES(r, QLocale::c())
                  .last()
                  .startsWith(QStringLiteral("L = 2w<sup>2</sup>/\u03BB = ")));

  const QString csv =
      fit::fitresult::CSVTEXT(r, QStringLiteral("edge.txt"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
  EXPECT_TRUE(csv.contains(QStringLiteral("\r\nmodel,straight edge,,\r\n")));
  EXPECT_TRUE(csv.contains(QStringLiteral("\r\nk1,,,1/mm\r\n"))) << "no k1 for an edge";
  EXPECT_TRUE(csv.contains(QStringLiteral("\r\nedge,-4.0122999999999998,0.0020999999999999999,mm\r\n")));
  EXPECT_TRUE(csv.contains(QStringLiteral("\r\nw,0.5,0.0011000000000000001,mm\r\n")));
  EXPECT_TRUE(csv.contains(QStringLiteral("\r\nside,-1,,\r\n")));
  EXPECT_TRUE(csv.contains(QStringLiteral("\r\nL_w,")));
  EXPECT_TRUE(csv.contains(QStringLiteral("\r\nlambda_w,,,nm\r\n")));
}

}  // namespace
