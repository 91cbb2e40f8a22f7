// The main window with a full measurement of 20000 samples: ReLoad's reading
// and drawing, Save, a full redraw, "Save image" and Auto fit; the redraws
// after Fit 1, Fit 2 and the straight edge's fit, a marker line dragged over
// a fitted profile and one tick of a live run. Runs on Qt's offscreen
// platform unless another one is chosen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

#include "app/dialogs.h"
#include "app/tmain.h"
#include "chart/decimate.h"
#include "files/imagename.h"
#include "files/measfile.h"
#include "fit/fitcore.h"
#include "fit/fitunit.h"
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

// A profile of 20000 samples 0.01 mm apart across the whole stage from a
// model I(x) (mV), with the same little ripple as the full scan.
std::vector<state::DATA_T> profileOf(const std::function<double(double)>& model) {
  std::vector<state::DATA_T> v = fullScan();
  for (size_t k = 0; k < v.size(); ++k) v[k].I = model(v[k].X) + 0.3 * std::sin(7.0 * static_cast<double>(k));
  return v;
}

nlfit::TVECTOR paramsOf(std::initializer_list<double> b) {
  nlfit::TVECTOR B;
  nlfit::DIMVECTOR(B, 5);
  int k = 1;
  for (double x : b) B[k++] = x;
  return B;
}

// A click of a workflow's button with a pick line placed first, as a user
// drags it.
void pick(void (Tmain::*click)(), chart::TConstantLine* line, double at) {
  if (line) line->setPosition(at);
  (window->*click)();
}

// Fit 1 over the whole single-slit scan: one curve point per sample.
void fit1() {
  window->RESETWORKFLOWS();
  loadScan();
  chart::TIChart* c = window->IChart;
  pick(&Tmain::FitButtonClick, nullptr, 0);
  c->ChartConstantLine1->setPosition(-99.9);
  pick(&Tmain::FitButtonClick, c->ChartConstantLine2, 99.9);
  pick(&Tmain::FitButtonClick, c->ChartConstantLine1, 3.0);
  pick(&Tmain::FitButtonClick, c->ChartConstantLine3, 42.0);
  pick(&Tmain::FitButtonClick, c->ChartConstantLine1, 3.0 + 3.14159 / 0.8);
}

// Fit 2 over a whole double-slit scan: the model and its envelope.
void fit2() {
  window->RESETWORKFLOWS();
  const nlfit::TVECTOR B = paramsOf({62.0, 0.45, 3.0, 1.2, 2.2});
  window->LOADDRAW(profileOf([&B](double x) { return fit::fitunit::MODEL2(x, B); }));
  chart::TIChart* c = window->IChart;
  pick(&Tmain::FitButton2Click, nullptr, 0);
  c->ChartConstantLine1->setPosition(-99.9);
  pick(&Tmain::FitButton2Click, c->ChartConstantLine2, 99.9);
  pick(&Tmain::FitButton2Click, c->ChartConstantLine1, 3.0);
  pick(&Tmain::FitButton2Click, c->ChartConstantLine1, 3.0 + 3.14159 / 2 / 2.2);
  pick(&Tmain::FitButton2Click, c->ChartConstantLine1, 3.0 + 3.14159 / 0.45);
}

// The Fresnel match on a whole straight-edge scan, then the edge's fit.
void edgeFit() {
  window->RESETWORKFLOWS();
  const nlfit::TVECTOR B = paramsOf({40.0, -4.0, 2.5, 1.8, 0.0});
  const nlfit::TREGFUNC f = fit::fitcore::MODELFUNC(fit::TMODEL::EDGE, 1);
  window->LOADDRAW(profileOf([&](double x) { return f(x, B); }));
  chart::TIChart* c = window->IChart;
  pick(&Tmain::FresnelButtonClick, nullptr, 0);
  pick(&Tmain::FresnelButtonClick, c->ChartConstantLine1, -4.0 + 1.2172 * 2.5);
  pick(&Tmain::FresnelButtonClick, c->ChartConstantLine1, -4.0 + 2.3445 * 2.5);
  pick(&Tmain::FresnelButtonClick, c->ChartConstantLine1, -14.0);
}

