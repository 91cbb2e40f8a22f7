// The chart: a record shown with its ranges, the range edits and redraw,
// the marker lines with the position read-out, and the interval zoom
// (Select X).
#include <utility>

#include "app/tmain.h"
#include "files/profilerange.h"
#include "state/measurement.h"
#include "state/numtext.h"

using controls::clRed;
using controls::clSilver;

// ---------------------------------------------------------------------------
// Chart ranges and redraw

void Tmain::REDRAW() {
  // Every stored sample is offered, the newest included.
  IChart->IChartLineSeries->Clear();
  for (int32_t i = 1; i <= meas_.DATANUM; ++i) IChart->ADD_DRAW(meas_.DATA_LIST[i]);
  renderFitCurves();
  renderFresnel();
  renderEdgeFit();
  renderResiduals();
  IChart->replot();
}

void Tmain::LOADDRAW(const std::vector<state::DATA_T>& samples) {
  const int32_t n = static_cast<int32_t>(samples.size());
  for (int32_t i = 1; i <= n; ++i) meas_.DATA_LIST[i] = samples[static_cast<size_t>(i - 1)];
  meas_.DATANUM = n;
  chart::TIChart* c = IChart;
  c->IChartLineSeries->Clear();
  if (n > 0) {
    // Ranges fitted to the record; the axis takes exactly what its edits show.
    const profilerange::TRANGE r = profilerange::RANGE(samples);
    XminEdit->SetValue(r.xlo);
    XmaxEdit->SetValue(r.xhi);
    // The edits keep six decimals; a rounded end never cuts a sample off.
    if (XminEdit->Value() > r.smallest) XminEdit->SetValue(XminEdit->Value() - 1e-6);
    if (XmaxEdit->Value() < r.largest) XmaxEdit->SetValue(XmaxEdit->Value() + 1e-6);
    c->SetIMin(0);
    c->SetIMax(1.05 * r.imax);
    c->SetXMax(XmaxEdit->Value());
    c->SetXMin(XminEdit->Value());
    ImaxEdit->SetValue(r.imax);
    IminEdit->SetValue(0);
    // Every sample goes to the series; the chart shows what lies inside.
    for (int32_t i = 1; i <= n; ++i) c->IChartLineSeries->Add(meas_.DATA_LIST[i].X, meas_.DATA_LIST[i].I);
    if (meas_.EVAULB) meas_.CURDATA = meas_.DATA_LIST[n];
  }
  SETAUTOFITBUTTON();
  c->replot();
}

void Tmain::SETXMAX() {
  IChart->IChartLineSeries->Clear();
  // Applied exactly as entered: a minimum above the maximum is not corrected.
  IChart->SetXMax(XmaxEdit->Value());
  IChart->SetXMin(XminEdit->Value());
  REDRAW();
}

void Tmain::SETIMAX() {
  IChart->IChartLineSeries->Clear();
  if (IminEdit->Value() >= ImaxEdit->Value()) ImaxEdit->SetValue(IminEdit->Value() + 0.001);
  IChart->SetIMin(IminEdit->Value());
  IChart->SetIMax(ImaxEdit->Value());
  REDRAW();
}

void Tmain::SETIMIN() {
  IChart->IChartLineSeries->Clear();
  if (ImaxEdit->Value() <= IminEdit->Value()) IminEdit->SetValue(ImaxEdit->Value() - 0.001);
  IChart->SetIMin(IminEdit->Value());
  IChart->SetIMax(ImaxEdit->Value());
  REDRAW();
}

void Tmain::ImaxEditKeyPress(QChar key) {
  if (key == QChar(13)) SETIMAX();
}
void Tmain::ImaxEditMouseUp() { SETIMAX(); }
void Tmain::IminEditKeyPress(QChar key) {
  if (key == QChar(13)) SETIMIN();
}
void Tmain::IminEditMouseUp() { SETIMIN(); }
void Tmain::XmaxEditKeyPress(QChar key) {
  if (key == QChar(13)) SETXMAX();
}
void Tmain::XmaxEditMouseUp() { SETXMAX(); }
void Tmain::XminEditKeyPress(QChar key) {
  if (key == QChar(13)) SETXMAX();
}
void Tmain::XminEditMouseUp() { SETXMAX(); }

// ---------------------------------------------------------------------------
// Marker lines, read-out and interval zoom

int32_t Tmain::GETPOS() { return meas_.GETPOS_AT(IChart->ChartConstantLine1->Position()); }

void Tmain::ChartToolsetDataPointDragToolDrag(chart::TConstantLine* line, QPointF& point) {
  // The read-out shows where the marker is: when the marker itself is being
  // dragged, where this step puts it (the handler does not change the point).
  chart::TConstantLine* m = IChart->MarkerConstantLine;
  if (m->Active()) {
    const double x = line == m ? point.x() : m->Position();
    xposLabel->setText(QStringLiteral("(") + numtext::GENERAL(x, 5) + QStringLiteral(")"));
    xposLabel->adjustSize();
  }
}

void Tmain::getposButtonClick() {
  chart::TConstantLine* m = IChart->MarkerConstantLine;
  m->SetActive(!m->Active());
  xposLabel->setVisible(m->Active());
  IChart->replot();
}

void Tmain::SHOWSELECTX() {
  SelectXButton->SetCaption(pickingInterval_ ? QStringLiteral("Select Interval")
                                             : QStringLiteral("Select X"));
  SelectXButton->SetColor(pickingInterval_ ? clRed : clSilver);
}

void Tmain::SelectXButtonClick() {
  chart::TIChart* c = IChart;
  if (!pickingInterval_) {
    // The interval lines come up at a quarter of the shown range from either end.
    pickingInterval_ = true;
    SHOWSELECTX();
    c->SetPickLines(true, true, false);
    c->MarkerConstantLine->SetActive(false);
    const double w = (c->XMax() - c->XMin()) * 0.25;
    c->ChartConstantLine1->SetPosition(c->XMin() + w);
    c->ChartConstantLine2->SetPosition(c->XMax() - w);
    c->replot();
    return;
  }
  double x1 = c->ChartConstantLine1->Position();
  double x2 = c->ChartConstantLine2->Position();
  if (x1 > x2) std::swap(x1, x2);
  pickingInterval_ = false;
  SHOWSELECTX();
  c->SetPickLines(false, false, false);
  c->MarkerConstantLine->SetActive(false);
  c->IChartLineSeries->Clear();
  XminEdit->SetValue(x1);
  XmaxEdit->SetValue(x2);
  // The axis takes the picked interval itself, beyond the edits' limits if need be.
  c->SetXMax(x2);
  c->SetXMin(x1);
  for (int32_t i = 1; i <= meas_.DATANUM; ++i) c->ADD_DRAW(meas_.DATA_LIST[i]);
  c->replot();
}
