#include "app/chartpanel.h"

#include <utility>

#include "files/profilerange.h"
#include "state/numtext.h"

namespace app {

using app::controls::clRed;
using app::controls::clSilver;

namespace {
constexpr QChar ENTER(13);
}  // namespace

TChartPanel::TChartPanel(const TCHARTCONTROLS& controls, state::TMeasurement& M,
                         std::function<void()> drawCurves, std::function<void()> loaded)
    : c_(controls), meas_(M), drawCurves_(std::move(drawCurves)), loaded_(std::move(loaded)) {}

// ---------------------------------------------------------------------------
// Chart ranges and redraw

void TChartPanel::REDRAW() {
  chart::TIChart* c = c_.chart;
  c->IChartLineSeries->Clear();
  for (int32_t i = 1; i <= meas_.DATANUM; ++i) c->ADD_DRAW(meas_.DATA_LIST[i]);
  if (drawCurves_) drawCurves_();
  c->replot();
}

void TChartPanel::LOADDRAW(const std::vector<state::DATA_T>& samples) {
  const int32_t n = static_cast<int32_t>(samples.size());
  for (int32_t i = 1; i <= n; ++i) meas_.DATA_LIST[i] = samples[static_cast<size_t>(i - 1)];
  meas_.DATANUM = n;
  chart::TIChart* c = c_.chart;
  c->IChartLineSeries->Clear();
  if (n > 0) {
    // Ranges fitted to the record; the axis takes exactly what its edits show.
    const files::profilerange::TRANGE r = files::profilerange::RANGE(samples);
    c_.XminEdit->SetValue(r.xlo);
    c_.XmaxEdit->SetValue(r.xhi);
    // The edits keep six decimals; a rounded end never cuts a sample off.
    if (c_.XminEdit->Value() > r.smallest) c_.XminEdit->SetValue(c_.XminEdit->Value() - 1e-6);
    if (c_.XmaxEdit->Value() < r.largest) c_.XmaxEdit->SetValue(c_.XmaxEdit->Value() + 1e-6);
    c->SetIMin(0);
    c->SetIMax(1.05 * r.imax);
    c->SetXMax(c_.XmaxEdit->Value());
    c->SetXMin(c_.XminEdit->Value());
    c_.ImaxEdit->SetValue(r.imax);
    c_.IminEdit->SetValue(0);
    // Every sample goes to the series; the chart shows what lies inside.
    for (int32_t i = 1; i <= n; ++i) c->IChartLineSeries->Add(meas_.DATA_LIST[i].X, meas_.DATA_LIST[i].I);
    if (meas_.EVAULB) meas_.CURDATA = meas_.DATA_LIST[n];
  }
  if (loaded_) loaded_();
  c->replot();
}

void TChartPanel::SETXMAX() {
  c_.chart->IChartLineSeries->Clear();
  c_.chart->SetXMax(c_.XmaxEdit->Value());
  c_.chart->SetXMin(c_.XminEdit->Value());
  REDRAW();
}

void TChartPanel::SETIMAX() {
  c_.chart->IChartLineSeries->Clear();
  if (c_.IminEdit->Value() >= c_.ImaxEdit->Value()) c_.ImaxEdit->SetValue(c_.IminEdit->Value() + 0.001);
  c_.chart->SetIMin(c_.IminEdit->Value());
  c_.chart->SetIMax(c_.ImaxEdit->Value());
  REDRAW();
}

void TChartPanel::SETIMIN() {
  c_.chart->IChartLineSeries->Clear();
  if (c_.ImaxEdit->Value() <= c_.IminEdit->Value()) c_.IminEdit->SetValue(c_.ImaxEdit->Value() - 0.001);
  c_.chart->SetIMin(c_.IminEdit->Value());
  c_.chart->SetIMax(c_.ImaxEdit->Value());
  REDRAW();
}

void TChartPanel::ImaxEditKeyPress(QChar key) {
  if (key == ENTER) SETIMAX();
}
void TChartPanel::IminEditKeyPress(QChar key) {
  if (key == ENTER) SETIMIN();
}
void TChartPanel::XmaxEditKeyPress(QChar key) {
  if (key == ENTER) SETXMAX();
}
void TChartPanel::XminEditKeyPress(QChar key) {
  if (key == ENTER) SETXMAX();
}

// ---------------------------------------------------------------------------
// Marker lines, read-out and interval zoom

int32_t TChartPanel::GETPOS() const { return meas_.GETPOS_AT(c_.chart->ChartConstantLine1->Position()); }

void TChartPanel::ChartToolsetDataPointDragToolDrag(chart::TConstantLine* line, QPointF& point) {
  chart::TConstantLine* m = c_.chart->MarkerConstantLine;
  if (m->Active()) {
    const double x = line == m ? point.x() : m->Position();
    c_.xposLabel->setText(QStringLiteral("(") + state::numtext::GENERAL(x, 5) + QStringLiteral(")"));
    c_.xposLabel->adjustSize();
  }
}

void TChartPanel::getposButtonClick() {
  chart::TConstantLine* m = c_.chart->MarkerConstantLine;
  m->SetActive(!m->Active());
  c_.xposLabel->setVisible(m->Active());
  c_.chart->replot();
}

void TChartPanel::SHOWSELECTX() {
  c_.SelectXButton->SetCaption(pickingInterval_ ? QStringLiteral("Select Interval")
                                                : QStringLiteral("Select X"));
  c_.SelectXButton->SetColor(pickingInterval_ ? clRed : clSilver);
}

void TChartPanel::SelectXButtonClick() {
  if (pickingInterval_) {
    applyInterval();
    return;
  }
  // The interval lines come up at a quarter of the shown range from either end.
  chart::TIChart* c = c_.chart;
  pickingInterval_ = true;
  SHOWSELECTX();
  c->SetPickLines(true, true, false);
  c->MarkerConstantLine->SetActive(false);
  const double w = (c->XMax() - c->XMin()) * 0.25;
  c->ChartConstantLine1->SetPosition(c->XMin() + w);
  c->ChartConstantLine2->SetPosition(c->XMax() - w);
  c->replot();
}

void TChartPanel::applyInterval() {
  chart::TIChart* c = c_.chart;
  double x1 = c->ChartConstantLine1->Position();
  double x2 = c->ChartConstantLine2->Position();
  if (x1 > x2) std::swap(x1, x2);
  pickingInterval_ = false;
  SHOWSELECTX();
  c->SetPickLines(false, false, false);
  c->MarkerConstantLine->SetActive(false);
  c->IChartLineSeries->Clear();
  c_.XminEdit->SetValue(x1);
  c_.XmaxEdit->SetValue(x2);
  // The axis takes the picked interval itself, beyond the edits' limits if need be.
  c->SetXMax(x2);
  c->SetXMin(x1);
  for (int32_t i = 1; i <= meas_.DATANUM; ++i) c->ADD_DRAW(meas_.DATA_LIST[i]);
  c->replot();
}

}  // namespace app