void countCurves(benchmark::State& state) {
  chart::TIChart* c = window->IChart;
  state.counters["samples"] = c->IChartLineSeries->count();
  state.counters["fit"] = c->FitIChartLineSeries->active() ? c->FitIChartLineSeries->count() : 0;
  state.counters["envelope"] = c->FitIChartLineSeries1->active() ? c->FitIChartLineSeries1->count() : 0;
  state.counters["fresnel"] = c->FresnelChartLineSeries->active() ? c->FresnelChartLineSeries->count() : 0;
  state.counters["edge"] = c->EdgeFitChartLineSeries->active() ? c->EdgeFitChartLineSeries->count() : 0;
  state.counters["residuals"] = c->residualsShown() ? c->residualGraph()->dataCount() : 0;
  // The points the last replot drew, over every series.
  int drawn = 0;
  for (int i = 0; i < c->plottableCount(); ++i) {
    const QCPAbstractPlottable* p = c->plottable(i);
    if (!p->visible()) continue;
    if (const auto* curve = dynamic_cast<const chart::TDecimatedCurve*>(p)) drawn += curve->drawnCount();
    if (const auto* graph = dynamic_cast<const chart::TDecimatedGraph*>(p)) drawn += graph->drawnCount();
  }
  state.counters["drawn"] = drawn;
}

// A full redraw (samples, curves, residual strip, replot) after Fit 1.
void BM_RedrawAfterFit1(benchmark::State& state) {
  fit1();
  if (!window->IChart->FitIChartLineSeries->active()) state.SkipWithError("no Fit 1 curve");
  for (auto _ : state) window->REDRAW();
  countCurves(state);
  window->RESETWORKFLOWS();
}
BENCHMARK(BM_RedrawAfterFit1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same after Fit 2: the double-slit model and its envelope.
void BM_RedrawAfterFit2(benchmark::State& state) {
  fit2();
  if (!window->IChart->FitIChartLineSeries1->active()) state.SkipWithError("no Fit 2 curves");
  for (auto _ : state) window->REDRAW();
  countCurves(state);
  window->RESETWORKFLOWS();
}
BENCHMARK(BM_RedrawAfterFit2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same after the Fresnel match and the straight edge's fit.
void BM_RedrawEdgeFit(benchmark::State& state) {
  edgeFit();
  if (!window->IChart->EdgeFitChartLineSeries->active()) state.SkipWithError("no edge fit curve");
  for (auto _ : state) window->REDRAW();
  countCurves(state);
  window->RESETWORKFLOWS();
}
BENCHMARK(BM_RedrawEdgeFit)->Unit(benchmark::kMillisecond)->UseRealTime();

// One mouse move of the position marker dragged across the chart after
// Fit 1, with the replot it queues run and painted.
void BM_DragMarker(benchmark::State& state) {
  fit1();
  chart::TIChart* c = window->IChart;
  c->MarkerConstantLine->setActive(true);
  c->MarkerConstantLine->setPosition(0);
  c->replot();
  const double y = c->axisRect()->center().y(), x0 = c->positionAxis()->coordToPixel(0);
  auto send = [c, y](QEvent::Type type, double x, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(x, y), c->mapToGlobal(QPointF(x, y)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(c, &e);
  };
  send(QEvent::MouseButtonPress, x0, Qt::LeftButton);
  if (c->dragged() != c->MarkerConstantLine) state.SkipWithError("the marker was not grabbed");
  int step = 0;
  for (auto _ : state) {
    send(QEvent::MouseMove, x0 + 40.0 * std::sin(0.3 * step++), Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  send(QEvent::MouseButtonRelease, x0, Qt::NoButton);
  countCurves(state);
  c->MarkerConstantLine->setActive(false);
  window->RESETWORKFLOWS();
}
BENCHMARK(BM_DragMarker)->Unit(benchmark::kMillisecond)->UseRealTime();

// One tick of a live run with 19999 samples on the chart: the recorded
// sample handed to the chart as the acquisition hands it, the queued replot
// run and painted. The sample is taken off again after the tick.
void BM_LiveTick(benchmark::State& state) {
  window->RESETWORKFLOWS();
  std::vector<state::DATA_T> samples = fullScan();
  const state::DATA_T last = samples.back();
  samples.pop_back();
  window->LOADDRAW(samples);
  chart::TIChart* c = window->IChart;
  // The whole stage shown, as during a run.
  c->setXMin(-100);
  c->setXMax(100);
  window->REDRAW();
  QCoreApplication::processEvents();  // nothing left queued from before
  int replots = 0;
  const QMetaObject::Connection counting =
      QObject::connect(c, &QCustomPlot::afterReplot, c, [&replots] { ++replots; });
  int64_t ticks = 0;
  for (auto _ : state) {
    emit window->acquisition().sampleRecorded(last);
    QCoreApplication::processEvents();
    if (c->IChartLineSeries->count() == 20000) ++ticks;
    c->IChartLineSeries->graph()->data()->remove(last.X);
  }
  QObject::disconnect(counting);
  if (replots != ticks || ticks != state.iterations())
    state.SkipWithError("not one sample and replot per tick");
  state.counters["samples"] = c->IChartLineSeries->count() + 1;
}
BENCHMARK(BM_LiveTick)->Unit(benchmark::kMillisecond)->UseRealTime();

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
