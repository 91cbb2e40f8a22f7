// The noise seen between neighbouring samples, and the warning when a fit's
// residuals are clearly larger: the estimate on every kind of scan a lab
// makes, the false alarms on profiles the model describes exactly, and the
// warning where it does not (a sensor's aperture, a sensor that saturates
// softly, a round hole's pattern fitted as a slit).
#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "fit/autofit.h"
#include "fit/edgemodel.h"
#include "fit/fitresult.h"
#include "fit/fitunit.h"
#include "fit/noise.h"

namespace {

using fit::TMODEL;

// How a scan is taken.
struct TSCAN {
  int n = 2000;             // samples
  double jitter = 0;        // each X moved by up to this share of the step
  bool duplicates = false;  // every position recorded twice
  bool falling = false;     // the stage ran towards smaller X
};

// How the sensor's reading departs from the intensity.
struct TNOISE {
  double sigma = 0.3;  // mV, the same for every sample
  double shot = 0;     // > 0: σ = shot·√I instead (mV, I in mV)
  double step = 0;     // > 0: readings rounded to this ADC step (mV)
};

using TSHAPEFN = std::function<double(double)>;

struct TPROFILE {
  std::vector<double> x, y;
  double rmsNoise = 0;  // the noise actually added (root mean square)
};

TPROFILE make(const TSHAPEFN& shape, double from, double to, const TSCAN& scan, const TNOISE& noise,
              uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  TPROFILE p;
  const double dx = (to - from) / (scan.n - 1);
  double sum = 0;
  for (int i = 0; i < scan.n; ++i) {
    const int k = scan.falling ? scan.n - 1 - i : i;
    const double x = from + k * dx + scan.jitter * dx * jitter(rng);
    for (int twice = 0; twice < (scan.duplicates ? 2 : 1); ++twice) {
      const double I = shape(x);
      const double e = (noise.shot > 0 ? noise.shot * std::sqrt(std::max(I, 0.0)) : noise.sigma) * gauss(rng);
      double y = I + e;
      if (noise.step > 0) y = noise.step * std::round(y / noise.step);
      sum += (y - I) * (y - I);
      p.x.push_back(x);
      p.y.push_back(y);
    }
  }
  p.rmsNoise = std::sqrt(sum / static_cast<double>(p.y.size()));
  return p;
}

double noiseOf(const TPROFILE& p) {
  nlfit::TVECTOR X, Y;
  const auto n = static_cast<int32_t>(p.x.size());
  nlfit::DIMVECTOR(X, n);
  nlfit::DIMVECTOR(Y, n);
  for (int32_t i = 1; i <= n; ++i) {
    X[i] = p.x[static_cast<size_t>(i - 1)];
    Y[i] = p.y[static_cast<size_t>(i - 1)];
  }
  return fit::noise::NEIGHBOURNOISE(X, Y, n);
}

// The fits' own models at their parameters (B[1..5] as the fits hold them).
TSHAPEFN slitModel(nlfit::TREGFUNC model, double I0, double k1, double x0, double A, double k2) {
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  const double B[6] = {0, I0, k1, x0, A, k2};
  for (int k = 1; k <= 5; ++k) b[k] = B[k];
  return [model, b](double x) { return model(x, b); };
}
TSHAPEFN single(double I0, double k1, double x0, double A) {
  return slitModel(fit::fitunit::MODEL1, I0, k1, x0, A, 0);
}
TSHAPEFN twoSlits(double I0, double k1, double x0, double A, double k2) {
  return slitModel(fit::fitunit::MODEL2, I0, k1, x0, A, k2);
}
TSHAPEFN edge(double I0, double at, double w, double A) {
  return [=](double x) { return I0 * fit::edgemodel::INTENSITY((x - at) / w) + A; };
}
// The pattern seen through a sensor window `width` mm wide (the mean over
// it, 64-point midpoint rule).
TSHAPEFN throughAperture(const TSHAPEFN& f, double width) {
  return [=](double x) {
    double s = 0;
    for (int j = 0; j < 64; ++j) s += f(x - width / 2 + width * (j + 0.5) / 64);
    return s / 64;
  };
}

QStringList warningsOf(const fit::autofit::TRESULT& r) {
  return fit::fitresult::WARNINGS(r.fit.result, QLocale::c());
}

bool saysLackOfFit(const fit::autofit::TRESULT& r) {
  for (const QString& w : warningsOf(r))
    if (w.contains(QStringLiteral("the model does not describe the data"))) return true;
  return false;
}

fit::autofit::TRESULT fitted(const TPROFILE& p) { return fit::autofit::FIT(p.x, p.y, {}); }

// The estimate is the noise that was added, whatever the scan: the pattern's
// own curvature does not count, nor the order or spacing of the samples.
TEST(NeighbourNoise, IsTheNoiseAddedOnEveryKindOfScan) {
  const TSHAPEFN slit = single(48, 0.62, 4.2, 1.5), two = twoSlits(62, 0.45, 3.0, 1.2, 2.2),
                 straight = edge(40, 1.0, 0.3, 0.8);
  const struct {
    const char* name;
    TSHAPEFN shape;
    double from, to;
    TSCAN scan;
    TNOISE noise;
    double tolerance;  // of the ratio to the noise added, over five seeds
  } cases[] = {
      {"single slit", slit, -20, 25, {}, {}, 0.1},
      {"double slit", two, -22, 28, {3334}, {0.35}, 0.1},
      {"straight edge", straight, -3, 4, {}, {0.2}, 0.1},
      {"falling X", slit, -20, 25, {2000, 0, false, true}, {}, 0.1},
      {"X jitter of 20 % of the step", two, -22, 28, {3334, 0.2}, {0.35}, 0.1},
      {"every position twice", slit, -20, 25, {1000, 0, true}, {}, 0.1},
      // Most of its variance comes from the few samples of the peak.
      {"shot noise", slit, -20, 25, {}, {0, 0.08}, 0.15},
      {"0.5 mV ADC steps on 0.3 mV noise", slit, -20, 25, {}, {0.3, 0, 0.5}, 0.1},
      {"a coarse scan of 300 samples", slit, -20, 25, {300}, {}, 0.2},
      {"a flat profile", [](double) { return 5.0; }, 0, 10, {}, {}, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double worst = 0;
    for (uint64_t seed = 1; seed <= 5; ++seed) {
      const TPROFILE p = make(c.shape, c.from, c.to, c.scan, c.noise, seed);
      const double ratio = noiseOf(p) / p.rmsNoise;
      worst = std::max(worst, std::fabs(ratio - 1));
    }
    EXPECT_LT(worst, c.tolerance);
  }
  // A pattern too fine for the scan (an edge's far fringes a few samples
  // apart) makes the estimate larger, never smaller.
  const TPROFILE coarse = make(straight, -5, 12, {2000}, {0.2}, 1);
  EXPECT_GT(noiseOf(coarse), coarse.rmsNoise);
  // Too few samples for an estimate.
  const TPROFILE few = make(slit, -5, 5, {7}, {}, 1);
  EXPECT_TRUE(std::isnan(noiseOf(few)));
}

// On profiles the models describe exactly the warning is (nearly) never
// given: at most 2 % of them, over every kind of scan and noise.
TEST(LackOfFit, RarelyWarnsWhereTheModelIsExact) {
  std::mt19937_64 rng(2027);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const TSCAN scans[] = {{100}, {300}, {2000}, {2000, 0.2}, {1000, 0, true}, {2000, 0, false, true}};
  const TNOISE noises[] = {{0.3}, {1.0}, {0, 0.08}, {0.3, 0, 0.5}};
  int profiles = 0, warned = 0;
  QStringList examples;
  for (int round = 0; round < 4; ++round)
    for (const TSCAN& scan : scans)
      for (const TNOISE& noise : noises)
        for (int kind = 0; kind < 3; ++kind) {
          const double I0 = 20 + 60 * u(rng), A = 0.5 + 2 * u(rng), x0 = -3 + 6 * u(rng);
          const double k1 = 0.4 + 0.4 * u(rng);
          TSHAPEFN shape = kind == 0   ? single(I0, k1, x0, A)
                           : kind == 1 ? twoSlits(I0, k1, x0, A, (4 + 2 * u(rng)) * k1)
                                       : edge(I0, x0, 0.2 + 0.3 * u(rng), A);
          const double half = kind == 2 ? 6 : 12 * M_PI / k1 / 3;
          const TPROFILE p = make(shape, x0 - half, x0 + half, scan, noise, rng());
          const fit::autofit::TRESULT r = fitted(p);
          ++profiles;
          if (saysLackOfFit(r)) {
            ++warned;
            examples
                << QStringLiteral("kind %1, n %2: %3").arg(kind).arg(scan.n).arg(warningsOf(r).join(' '));
          }
        }
  EXPECT_LE(warned, profiles / 50) << warned << " of " << profiles << ":\n"
                                   << examples.join(QLatin1Char('\n')).toStdString();
}

// Where the model does not describe the data, the warning says so with the
// ratio, however good R² and the σ look.
TEST(LackOfFit, WarnsWhereTheModelMissesTheShape) {
  const double k1 = 0.62, zero = M_PI / k1;  // the single slit's first zero, mm from the centre
  const TSHAPEFN slit = single(48, k1, 4.2, 1.5);
  const struct {
    const char* name;
    TSHAPEFN shape;
    double from, to;
  } cases[] = {
      {"a sensor window half a first-zero width wide", throughAperture(slit, 0.5 * zero), -20, 25},
      {"a sensor window a first-zero width wide", throughAperture(slit, zero), -20, 25},
      {"an edge through a window of 0.3 mm", throughAperture(edge(40, 1.0, 0.3, 0.8), 0.3), -5, 8},
      {"a sensor that saturates softly", [slit](double x) { return 40 * std::tanh(slit(x) / 40); }, -20, 25},
      {"a round hole's pattern",
       [](double x) {
         const double v = 0.9 * (x - 4.2);
         const double j = v == 0 ? 1 : 2 * std::cyl_bessel_j(1.0, std::fabs(v)) / std::fabs(v);
         return 48 * j * j + 1.5;
       },
       -20, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TPROFILE p = make(c.shape, c.from, c.to, {2000}, {0.3}, 7);
    const fit::autofit::TRESULT r = fitted(p);
    if (!r.model) continue;  // refused: no wrong answer either
    EXPECT_TRUE(saysLackOfFit(r)) << "R2 " << r.fit.result.R2 << ", s " << r.fit.result.S << ", noise "
                                  << r.fit.result.NOISE << ": " << warningsOf(r).join(' ').toStdString();
  }
}

bool saysRunMeans(const fit::autofit::TRESULT& r) {
  for (const QString& w : warningsOf(r))
    if (w.contains(QStringLiteral("averaged over runs of"))) return true;
  return false;
}

// A misfit far below the noise of each sample, which s does not show, stands
// out in the residuals' means over runs of samples; pure noise on an exact
// model, shot noise and quantised readings included, does not.
TEST(RunMeans, SeesAMisfitBelowTheNoiseAndNotTheNoise) {
  const TSHAPEFN slit = single(48, 0.62, 4.2, 1.5);
  // The laser's power rising by 20 % over the scan (X rises with time).
  const TSHAPEFN drifting = [](double x) {
    const TSHAPEFN s = single(48, 0.45, 1.0, 1.5);
    return (s(x) - 1.5) * (1 + 0.2 * (x + 25) / 50) + 1.5;
  };
  const struct {
    const char* name;
    TSHAPEFN shape;
    TSCAN scan;
    TNOISE noise;
    bool misfit;
  } cases[] = {
      {"a drifting laser", drifting, {12000}, {0.3}, true},
      {"a sensor window of a fifth of the first zero",
       throughAperture(slit, 0.2 * M_PI / 0.62),
       {12000},
       {0.3},
       true},
      {"the exact model", slit, {12000}, {0.3}, false},
      {"the exact model, shot noise", slit, {12000}, {0, 0.08}, false},
      {"the exact model in 2.44 mV steps", slit, {12000}, {0.3, 0, 2.44}, false},
      {"the exact model in 0.5 mV steps without noise", slit, {12000}, {0, 0, 0.5}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TPROFILE p = make(c.shape, -25, 25, c.scan, c.noise, 11);
    const fit::autofit::TRESULT r = fitted(p);
    ASSERT_TRUE(r.ok());
    const fit::fitresult::TRESULT& f = r.fit.result;
    if (c.misfit) {
      // Each residual is within the noise: the lack-of-fit rule is silent.
      EXPECT_LT(f.S, fit::noise::LACKOFFIT(f.N) * f.NOISE);
      EXPECT_GT(f.RUNZ, fit::noise::RUNMEANSZ);
      EXPECT_TRUE(saysRunMeans(r)) << warningsOf(r).join(' ').toStdString();
    } else {
      EXPECT_LT(f.RUNZ, fit::noise::RUNMEANSZ) << "runs of " << f.RUNLENGTH;
      EXPECT_FALSE(saysRunMeans(r)) << warningsOf(r).join(' ').toStdString();
    }
  }
}

// The step of quantised readings, also above an offset; none for readings
// that are not quantised or too few distinct ones.
TEST(RunMeans, ReadingStepOfQuantisedReadings) {
  std::mt19937_64 rng(3);
  std::normal_distribution<double> gauss(0.0, 3.0);
  const struct {
    const char* name;
    double step, offset;  // step 0: not quantised
    int distinct;         // 0: as the noise gives
    double expect;
  } cases[] = {
      {"2.44 mV codes", 2.44, 0, 0, 2.44},
      {"0.5 mV codes above 0.13 mV", 0.5, 0.13, 0, 0.5},
      {"readings that are not quantised", 0, 0, 0, 0},
      {"two distinct readings", 0.5, 0, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> y;
    for (int i = 0; i < 500; ++i) {
      double v = 20 + gauss(rng);
      if (c.distinct > 0) v = 20 + (i % c.distinct) * c.step;
      if (c.step > 0) v = c.offset + c.step * std::round((v - c.offset) / c.step);
      y.push_back(v);
    }
    EXPECT_NEAR(fit::noise::READINGSTEP(y.data(), y.size()), c.expect, 1e-9);
  }
}

// The warning's words and numbers.
TEST(LackOfFit, TheWarningGivesTheRatio) {
  fit::fitresult::TRESULT r;
  r.valid = true;
  r.N = 2000;
  r.p = 4;
  r.R2 = 0.99;
  r.S = 0.96;
  r.NOISE = 0.3;
  const QStringList w = fit::fitresult::WARNINGS(r, QLocale::c());
  ASSERT_EQ(w.size(), 1);
  EXPECT_EQ(w[0],
            QStringLiteral("Warning: the model does not describe the data: the residuals are 3.2 \u00D7 the "
                           "noise seen between neighbouring samples (s = 0.960 mV, noise 0.300 mV)"));
  r.S = 0.35;  // 1.17: within the rule's margin
  EXPECT_TRUE(fit::fitresult::WARNINGS(r, QLocale::c()).isEmpty());
  EXPECT_DOUBLE_EQ(fit::noise::LACKOFFIT(100), 1.4);
  EXPECT_DOUBLE_EQ(fit::noise::LACKOFFIT(20000), 1.2);
  // Residuals within the noise that keep to one side over runs of samples.
  r.RUNZ = 9.3;
  r.RUNRATIO = 1.34;
  r.RUNLENGTH = 128;
  const QStringList runs = fit::fitresult::WARNINGS(r, QLocale::c());
  ASSERT_EQ(runs.size(), 1);
  EXPECT_EQ(runs[0],
            QStringLiteral("Warning: the model does not describe the data: the residuals averaged over "
                           "runs of 128 neighbouring samples are 1.3 \u00D7 the noise of such means"));
  // Above the noise already: the first warning says it all.
  r.S = 0.96;
  const QStringList both = fit::fitresult::WARNINGS(r, QLocale::c());
  ASSERT_EQ(both.size(), 1);
  EXPECT_TRUE(both[0].contains(QStringLiteral("3.2 \u00D7 the noise seen between neighbouring samples")));
}

}  // namespace
