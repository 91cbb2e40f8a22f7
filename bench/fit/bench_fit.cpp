// Cost of one fit of each diffraction model over a full sample list:
// 20000 samples from -20 to 20 mm (2 µm apart) with Gaussian noise of
// 0.3 mV, fitted by FITP from starting values a few per cent off, as the
// picks of the fit workflows give them. Counters: objective evaluations and
// gradient/Hessian builds of the engine per fit.
#include <benchmark/benchmark.h>

#include <random>

#include "fitunit.h"
#include "mainunit.h"
#include "unlfit.h"

namespace {

using namespace fitunit;
using mainunit::DATA_LIST;

constexpr int32_t SAMPLES = 20000;

// Truth and start: I0 (mV), k1 (1/mm), x0 (mm), A (mV), k2 (1/mm).
struct Setup {
  bool fit2;
  double truth[6];
  double start[6];
};

constexpr Setup SINGLE{false, {0, 48.0, 0.62, 4.2, 1.5, 0.0}, {0, 46.0, 0.60, 4.3, 1.4, 0.60}};
constexpr Setup DOUBLE{true, {0, 62.0, 0.45, 3.0, 1.2, 2.2}, {0, 60.0, 0.43, 3.02, 1.3, 2.17}};

void fill(const Setup& s) {
  RESETFIT();
  unlfit::detail::RESETSTATE();
  utypes::TVECTOR truth;
  utypes::DIMVECTOR(truth, 5);
  for (int j = 1; j <= 5; ++j) truth[j] = s.truth[j];
  FIT2B = s.fit2;
  std::mt19937_64 rng(42);
  std::normal_distribution<double> noise(0.0, 0.3);
  for (int32_t k = 1; k <= SAMPLES; ++k) {
    DATA_LIST[k].X = -20.0 + 40.0 * (k - 1) / (SAMPLES - 1);
    DATA_LIST[k].I = REGFUNC(DATA_LIST[k].X, truth) + noise(rng);
  }
  mainunit::DATANUM = SAMPLES;
  // Every sample in the fit: the interval starts at the empty entry 0.
  NN0 = 0;
  NN1 = SAMPLES;
  FIT1B = !s.fit2;
  FITIMAX = 1e6;  // no clipping
}

void runFits(benchmark::State& state, const Setup& s) {
  fill(s);
  int64_t fits = 0;
  const int64_t obj0 = unlfit::detail::OBJCOUNT, hess0 = unlfit::detail::HESSCOUNT;
  for (auto _ : state) {
    for (int j = 1; j <= 5; ++j) B[j] = s.start[j];
    FITP();
    benchmark::DoNotOptimize(B[1]);
    ++fits;
  }
  if (FITERR != utypes::OPTOK) state.SkipWithError("the fit did not converge");
  state.counters["objective_evals"] =
      static_cast<double>(unlfit::detail::OBJCOUNT - obj0) / static_cast<double>(fits);
  state.counters["hessgrad_builds"] =
      static_cast<double>(unlfit::detail::HESSCOUNT - hess0) / static_cast<double>(fits);
  state.counters["samples"] = SAMPLES;
}

void BM_Fit1(benchmark::State& state) { runFits(state, SINGLE); }
void BM_Fit2(benchmark::State& state) { runFits(state, DOUBLE); }

BENCHMARK(BM_Fit1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fit2)->Unit(benchmark::kMillisecond);

}  // namespace
