// The automatic fit: its accuracy on 130 generated profiles
// (tools/make-examples/profile_set.h) and its time on a 20000-sample profile
// of each kind.
//
//   BM_AutoFit/<kind>   fit::autofit::FIT on a 20000-sample single slit, double
//                       slit and straight edge
//   BM_AutoAccuracy     the 130 profiles; counters: model right, right and
//                       within 4 σ of the truth (k1, x0, and k2 for a double
//                       slit; edge and w for a straight edge), the median and
//                       90th percentile of |error|/σ over those parameters
// After the run a table per kind is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "fit/autofit.h"
#include "fit/edgemodel.h"
#include "fit/fitunit.h"
#include "profile_set.h"

namespace {

// Times the automatic fit on large synthetic profiles and checks its answers against known truth.
// The adapters at the top copy a plain parameter array into the fit library's vector, so that the
// same model functions the library offers can generate data. One path builds a single noisy
// profile per kind and times the fit on it; the other fits a whole generated set, tallies hits and
// normalised errors per kind, then pools them for the printed table and the counters.
double single(double x, const double* B) {
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  for (int k = 1; k <= 5; ++k) b[k] = B[k];
  return fit::fitunit::MODEL1(x, b);
}
double dbl(double x, const double* B) {
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  for (int k = 1; k <= 5; ++k) b[k] = B[k];
  return fit::fitunit::MODEL2(x, b);
}

// A 20000-sample profile of each kind: the single-slit, double-slit and
// straight-edge examples' patterns, 40 mm scanned in 2 µm steps with
// 0.3 mV of noise.
profileset::TPROFILE big(profileset::TKIND kind) {
  profileset::TPROFILE p{};
  p.kind = kind;
  // The fixed seed gives the same noise sequence on each call, so the kinds and repeated runs are
  // timed on repeatable data.
  std::mt19937_64 rng(77);
  std::normal_distribution<double> noise(0.0, 0.3);
  // Entry 0 is a filler: the parameters count from 1, as in the fit's own vectors.
  const double single1[6] = {0, 48.0, 0.62, 4.2, 1.5, 0};
  const double double1[6] = {0, 62.0, 0.45, 3.0, 1.2, 2.2};
  const double edge1[6] = {0, 40.0, -4.0, 0.55, 1.8, 0};
  const double* B = kind == profileset::TKIND::SINGLE   ? single1
                    : kind == profileset::TKIND::DOUBLE ? double1
                                                        : edge1;
  // B points into arrays local to this function, so the truth has to be copied into the profile
  // before returning.
  std::copy(B, B + 6, p.B);
  p.side = 1;
  for (int k = 0; k < 20000; ++k) {
    const double x = -20 + 0.002 * k;
    // For the edge, x = -3.45 gives (-3.45 + 4) / 0.55 = 1 as the argument of INTENSITY, which is
    // then scaled by 40 and raised by 1.8.
    const double y = kind == profileset::TKIND::SINGLE ? single(x, B)
                     : kind == profileset::TKIND::DOUBLE
                         ? dbl(x, B)
                         : B[1] * fit::edgemodel::INTENSITY((x - B[2]) / B[3]) + B[4];
    p.x.push_back(x);
    p.y.push_back(y + noise(rng));
  }
  return p;
}

void BM_AutoFit(benchmark::State& state, profileset::TKIND kind) {
  // Built before the loop, so generating the samples and noise is not timed.
  const profileset::TPROFILE p = big(kind);
  state.counters["samples"] = static_cast<double>(p.x.size());
  for (auto _ : state) benchmark::DoNotOptimize(fit::autofit::FIT(p.x, p.y));
}
BENCHMARK_CAPTURE(BM_AutoFit, single, profileset::TKIND::SINGLE)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AutoFit, double, profileset::TKIND::DOUBLE)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AutoFit, edge, profileset::TKIND::EDGE)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Takes v by value, so sorting leaves the caller's order alone. The index is truncated, not
// interpolated: 10 values at q = 0.9 give 8.1, hence index 8, the ninth smallest. The empty check
// must come first, since size() - 1 would wrap around.
double quantile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

