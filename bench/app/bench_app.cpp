// The main window with a full measurement of 20000 samples: ReLoad's reading
// and drawing, Save, a full redraw, "Save image" and Auto fit. Runs on Qt's offscreen
// platform unless another one is chosen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "app/dialogs.h"
#include "app/tmain.h"
#include "files/imagename.h"
#include "files/measfile.h"
#include "full_scan.h"
#include "state/measurement.h"

namespace {

// The measurement the benchmarks record into.
state::TMeasurement& meas() {
  static state::TMeasurement m;
  return m;
}

// Answers every dialog with "cancel" and shows nothing.
class TSilentDialogs : public app::dialogs::TDialogs {
 public:
  QString selectDirectory(QWidget*, const QString&, const QString&) override { return QString(); }
  QString openFile(QWidget*, const QString&) override { return QString(); }
  QString saveFile(QWidget*, const QString&) override { return QString(); }
  bool question(QWidget*, const QString&, const QString&) override { return false; }
  void information(QWidget*, const QString&) override {}
  void error(QWidget*, const QString&, const QString&) override { ++errors; }
  void about(QWidget*, const QString&, const QString&) override {}
  QString exportFile(QWidget*, const QString&) override { return QString(); }
  std::optional<int> number(QWidget*, const QString&, const QString&, int, int, int) override { return {}; }
  int errors = 0;
};

Tmain* window = nullptr;
QTemporaryDir* folder = nullptr;

using benchsupport::fullScan;

QString scanFile() {
  static const QString path = [] {
    QString p = folder->filePath(QStringLiteral("scan.txt"));
    const std::vector<state::DATA_T> v = fullScan();
    files::measfile::WRITEFILE(p, v.data(), files::measfile::MAXSAMPLES, nullptr);
    return p;
  }();
  return path;
}

void loadScan() {
  std::vector<state::DATA_T> samples;
  files::measfile::READFILE(scanFile(), samples);
  window->LOADDRAW(samples);
}

void BM_LoadAndDraw(benchmark::State& state) {
  const QString path = scanFile();
  std::vector<state::DATA_T> samples;
  for (auto _ : state) {
    const files::measfile::TReadResult r = files::measfile::READFILE(path, samples);
    window->LOADDRAW(samples);
    benchmark::DoNotOptimize(r.count);
  }
  if (meas().DATANUM != files::measfile::MAXSAMPLES) state.SkipWithError("not every sample loaded");
}
BENCHMARK(BM_LoadAndDraw)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_Save(benchmark::State& state) {
  loadScan();
  const QString path = folder->filePath(QStringLiteral("saved.txt"));
  for (auto _ : state) {
    const bool ok = files::measfile::WRITEFILE(path, &meas().DATA_LIST[1], meas().DATANUM, nullptr);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Redraw(benchmark::State& state) {
  loadScan();
  for (auto _ : state) window->REDRAW();
  state.counters["points"] = window->IChart->IChartLineSeries->count();
}
BENCHMARK(BM_Redraw)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SaveImage(benchmark::State& state) {
  loadScan();
  meas().IMAGEDIRECTORY = folder->path() + QStringLiteral("/");
  for (auto _ : state) {
    meas().IMAGENUM = 0;  // the same file is replaced every time
    window->SaveimageButtonClick();
  }
}
BENCHMARK(BM_SaveImage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Auto fit from the click to the drawn result: the model chosen, the fit on
// every sample, the curve, the residual strip and the replot.
void BM_AutoFit(benchmark::State& state) {
  loadScan();
  for (auto _ : state) window->AutofitButtonClick();
  const fit::autofit::TRESULT* r = window->autoResult();
  if (!r || !r->ok()) state.SkipWithError("no automatic fit");
  window->RESETWORKFLOWS();
}
BENCHMARK(BM_AutoFit)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The automatic fit alone on the same samples: what of the above is not the
// window's drawing.
void BM_AutoFitEngineOnly(benchmark::State& state) {
  std::vector<double> x, y;
  for (const state::DATA_T& d : fullScan()) {
    x.push_back(d.X);
    y.push_back(d.I);
  }
  for (auto _ : state) benchmark::DoNotOptimize(fit::autofit::FIT(x, y).model);
}
BENCHMARK(BM_AutoFitEngineOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  TSilentDialogs silent;
  meas().RESETSTATE();
  meas().EVAULB = true;  // no instrument search
  QTemporaryDir dir;
  folder = &dir;
  Tmain w(meas(), silent);
  w.StartupTimer->stop();
  w.show();
  window = &w;

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  window = nullptr;  // w and dir end with main
  folder = nullptr;
  return silent.errors == 0 ? 0 : 1;
}
