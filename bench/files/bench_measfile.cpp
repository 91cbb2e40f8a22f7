// Loading and saving a full measurement (20000 samples).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "files/measfile.h"
#include "full_scan.h"

namespace {

using benchsupport::fullScan;

void BM_ParseSamples(benchmark::State& state) {
  const std::vector<state::DATA_T> v = fullScan();
  const QByteArray bytes = files::measfile::FORMATFILE(v.data(), files::measfile::MAXSAMPLES);
  std::vector<state::DATA_T> out;
  for (auto _ : state) {
    const files::measfile::TReadResult r = files::measfile::READSAMPLES(bytes, out);
    benchmark::DoNotOptimize(r.count);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseSamples)->Unit(benchmark::kMillisecond);

void BM_LoadFile(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("scan.txt"));
  const std::vector<state::DATA_T> v = fullScan();
  files::measfile::WRITEFILE(path, v.data(), files::measfile::MAXSAMPLES, nullptr);
  std::vector<state::DATA_T> out;
  for (auto _ : state) {
    const files::measfile::TReadResult r = files::measfile::READFILE(path, out);
    benchmark::DoNotOptimize(r.count);
  }
}
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond);

void BM_FormatFile(benchmark::State& state) {
  const std::vector<state::DATA_T> v = fullScan();
  for (auto _ : state) {
    const QByteArray b = files::measfile::FORMATFILE(v.data(), files::measfile::MAXSAMPLES);
    benchmark::DoNotOptimize(b.constData());
  }
}
BENCHMARK(BM_FormatFile)->Unit(benchmark::kMillisecond);

void BM_SaveFile(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("scan.txt"));
  const std::vector<state::DATA_T> v = fullScan();
  for (auto _ : state) {
    const bool ok = files::measfile::WRITEFILE(path, v.data(), files::measfile::MAXSAMPLES, nullptr);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMillisecond);

}  // namespace