void BM_AutoAccuracy(benchmark::State& state) {
  constexpr uint64_t N = 130;
  std::vector<profileset::TPROFILE> set;
  for (uint64_t i = 0; i < N; ++i)
    set.push_back(profileset::MAKE(i, N, single, dbl, fit::edgemodel::INTENSITY));
  // Indexed by the numeric value of the profile's kind, so the kinds must stay within 0 to 2 and
  // in the order of the names printed below.
  struct TKINDSTAT {
    int n = 0, right = 0, within = 0;
    std::vector<double> z;
  } stat[3];
  for (auto _ : state) {
    // Restarting the tallies keeps them to one pass over the set, however often the loop runs.
    for (auto& s : stat) s = TKINDSTAT{};
    for (const profileset::TPROFILE& p : set) {
      const fit::autofit::TRESULT r = fit::autofit::FIT(p.x, p.y);
      TKINDSTAT& s = stat[static_cast<int>(p.kind)];
      ++s.n;
      const fit::TMODEL want = p.kind == profileset::TKIND::SINGLE   ? fit::TMODEL::SINGLE
                               : p.kind == profileset::TKIND::DOUBLE ? fit::TMODEL::DOUBLE
                                                                     : fit::TMODEL::EDGE;
      // A miss still counts in n but adds no errors, so the quantiles describe only profiles whose
      // model was recognised and whose fit succeeded.
      if (r.model != want || !r.ok()) {
        // p refers to an element of the contiguous set, so the pointer difference is its index,
        // the i given to MAKE.
        std::fprintf(stderr, "profile %d (%s): %s %s\n", static_cast<int>(&p - set.data()),
                     want == fit::TMODEL::SINGLE   ? "single"
                     : want == fit::TMODEL::DOUBLE ? "double"
                                                   : "edge",
                     qPrintable(fit::autofit::MODELNAME(r.model)), qPrintable(r.message));
        continue;
      }
      ++s.right;
      const fit::fitresult::TRESULT& f = r.fit.result;
      std::vector<int> params = p.kind == profileset::TKIND::EDGE     ? std::vector<int>{2, 3}
                                : p.kind == profileset::TKIND::DOUBLE ? std::vector<int>{2, 3, 5}
                                                                      : std::vector<int>{2, 3};
      bool all = true;
      for (int k : params) {
        // An estimate of 0.625 against 0.62 with a sigma of 0.001 gives 5, which fails the limit
        // of 4 below but still enters the quantiles.
        const double z = std::fabs(f.B[k] - p.B[k]) / f.SIGMA[k];
        s.z.push_back(z);
        all = all && z <= 4;
      }
      if (!all)
        std::fprintf(stderr, "profile %d: beyond 4 sigma (B2 %g vs %g, B3 %g vs %g, B5 %g vs %g)\n",
                     static_cast<int>(&p - set.data()), f.B[2], p.B[2], f.B[3], p.B[3], f.B[5], p.B[5]);
      s.within += all ? 1 : 0;
    }
  }
  int right = 0, within = 0;
  std::vector<double> z;
  const char* names[3] = {"single slit", "double slit", "straight edge"};
  std::printf(
      "\n| kind | profiles | model right | within 4 σ | median |error|/σ | 90th percentile "
      "|\n|---|---|---|---|---|---|\n");
  for (int k = 0; k < 3; ++k) {
    right += stat[k].right;
    within += stat[k].within;
    // The last row's quantiles come from the pooled errors, not from averaging the rows; a double
    // slit weighs more, with three errors against two.
    z.insert(z.end(), stat[k].z.begin(), stat[k].z.end());
    std::printf("| %s | %d | %d | %d | %.2f | %.2f |\n", names[k], stat[k].n, stat[k].right, stat[k].within,
                quantile(stat[k].z, 0.5), quantile(stat[k].z, 0.9));
  }
  std::printf("| all | %d | %d | %d | %.2f | %.2f |\n\n", static_cast<int>(N), right, within,
              quantile(z, 0.5), quantile(z, 0.9));
  state.counters["right"] = right;
  state.counters["within4sigma"] = within;
  state.counters["median_z"] = quantile(z, 0.5);
}
BENCHMARK(BM_AutoAccuracy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
