// The engine's own worker pool against Qt's thread pool for what the engine
// shares out: one pass over the samples in stretches of nlfit::BLOCK
// samples, each stretch writing its own sum (the single-slit model's
// squared residuals), the sums then added in order. The same stretches run
//   pool_engine  on nlfit::RUN (the caller and the spinning workers),
//   pool_qt      on QtConcurrent::blockingMap over QThreadPool::globalInstance(),
//   one_thread   in order on the calling thread,
// for 2000 and 20000 samples (8 and 79 stretches): a fit makes tens of such
// passes within milliseconds, so what a job costs to hand out counts.
#include <benchmark/benchmark.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <cmath>
#include <numeric>
#include <vector>

#include "nlfit/unlfit.h"
#include "nlfit/upool.h"

namespace {

struct TPassData {
  std::vector<double> x, y, sums;
  explicit TPassData(int32_t n)
      : x(static_cast<size_t>(n)),
        y(static_cast<size_t>(n)),
        sums(static_cast<size_t>((n + nlfit::BLOCK - 1) / nlfit::BLOCK)) {
    for (int32_t k = 0; k < n; ++k) {
      x[static_cast<size_t>(k)] = -20.0 + 40.0 * k / n;
      y[static_cast<size_t>(k)] = 48.0 * std::sin(0.6 * x[static_cast<size_t>(k)] + 1e-6) + 1.5;
    }
  }
  int32_t parts() const { return static_cast<int32_t>(sums.size()); }
};

// One stretch: the squared residuals of I0·sin²u/u² + A, u = k1·(x − x0).
void stretch(TPassData& d, int32_t part) {
  const size_t lo = static_cast<size_t>(part) * nlfit::BLOCK;
  const size_t hi = std::min(d.x.size(), lo + nlfit::BLOCK);
  double s = 0.0;
  for (size_t k = lo; k < hi; ++k) {
    const double u = 0.62 * (d.x[k] - 4.2) + 1e-9;
    const double su = std::sin(u);
    const double r = d.y[k] - (48.0 * su * su / (u * u) + 1.5);
    s += r * r;
  }
  d.sums[static_cast<size_t>(part)] = s;
}

double total(const TPassData& d) { return std::accumulate(d.sums.begin(), d.sums.end(), 0.0); }

void BM_PoolEngine(benchmark::State& state) {
  TPassData d(static_cast<int32_t>(state.range(0)));
  const int32_t threads = std::min<int32_t>(2, nlfit::MAXTHREADS());
  for (auto _ : state) {
    nlfit::RUN(
        d.parts(), threads, [](void* ctx, int32_t part) { stretch(*static_cast<TPassData*>(ctx), part); },
        &d);
    benchmark::DoNotOptimize(total(d));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PoolQt(benchmark::State& state) {
  TPassData d(static_cast<int32_t>(state.range(0)));
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setMaxThreadCount(std::min<int32_t>(2, nlfit::MAXTHREADS()));
  std::vector<int32_t> parts(static_cast<size_t>(d.parts()));
  std::iota(parts.begin(), parts.end(), 0);
  for (auto _ : state) {
    QtConcurrent::blockingMap(pool, parts, [&d](const int32_t& part) { stretch(d, part); });
    benchmark::DoNotOptimize(total(d));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OneThread(benchmark::State& state) {
  TPassData d(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    for (int32_t part = 0; part < d.parts(); ++part) stretch(d, part);
    benchmark::DoNotOptimize(total(d));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_PoolEngine)->Name("pool_engine")->Arg(2000)->Arg(20000)->UseRealTime();
BENCHMARK(BM_PoolQt)->Name("pool_qt")->Arg(2000)->Arg(20000)->UseRealTime();
BENCHMARK(BM_OneThread)->Name("one_thread")->Arg(2000)->Arg(20000)->UseRealTime();
