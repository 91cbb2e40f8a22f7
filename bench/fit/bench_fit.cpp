// Cost of one fit of each diffraction model over a full sample list:
// 20000 samples from -20 to 20 mm (2 µm apart) with Gaussian noise of
// 0.3 mV, fitted from starting values a few per cent off, as the picks of
// the fit workflows give them.
//
//   BM_Fit1, BM_Fit2        FITP as the program runs it (batch models on the
//                           widest instruction set, both cores)
//   BM_FitPath/...          FITP on one path: one thread, a forced
//                           instruction set, or the per-sample callbacks
//   BM_Lmder1, BM_Lmder2    MINPACK's lmder (cminpack) on the same samples
//                           from the same start, with the per-sample models
//   BM_FitEdge, BM_LmderEdge  the straight edge (fitcore::FIT as Auto fit and
//                           the edge fit run it; lmder with the per-sample edge
//                           model) on 20000 samples of an edge
//   BM_Objective/...        one objective evaluation (items: samples)
//   BM_Model/...            the batch model alone, per instruction set
//   BM_ObjectiveSplit/N/T   one evaluation over N samples on T threads
//
// Counters: objective evaluations and gradient/Hessian builds per fit (for
// lmder: function and Jacobian evaluations), the final sum of squares.
// After the runs a table gives the wall time (median with repetitions) of
// FITP and lmder per model and their ratio, and the time of one objective
// evaluation per sample on each path.
#include <benchmark/benchmark.h>
#include <cminpack.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fit/edgefit.h"
#include "fit/edgemodel.h"
#include "fit/fitcore.h"
#include "fit/fitunit.h"
#include "fit/vec/fitvec.h"
#include "nlfit/unlfit.h"
#include "nlfit/upool.h"
#include "state/measurement.h"

namespace {

// The measurement and the window's fit state the benchmarks fit on.
struct TWorld : state::TMeasurement, fit::fitunit::TFitState {};
TWorld& world() {
  static TWorld w;
  return w;
}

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
  TWorld& W = world();
  W.RESETFIT();
  nlfit::TVECTOR truth;
  nlfit::DIMVECTOR(truth, 5);
  for (int j = 1; j <= 5; ++j) truth[j] = s.truth[j];
  W.FIT2B = s.fit2;
  std::mt19937_64 rng(42);
  std::normal_distribution<double> noise(0.0, 0.3);
  for (int32_t k = 1; k <= SAMPLES; ++k) {
    W.DATA_LIST[k].X = -20.0 + 40.0 * (k - 1) / (SAMPLES - 1);
    W.DATA_LIST[k].I = W.REGFUNC(W.DATA_LIST[k].X, truth) + noise(rng);
  }
  W.DATANUM = SAMPLES;
  // Every sample in the fit: the interval starts at the empty entry 0.
  W.NN0 = 0;
  W.NN1 = SAMPLES;
  W.FIT1B = !s.fit2;
  W.FITIMAX = 1e6;  // no clipping
}

double ssrOf(const Setup& s) {
  TWorld& W = world();
  double S = 0.0;
  for (int32_t k = 1; k <= SAMPLES; ++k) {
    const double r = W.DATA_LIST[k].I - W.REGFUNC(W.DATA_LIST[k].X, W.B);
    S += r * r;
  }
  (void)s;
  return S;
}

// How FITP evaluates the model in one benchmark.
struct Path {
  bool batch = true;
  int32_t threads = 0;  // 0: every core
  int isa = -1;         // -1: the widest available
};

void runFits(benchmark::State& state, const Setup& s, const Path& path) {
  TWorld& W = world();
  fill(s);
  W.BATCHFIT = path.batch;
  nlfit::TENGINE& engine = W.ENGINE;
  engine.SETTHREADS(path.threads);
  const fit::vec::TISA isa = path.isa >= 0 ? static_cast<fit::vec::TISA>(path.isa) : fit::vec::BEST();
  if (!fit::vec::AVAILABLE(isa)) {
    state.SkipWithError("instruction set not available on this processor");
    return;
  }
  W.KERNELPATH = isa;
  int64_t fits = 0;
  const int64_t obj0 = engine.OBJCOUNT, hess0 = engine.HESSCOUNT;
  for (auto _ : state) {
    for (int j = 1; j <= 5; ++j) W.B[j] = s.start[j];
    W.FITP(W);
    benchmark::DoNotOptimize(W.B[1]);
    ++fits;
  }
  if (W.FITERR != nlfit::OPTOK) state.SkipWithError("the fit did not converge");
  state.counters["objective_evals"] = static_cast<double>(engine.OBJCOUNT - obj0) / static_cast<double>(fits);
  state.counters["hessgrad_builds"] =
      static_cast<double>(engine.HESSCOUNT - hess0) / static_cast<double>(fits);
  state.counters["ssr"] = ssrOf(s);
  state.counters["samples"] = SAMPLES;
  W.KERNELPATH = fit::vec::BEST();
  W.BATCHFIT = true;
}

