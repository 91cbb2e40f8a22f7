// The fits with the sensor's aperture beside the point sensor's: one fit of
// a 20000-sample profile (40 mm in 2 µm steps, 0.3 mV of noise) of each
// model, recorded through an opening of half the first-zero width (the
// point fits: through none), fitted from start values a few per cent off
// with fit::fitcore::FIT as the automatic fit's final fit runs it (batch
// forms, every core); the straight edge by fit::edgefit::FIT from the picks
// of the match, as the window's Fresnel workflow runs it.
//
//   BM_Fit/<model>_point      the point sensor's fit
//   BM_Fit/<model>_aperture   the same fit with the aperture given
//   BM_Model/<model>_...      one evaluation of the batch model over the
//                             20000 samples (items: samples)
//   BM_FitFromStart/edge_...  the edge by fit::fitcore::FIT from the start
//                             values, like the slits
//
// Counters: objective evaluations and gradient builds per fit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "fit/aperture.h"
#include "fit/edgefit.h"
#include "fit/fitcore.h"

namespace {

using fit::TMODEL;

struct TSETUP {
  TMODEL model;
  double truth[6];  // B[1..5]
  double start[6];
  double zero;  // the first-zero width (mm)
};

const TSETUP SINGLE{TMODEL::SINGLE, {0, 48.0, 0.62, 4.2, 1.5, 0}, {0, 46.0, 0.60, 4.3, 1.4, 0}, M_PI / 0.62};
const TSETUP DOUBLE{
    TMODEL::DOUBLE, {0, 62.0, 0.45, 3.0, 1.2, 2.2}, {0, 60.0, 0.44, 3.02, 1.3, 2.18}, M_PI / 0.45};
const TSETUP EDGE{TMODEL::EDGE,
                  {0, 40.0, -4.0, 0.55, 1.8, 0},
                  {0, 39.0, -4.003, 0.552, 1.7, 0},
                  0.55 * (fit::edgefit::VMAX2 - fit::edgefit::VMAX1)};

fit::fitcore::TINPUT input(const TSETUP& s, bool aperture) {
  fit::fitcore::TINPUT in;
  in.model = s.model;
  const double a = aperture ? 0.5 * s.zero : 0;
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  for (int k = 1; k <= 5; ++k) b[k] = s.truth[k];
  b[0] = a;
  const nlfit::TREGFUNC f = fit::aperture::MODELFUNC(s.model, 1);
  std::mt19937_64 rng(42);
  std::normal_distribution<double> noise(0.0, 0.3);
  for (int k = 0; k < 20000; ++k) {
    const double x = -20 + 0.002 * k;
    in.X.push_back(x);
    in.Y.push_back(f(x, b) + noise(rng));
  }
  for (int k = 1; k <= 5; ++k) in.B[k] = s.start[k];
  in.apertureMm = a;
  return in;
}

// The edge fit's input: the picks of its first two maxima and background,
// where a user finds them on the profile as recorded (through the aperture
// the maxima move and drop): the noise-free profile's highest point within
// a tenth of w of each point-sensor maximum, the first 1 % high, the second
// 1 % low, as a mouse puts them.
fit::edgefit::TINPUT edgeInput(const fit::fitcore::TINPUT& in) {
  const double w = EDGE.truth[3], e = EDGE.truth[2];
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  for (int k = 1; k <= 5; ++k) b[k] = EDGE.truth[k];
  b[0] = in.apertureMm;
  const nlfit::TREGFUNC f = fit::aperture::MODELFUNC(TMODEL::EDGE, 1);
  auto peak = [&](double v, double& x, double& y) {
    y = -1;
    for (int k = -100; k <= 100; ++k) {
      const double xk = e + (v + 0.001 * k) * w;
      if (f(xk, b) > y) {
        x = xk;
        y = f(xk, b);
      }
    }
  };
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  peak(fit::edgefit::VMAX1, x1, y1);
  peak(fit::edgefit::VMAX2, x2, y2);
  fit::edgefit::TINPUT out{
      in.X, in.Y, fit::edgefit::FROMPICKS(e + (x1 - e) * 1.01, y1, e + (x2 - e) * 0.99, EDGE.truth[4])};
  out.apertureMm = in.apertureMm;
  return out;
}

void BM_Fit(benchmark::State& state, const TSETUP* s, bool aperture) {
  const fit::fitcore::TINPUT in = input(*s, aperture);
  const fit::edgefit::TINPUT edge = edgeInput(in);
  fit::fitcore::TOUTPUT out;
  for (auto _ : state) {
    out = s->model == TMODEL::EDGE ? fit::edgefit::FIT(edge) : fit::fitcore::FIT(in);
    benchmark::DoNotOptimize(out);
  }
  state.counters["objective_evals"] = static_cast<double>(out.summary.OBJPASSES);
  state.counters["hessgrad_builds"] = static_cast<double>(out.summary.HESSPASSES);
  state.counters["reused"] = static_cast<double>(out.summary.OBJREUSED);
  state.counters["iterations"] = static_cast<double>(out.summary.ITERATIONS);
  state.counters["converged"] = out.summary.STATE == nlfit::TENDSTATE::CONVERGED ? 1 : 0;
}

BENCHMARK_CAPTURE(BM_Fit, single_point, &SINGLE, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fit, single_aperture, &SINGLE, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fit, double_point, &DOUBLE, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fit, double_aperture, &DOUBLE, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fit, edge_point, &EDGE, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fit, edge_aperture, &EDGE, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The edge by fit::fitcore::FIT from start values a few per cent off, like
// the slits (the picks' start assumes a point sensor's maxima).
void BM_FitFromStart(benchmark::State& state, const TSETUP* s, bool aperture) {
  fit::fitcore::TINPUT in = input(*s, aperture);
  fit::fitcore::TOUTPUT out;
  for (auto _ : state) {
    out = fit::fitcore::FIT(in);
    benchmark::DoNotOptimize(out);
  }
  state.counters["objective_evals"] = static_cast<double>(out.summary.OBJPASSES);
  state.counters["iterations"] = static_cast<double>(out.summary.ITERATIONS);
  state.counters["converged"] = out.summary.STATE == nlfit::TENDSTATE::CONVERGED ? 1 : 0;
}

BENCHMARK_CAPTURE(BM_FitFromStart, edge_point, &EDGE, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FitFromStart, edge_aperture, &EDGE, true)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Model(benchmark::State& state, const TSETUP* s, bool aperture) {
  const fit::fitcore::TINPUT in = input(*s, aperture);
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  for (int k = 1; k <= 5; ++k) b[k] = s->truth[k];
  b[0] = in.apertureMm;
  // The forms the fits use: the point models' own, or the averaged ones.
  const nlfit::TBATCH batch =
      aperture ? fit::aperture::BATCH(s->model, 1) : fit::fitcore::FORMS(s->model, 1, fit::vec::BEST());
  std::vector<double> y(in.X.size());
  for (auto _ : state) {
    for (size_t k = 0; k < in.X.size(); k += nlfit::BLOCK)
      batch.REGBATCH(in.X.data() + k, y.data() + k,
                     static_cast<int32_t>(std::min<size_t>(nlfit::BLOCK, in.X.size() - k)), b);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.X.size()));
}

BENCHMARK_CAPTURE(BM_Model, single_point, &SINGLE, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Model, double_point, &DOUBLE, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Model, edge_point, &EDGE, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Model, single_aperture, &SINGLE, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Model, double_aperture, &DOUBLE, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Model, edge_aperture, &EDGE, true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
