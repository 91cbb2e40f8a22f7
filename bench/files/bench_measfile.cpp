// Loading and saving a full measurement (20000 samples).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "files/measfile.h"
#include "full_scan.h"

namespace {

using benchsupport::fullScan;

// Times the parsing alone: the text is built once in memory before the loop, so no disk access
// enters the figure. The list `out` outlives the passes and is handed to READSAMPLES again each
// time.
void BM_ParseSamples(benchmark::State& state) {
  const std::vector<state::DATA_T> v = fullScan();
  const QByteArray bytes = files::measfile::FORMATFILE(v.data(), files::measfile::MAXSAMPLES);
  std::vector<state::DATA_T> out;
  for (auto _ : state) {
    const files::measfile::TReadResult r = files::measfile::READSAMPLES(bytes, out);
    benchmark::DoNotOptimize(r.count);
  }
  // Reported as bytes per second: the passes run times the size of the one text parsed in each.
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseSamples)->Unit(benchmark::kMillisecond);

// The file is written before the timed loop, so only READFILE is measured. Unlike in BM_Load, one
// sample list serves every pass.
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

// A load as the window and the batch fit do it: a file of 20000 samples
// written by WRITEFILE, read with READFILE into a new sample list each time
// (no capacity left from an earlier read).
void BM_Load(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("scan.txt"));
  const std::vector<state::DATA_T> v = fullScan();
  if (!files::measfile::WRITEFILE(path, v.data(), files::measfile::MAXSAMPLES, nullptr)) {
    state.SkipWithError("the file could not be written");
    return;
  }
  for (auto _ : state) {
    // Declared inside the loop on purpose: allocating the list and freeing it at the end of the
    // pass both count in the time.
    std::vector<state::DATA_T> out;
    const files::measfile::TReadResult r = files::measfile::READFILE(path, out);
    // A short read would do less work and look faster, so it ends the run as an error.
    // SkipWithError does not leave the loop by itself, hence the break.
    if (r.count != files::measfile::MAXSAMPLES || r.badLine != 0) {
      state.SkipWithError("the file did not read back whole");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Gives samples per second: 10 passes over 20000 samples count as 200000 items.
  state.SetItemsProcessed(state.iterations() * files::measfile::MAXSAMPLES);
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// Formats in memory only; the byte array is also released within the timed pass.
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
    // The path stays the same, so the first pass creates the file and later ones meet an existing
    // one.
    const bool ok = files::measfile::WRITEFILE(path, v.data(), files::measfile::MAXSAMPLES, nullptr);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMillisecond);

}  // namespace