void BM_Fit1(benchmark::State& state) { runFits(state, SINGLE, Path{}); }
void BM_Fit2(benchmark::State& state) { runFits(state, DOUBLE, Path{}); }

BENCHMARK(BM_Fit1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fit2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FitPath(benchmark::State& state, bool fit2, Path path) {
  runFits(state, fit2 ? DOUBLE : SINGLE, path);
}

BENCHMARK_CAPTURE(BM_FitPath, fit1_1thread, false, Path{true, 1, -1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FitPath, fit2_1thread, true, Path{true, 1, -1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FitPath, fit1_avx2, false, Path{true, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FitPath, fit2_avx2, true, Path{true, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FitPath, fit1_scalar_isa, false, Path{true, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FitPath, fit2_scalar_isa, true, Path{true, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FitPath, fit1_per_sample, false, Path{false, 1, -1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FitPath, fit2_per_sample, true, Path{false, 1, -1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ----- MINPACK's lmder on the same problem --------------------------------
// Residuals f_k = model(x_k) - y_k and the Jacobian (column-major, m rows)
// with the per-sample models and derivatives of fitunit.
struct LmProblem {
  std::vector<double> x, y;
  int32_t npar = 4;
  nlfit::TVECTOR b, d;
};

int lmderCallback(void* p, int m, int n, const double* xp, double* fvec, double* fjac, int ldfjac,
                  int iflag) {
  auto& P = *static_cast<LmProblem*>(p);
  for (int j = 0; j < n; ++j) P.b[j + 1] = xp[j];
  if (iflag == 1) {
    for (int k = 0; k < m; ++k)
      fvec[k] = (P.npar == 5 ? fit::fitunit::MODEL2 : fit::fitunit::MODEL1)(P.x[k], P.b) - P.y[k];
  } else if (iflag == 2) {
    for (int k = 0; k < m; ++k) {
      if (P.npar == 5)
        fit::fitunit::DERIVPROC2(P.x[k], 0.0, P.b, P.d);
      else
        fit::fitunit::DERIVPROC(P.x[k], 0.0, P.b, P.d);
      for (int j = 0; j < n; ++j) fjac[static_cast<size_t>(j) * ldfjac + k] = P.d[j + 1];
    }
  }
  return 0;
}

void runLmder(benchmark::State& state, const Setup& s) {
  TWorld& W = world();
  fill(s);
  LmProblem P;
  P.npar = s.fit2 ? 5 : 4;
  nlfit::DIMVECTOR(P.b, 5);
  nlfit::DIMVECTOR(P.d, 5);
  for (int32_t k = 1; k <= SAMPLES; ++k) {
    P.x.push_back(W.DATA_LIST[k].X);
    P.y.push_back(W.DATA_LIST[k].I);
  }
  const int m = SAMPLES, n = P.npar;
  std::vector<double> xp(n), fvec(m), fjac(static_cast<size_t>(m) * n), diag(n), qtf(n), wa1(n), wa2(n),
      wa3(n), wa4(m);
  std::vector<int> ipvt(n);
  int nfev = 0, njev = 0, info = 0;
  for (auto _ : state) {
    for (int j = 0; j < n; ++j) xp[j] = s.start[j + 1];
    info = lmder(lmderCallback, &P, m, n, xp.data(), fvec.data(), fjac.data(), m, 1e-10, 1e-8, 0.0, 1000,
                 diag.data(), 1, 100.0, 0, &nfev, &njev, ipvt.data(), qtf.data(), wa1.data(), wa2.data(),
                 wa3.data(), wa4.data());
    benchmark::DoNotOptimize(xp[0]);
  }
  if (info < 1 || info > 4) state.SkipWithError("lmder did not converge");
  for (int j = 0; j < n; ++j) W.B[j + 1] = xp[j];
  state.counters["function_evals"] = nfev;
  state.counters["jacobian_evals"] = njev;
  state.counters["ssr"] = ssrOf(s);
  state.counters["samples"] = SAMPLES;
}

void BM_Lmder1(benchmark::State& state) { runLmder(state, SINGLE); }
void BM_Lmder2(benchmark::State& state) { runLmder(state, DOUBLE); }

BENCHMARK(BM_Lmder1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lmder2)->Unit(benchmark::kMillisecond)->UseRealTime();

// ----- The straight edge ----------------------------------------------------
// I0 40 mV, edge −4 mm, w 0.55 mm, A 1.8 mV, lit towards larger x; 20000
// samples from −20 to 20 mm with noise of 0.25 mV. Far from the edge the
// fringes turn with w (at v = 44 a change of w by 0.1 % turns them by 6 rad),
// so a start a few per cent off lies in another minimum. Both fits start
// where the final fit of the program starts: from the fit of every tenth
// sample (fit::edgefit::FIT, from the data alone).
constexpr double EDGETRUTH[5] = {0, 40.0, -4.0, 0.55, 1.8};

struct EdgeData {
  std::vector<double> x, y;
  double start[5] = {};
};
const EdgeData& edgeData() {
  static const EdgeData d = [] {
    EdgeData e;
    nlfit::TVECTOR b;
    nlfit::DIMVECTOR(b, 5);
    for (int j = 1; j <= 4; ++j) b[j] = EDGETRUTH[j];
    std::mt19937_64 rng(43);
    std::normal_distribution<double> noise(0.0, 0.25);
    fit::edgefit::TINPUT tenth;
    for (int32_t k = 0; k < SAMPLES; ++k) {
      const double x = -20.0 + 40.0 * k / (SAMPLES - 1);
      e.x.push_back(x);
      e.y.push_back(fit::edgemodel::MODELPLUS(x, b) + noise(rng));
      if (k % 10 == 0) {
        tenth.X.push_back(x);
        tenth.Y.push_back(e.y.back());
      }
    }
    tenth.start = fit::edgefit::FROMDATA(tenth.X, tenth.Y);
    const fit::fitcore::TOUTPUT first = fit::edgefit::FIT(tenth);
    for (int j = 1; j <= 4; ++j) e.start[j] = first.B[j];
    return e;
  }();
  return d;
}

void BM_FitEdge(benchmark::State& state) {
  const EdgeData& d = edgeData();
  fit::fitcore::TINPUT in;
  in.model = fit::TMODEL::EDGE;
  in.side = 1;
  in.X = d.x;
  in.Y = d.y;
  for (int j = 1; j <= 4; ++j) in.B[j] = d.start[j];
  fit::fitcore::TOUTPUT out;
  for (auto _ : state) {
    out = fit::fitcore::FIT(in);
    benchmark::DoNotOptimize(out.B[1]);
  }
  if (out.summary.STATE != nlfit::TENDSTATE::CONVERGED) state.SkipWithError("the fit did not converge");
  state.counters["objective_evals"] = static_cast<double>(out.summary.OBJPASSES);
  state.counters["hessgrad_builds"] = static_cast<double>(out.summary.HESSPASSES);
  state.counters["ssr"] = out.summary.SSR;
  state.counters["samples"] = SAMPLES;
}
BENCHMARK(BM_FitEdge)->Unit(benchmark::kMillisecond)->UseRealTime();

int lmderEdge(void* p, int m, int n, const double* xp, double* fvec, double* fjac, int ldfjac, int iflag) {
  auto& P = *static_cast<LmProblem*>(p);
  for (int j = 0; j < n; ++j) P.b[j + 1] = xp[j];
  for (int k = 0; k < m; ++k) {
    const double f = fit::edgemodel::MODELPLUS(P.x[k], P.b);
    if (iflag == 1) {
      fvec[k] = f - P.y[k];
    } else if (iflag == 2) {
      fit::edgemodel::DERIVPLUS(P.x[k], f, P.b, P.d);
      for (int j = 0; j < n; ++j) fjac[static_cast<size_t>(j) * ldfjac + k] = P.d[j + 1];
    }
  }
  return 0;
}

void BM_LmderEdge(benchmark::State& state) {
  const EdgeData& d = edgeData();
  LmProblem P;
  P.npar = 4;
  P.x = d.x;
  P.y = d.y;
  nlfit::DIMVECTOR(P.b, 5);
  nlfit::DIMVECTOR(P.d, 5);
  const int m = SAMPLES, n = 4;
  std::vector<double> xp(n), fvec(m), fjac(static_cast<size_t>(m) * n), diag(n), qtf(n), wa1(n), wa2(n),
      wa3(n), wa4(m);
  std::vector<int> ipvt(n);
  int nfev = 0, njev = 0, info = 0;
  for (auto _ : state) {
    for (int j = 0; j < n; ++j) xp[j] = d.start[j + 1];
    info = lmder(lmderEdge, &P, m, n, xp.data(), fvec.data(), fjac.data(), m, 1e-10, 1e-8, 0.0, 1000,
                 diag.data(), 1, 100.0, 0, &nfev, &njev, ipvt.data(), qtf.data(), wa1.data(), wa2.data(),
                 wa3.data(), wa4.data());
    benchmark::DoNotOptimize(xp[0]);
  }
  if (info < 1 || info > 4) state.SkipWithError("lmder did not converge");
  double ssr = 0;
  for (int k = 0; k < m; ++k) ssr += fvec[static_cast<size_t>(k)] * fvec[static_cast<size_t>(k)];
  state.counters["function_evals"] = nfev;
  state.counters["jacobian_evals"] = njev;
  state.counters["ssr"] = ssr;
  state.counters["samples"] = SAMPLES;
}
BENCHMARK(BM_LmderEdge)->Unit(benchmark::kMillisecond)->UseRealTime();

// ----- One objective evaluation --------------------------------------------
void BM_Objective(benchmark::State& state, bool fit2, Path path) {
  TWorld& W = world();
  const Setup& s = fit2 ? DOUBLE : SINGLE;
  fill(s);
  const fit::vec::TISA isa = path.isa >= 0 ? static_cast<fit::vec::TISA>(path.isa) : fit::vec::BEST();
  if (!fit::vec::AVAILABLE(isa)) {
    state.SkipWithError("instruction set not available on this processor");
    return;
  }
  W.KERNELPATH = isa;
  // Set up the engine for this profile without fitting: a zero starting
  // value stops NLFIT right after it took over the data.
  W.BATCHFIT = path.batch;
  nlfit::TENGINE& engine = W.ENGINE;
  engine.SETTHREADS(path.threads);
  for (int j = 1; j <= 5; ++j) W.B[j] = s.start[j];
  const double b1 = W.B[1];
  W.B[1] = 0.0;
  W.FITP(W);
  W.B[1] = b1;
  for (auto _ : state) benchmark::DoNotOptimize(engine.OLS_OBJFUNC(W.B));
  state.SetItemsProcessed(state.iterations() * SAMPLES);
  W.KERNELPATH = fit::vec::BEST();
  W.BATCHFIT = true;
}

BENCHMARK_CAPTURE(BM_Objective, fit1_best, false, Path{true, 0, -1})->UseRealTime();
BENCHMARK_CAPTURE(BM_Objective, fit1_best_1thread, false, Path{true, 1, -1})->UseRealTime();
BENCHMARK_CAPTURE(BM_Objective, fit1_avx2_1thread, false, Path{true, 1, 1})->UseRealTime();
BENCHMARK_CAPTURE(BM_Objective, fit1_scalar_isa_1thread, false, Path{true, 1, 0})->UseRealTime();
BENCHMARK_CAPTURE(BM_Objective, fit1_per_sample, false, Path{false, 1, -1})->UseRealTime();
BENCHMARK_CAPTURE(BM_Objective, fit2_best, true, Path{true, 0, -1})->UseRealTime();
BENCHMARK_CAPTURE(BM_Objective, fit2_best_1thread, true, Path{true, 1, -1})->UseRealTime();
BENCHMARK_CAPTURE(BM_Objective, fit2_per_sample, true, Path{false, 1, -1})->UseRealTime();

// Where two threads start to pay: one evaluation of the single-slit
// objective over the first N samples, one thread against two (threshold
// lifted). Arguments: N, threads.
void BM_ObjectiveSplit(benchmark::State& state) {
  TWorld& W = world();
  fill(SINGLE);
  const int32_t n = static_cast<int32_t>(state.range(0));
  W.NN1 = n;
  nlfit::TENGINE& engine = W.ENGINE;
  engine.SETPARMIN(0);
  engine.SETTHREADS(static_cast<int32_t>(state.range(1)));
  for (int j = 1; j <= 5; ++j) W.B[j] = SINGLE.start[j];
  W.B[1] = 0.0;
  W.FITP(W);
  W.B[1] = SINGLE.start[1];
  const int64_t w0 = nlfit::WORKERPARTS();
  for (auto _ : state) benchmark::DoNotOptimize(engine.OLS_OBJFUNC(W.B));
  state.SetItemsProcessed(state.iterations() * n);
  // Share of the stretches that a worker rather than the caller evaluated.
  const int64_t perEval = (n + nlfit::BLOCK - 1) / nlfit::BLOCK;
  const double parts = static_cast<double>(state.iterations() * perEval);
  state.counters["worker_share"] = static_cast<double>(nlfit::WORKERPARTS() - w0) / parts;
}
BENCHMARK(BM_ObjectiveSplit)->ArgsProduct({{1024, 2048, 4096, 8192}, {1, 2}})->UseRealTime();

// The batch model alone over the samples, per instruction set: what the
// engine's share of an evaluation adds is the difference to BM_Objective.
void BM_Model(benchmark::State& state, bool fit2, int isa) {
  TWorld& W = world();
  const Setup& s = fit2 ? DOUBLE : SINGLE;
  fill(s);
  const fit::vec::TISA path = static_cast<fit::vec::TISA>(isa);
  if (!fit::vec::AVAILABLE(path)) {
    state.SkipWithError("instruction set not available on this processor");
    return;
  }
  const fit::vec::TKERNELS& kernels = fit::vec::KERNELS(path);
  std::vector<double> x(SAMPLES), y(SAMPLES);
  for (int32_t k = 0; k < SAMPLES; ++k) x[k] = W.DATA_LIST[k + 1].X;
  double b[6];
  for (int j = 0; j <= 5; ++j) b[j] = s.start[j];
  for (auto _ : state) {
    if (fit2)
      kernels.MODEL2(x.data(), y.data(), SAMPLES, b);
    else
      kernels.MODEL1(x.data(), y.data(), SAMPLES, b);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * SAMPLES);
}

BENCHMARK_CAPTURE(BM_Model, fit1_avx512, false, 2);
BENCHMARK_CAPTURE(BM_Model, fit1_avx2, false, 1);
BENCHMARK_CAPTURE(BM_Model, fit1_scalar, false, 0);
BENCHMARK_CAPTURE(BM_Model, fit2_avx512, true, 2);
BENCHMARK_CAPTURE(BM_Model, fit2_avx2, true, 1);
BENCHMARK_CAPTURE(BM_Model, fit2_scalar, true, 0);

// Console output as usual, and the wall time of every run kept by name
// (the median when repetitions are asked for).
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Iteration || median) {
        std::string name = r.run_name.function_name;
        if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
        const double ms = r.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
        if (median || !times.count(name)) times[name] = ms;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto row = [&](const char* label, const char* fitp, const char* lm, const char* scalar) {
    const auto f = reporter.times.find(fitp), l = reporter.times.find(lm), s = reporter.times.find(scalar);
    if (f == reporter.times.end() || l == reporter.times.end()) return;
    std::printf("%-12s FITP %8.2f ms   lmder %8.2f ms   FITP/lmder %5.2f", label, f->second, l->second,
                f->second / l->second);
    if (s != reporter.times.end()) std::printf("   per-sample FITP %8.2f ms", s->second);
    std::printf("\n");
  };
  std::printf("\nWall time per fit, %d samples (%s):\n", SAMPLES, fit::vec::NAME(fit::vec::BEST()));
  row("single slit", "BM_Fit1", "BM_Lmder1", "BM_FitPath/fit1_per_sample");
  row("double slit", "BM_Fit2", "BM_Lmder2", "BM_FitPath/fit2_per_sample");
  row("edge", "BM_FitEdge", "BM_LmderEdge", "");
  std::printf("\nOne objective evaluation, wall time per sample:\n");
  for (const auto& t : reporter.times) {
    if (t.first.rfind("BM_Objective/", 0) == 0)
      std::printf("  %-32s %7.2f ns\n", t.first.c_str() + 13, t.second * 1e6 / SAMPLES);
  }
  return 0;
}
