// The straight-edge fit: the time of one fit of a 20000-sample edge from the
// picks of the match and from the data alone, and its accuracy on 30
// generated edges (tools/make-examples/edge_set.h).
//
//   BM_EdgeFromPicks   fit::edgefit::FIT from the picks' start, 20000 samples
//   BM_EdgeFromData    FROMDATA and the fit, 20000 samples
//   (both: wall time, and the processor time of all the process's threads)
//   BM_EdgeObjective/<path>  one fused residual sweep of the batch model
//                      over the 20000 samples on one instruction-set path,
//                      one core (items: samples)
//   BM_EdgeAccuracy    the 30 edges from the data alone; counters: edges
//                      whose edge and w both lie within 4 σ of the truth,
//                      the median and 90th percentile of |error|/σ for
//                      each, and the fits' time per edge
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "edge_set.h"
#include "fit/edgefit.h"
#include "fit/edgemodel.h"
#include "fit/vec/fitvec.h"

namespace {

edgeset::TPROFILE big() {
  // A 20000-sample edge: lit to the right, 2 µm steps.
  edgeset::TPROFILE p;
  p.truth = {1, -4.0, 0.55, 40, 1.8, 0.3, 632.8, 956.0};
  for (int k = 0; k < 20000; ++k) {
    const double x = -20 + 0.002 * k;
    p.x.push_back(x);
    p.y.push_back(40 * fit::edgemodel::INTENSITY((x + 4.0) / 0.55) + 1.8 + 0.3 * std::sin(12345.678 * k));
  }
  return p;
}

void BM_EdgeFromPicks(benchmark::State& state) {
  const edgeset::TPROFILE p = big();
  const double x1 = -4.0 + fit::edgefit::VMAX1 * 0.55 * 1.01, x2 = -4.0 + fit::edgefit::VMAX2 * 0.55 * 0.99;
  const fit::edgefit::TINPUT in{p.x, p.y,
                                fit::edgefit::FROMPICKS(x1, 40 * fit::edgefit::FMAX1 + 1.8, x2, 1.8)};
  for (auto _ : state) benchmark::DoNotOptimize(fit::edgefit::FIT(in));
}
BENCHMARK(BM_EdgeFromPicks)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_EdgeFromData(benchmark::State& state) {
  const edgeset::TPROFILE p = big();
  for (auto _ : state) {
    const fit::edgefit::TINPUT in{p.x, p.y, fit::edgefit::FROMDATA(p.x, p.y)};
    benchmark::DoNotOptimize(fit::edgefit::FIT(in));
  }
}
BENCHMARK(BM_EdgeFromData)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_EdgeObjective(benchmark::State& state, fit::vec::TISA isa) {
  if (!fit::vec::AVAILABLE(isa)) {
    state.SkipWithError("not on this processor");
    return;
  }
  const edgeset::TPROFILE p = big();
  const int32_t n = static_cast<int32_t>(p.x.size());
  std::vector<double> yc(p.x.size()), r(p.x.size());
  const double B[6] = {0, 40.2, -4.001, 0.551, 1.79, 0};
  const fit::vec::TKERNELS& k = fit::vec::KERNELS(isa);
  for (auto _ : state)
    benchmark::DoNotOptimize(k.EDGERESID(p.x.data(), p.y.data(), yc.data(), r.data(), n, B, 1));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK_CAPTURE(BM_EdgeObjective, scalar, fit::vec::TISA::SCALAR)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EdgeObjective, avx2, fit::vec::TISA::AVX2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EdgeObjective, avx512, fit::vec::TISA::AVX512)->Unit(benchmark::kMicrosecond);

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? NAN : v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

void BM_EdgeAccuracy(benchmark::State& state) {
  std::vector<edgeset::TPROFILE> set;
  for (uint64_t i = 0; i < 30; ++i) set.push_back(edgeset::MAKE(i, fit::edgemodel::INTENSITY));
  int within = 0;
  std::vector<double> ze, zw;
  for (auto _ : state) {
    within = 0;
    ze.clear();
    zw.clear();
    for (const edgeset::TPROFILE& p : set) {
      const fit::edgefit::TINPUT in{p.x, p.y, fit::edgefit::FROMDATA(p.x, p.y)};
      const fit::fitcore::TOUTPUT out = fit::edgefit::FIT(in);
      const fit::fitresult::TRESULT& r = out.result;
      const double e = std::fabs(r.B[2] - p.truth.edge) / r.SIGMA[2];
      const double w = std::fabs(r.B[3] - p.truth.w) / r.SIGMA[3];
      const bool ok = r.valid && r.side == p.truth.side && e <= 4 && w <= 4;
      within += ok ? 1 : 0;
      ze.push_back(r.valid ? e : INFINITY);
      zw.push_back(r.valid ? w : INFINITY);
    }
  }
  state.counters["within4sigma"] = within;
  state.counters["profiles"] = static_cast<double>(set.size());
  state.counters["edge_med_z"] = quantile(ze, 0.5);
  state.counters["edge_p90_z"] = quantile(ze, 0.9);
  state.counters["w_med_z"] = quantile(zw, 0.5);
  state.counters["w_p90_z"] = quantile(zw, 0.9);
  state.counters["ms_per_edge"] =
      benchmark::Counter(static_cast<double>(set.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EdgeAccuracy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
