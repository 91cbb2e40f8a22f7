/*
 * Keeps the chart, its range edits and the stored samples in step. The samples live in the
 * measurement's DATA_LIST, counted from 1 to DATANUM; the chart's series is only a view that is
 * cleared and filled again when a range changes. LOADDRAW replaces the stored samples and fits the
 * ranges to them, whereas the range edits and the interval zoom change only what is shown. Select
 * X is a two-click sequence whose state is pickingInterval_.
 */
#include "app/chartpanel.h"

#include <utility>

#include "files/profilerange.h"
#include "state/numtext.h"

namespace app::chartpanel {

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
  // The series may lack samples that lay outside an earlier range, so a new range needs all of
  // them offered again from DATA_LIST. The curves are drawn before the replot so that the same
  // replot shows them.
  chart::TIChart* c = c_.chart;
  c->IChartLineSeries->clear();
  for (int32_t i = 1; i <= meas_.DATANUM; ++i) c->ADD_DRAW(meas_.DATA_LIST[i]);
  if (drawCurves_) drawCurves_();
  c->replot();
}

// Replaces the measurement's samples, samples[0] going to DATA_LIST[1]. The caller must pass no
// more than DATA_LIST can hold, as the size is not checked here. An empty record sets DATANUM to 0
// and empties the series but leaves ranges and edits as they were; loaded_ and the replot still
// run.
void TChartPanel::LOADDRAW(const std::vector<state::DATA_T>& samples) {
  const int32_t n = static_cast<int32_t>(samples.size());
  for (int32_t i = 1; i <= n; ++i) meas_.DATA_LIST[i] = samples[static_cast<size_t>(i - 1)];
  meas_.DATANUM = n;
  chart::TIChart* c = c_.chart;
  c->IChartLineSeries->clear();
  if (n > 0) {
    // Ranges fitted to the record; the axis takes exactly what its edits show.
    const files::profilerange::TRANGE r = files::profilerange::RANGE(samples);
    c_.XminEdit->setNumber(r.xlo);
    c_.XmaxEdit->setNumber(r.xhi);
    // The edits keep six decimals; a rounded end never cuts a sample off.
    if (c_.XminEdit->number() > r.smallest) c_.XminEdit->setNumber(c_.XminEdit->number() - 1e-6);
    // With xhi and largest both 2.3456784 the edit rounds to 2.345678, which would lose the last
    // sample, so it is moved to 2.345679. The axis is set from the edits only after this
    // correction.
    if (c_.XmaxEdit->number() < r.largest) c_.XmaxEdit->setNumber(c_.XmaxEdit->number() + 1e-6);
    c->setIMin(0);
    c->setIMax(1.05 * r.imax);
    c->setXMax(c_.XmaxEdit->number());
    c->setXMin(c_.XminEdit->number());
    c_.ImaxEdit->setNumber(r.imax);
    c_.IminEdit->setNumber(0);
    // Every sample goes to the series; the chart shows what lies inside.
    for (int32_t i = 1; i <= n; ++i) c->IChartLineSeries->add(meas_.DATA_LIST[i].X, meas_.DATA_LIST[i].I);
    if (meas_.EVAULB) meas_.CURDATA = meas_.DATA_LIST[n];
  }
  if (loaded_) loaded_();
  c->replot();
}

// Serves both X edits: whichever was changed, both ends are read and applied together. The axis
// must be set before REDRAW, because ADD_DRAW admits samples by the range in force.
void TChartPanel::SETXMAX() {
  c_.chart->IChartLineSeries->clear();
  c_.chart->setXMax(c_.XmaxEdit->number());
  c_.chart->setXMin(c_.XminEdit->number());
  REDRAW();
}

void TChartPanel::SETIMAX() {
  c_.chart->IChartLineSeries->clear();
  if (c_.IminEdit->number() >= c_.ImaxEdit->number()) c_.ImaxEdit->setNumber(c_.IminEdit->number() + 0.001);
  c_.chart->setIMin(c_.IminEdit->number());
  c_.chart->setIMax(c_.ImaxEdit->number());
  REDRAW();
}

void TChartPanel::SETIMIN() {
  c_.chart->IChartLineSeries->clear();
  // The mirror case of SETIMAX: with Imax 3 and Imin 5, Imin becomes 2.999.
  if (c_.ImaxEdit->number() <= c_.IminEdit->number()) c_.IminEdit->setNumber(c_.ImaxEdit->number() - 0.001);
  c_.chart->setIMin(c_.IminEdit->number());
  c_.chart->setIMax(c_.ImaxEdit->number());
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

int32_t TChartPanel::GETPOS() const { return meas_.GETPOS_AT(c_.chart->ChartConstantLine1->position()); }

void TChartPanel::ChartToolsetDataPointDragToolDrag(chart::TConstantLine* line, QPointF& point) {
  chart::TConstantLine* m = c_.chart->MarkerConstantLine;
  if (m->active()) {
    // The marker's own position is still the old one during its drag step, so the new x comes from
    // the point. While another line is dragged the marker stands still and its position holds.
    const double x = line == m ? point.x() : m->position();
    c_.xposLabel->setText(QStringLiteral("(") + state::numtext::GENERAL(x, 5) + QStringLiteral(")"));
    c_.xposLabel->adjustSize();
  }
}

void TChartPanel::getposButtonClick() {
  chart::TConstantLine* m = c_.chart->MarkerConstantLine;
  m->setActive(!m->active());
  c_.xposLabel->setVisible(m->active());
  c_.chart->replot();
}

void TChartPanel::SHOWSELECTX() {
  c_.SelectXButton->setCaption(pickingInterval_ ? QStringLiteral("Select Interval")
                                                : QStringLiteral("Select X"));
  c_.SelectXButton->setColor(pickingInterval_ ? clRed : clSilver);
}

void TChartPanel::SelectXButtonClick() {
  if (pickingInterval_) {
    applyInterval();
    return;
  }
  // The interval lines come up at a quarter of the shown range from either end.
  chart::TIChart* c = c_.chart;
  // Set before SHOWSELECTX, which reads the flag for the button's caption and colour.
  pickingInterval_ = true;
  SHOWSELECTX();
  c->setPickLines(true, true, false);
  c->MarkerConstantLine->setActive(false);
  // For a shown range of 10 to 30 mm, w is 5 and the lines start at 15 and 25.
  const double w = (c->xMax() - c->xMin()) * 0.25;
  c->ChartConstantLine1->setPosition(c->xMin() + w);
  c->ChartConstantLine2->setPosition(c->xMax() - w);
  c->replot();
}

void TChartPanel::applyInterval() {
  chart::TIChart* c = c_.chart;
  double x1 = c->ChartConstantLine1->position();
  double x2 = c->ChartConstantLine2->position();
  // The lines can be dragged past each other; 25 and 15 still give the interval 15 to 25.
  if (x1 > x2) std::swap(x1, x2);
  pickingInterval_ = false;
  SHOWSELECTX();
  c->setPickLines(false, false, false);
  c->MarkerConstantLine->setActive(false);
  c->IChartLineSeries->clear();
  c_.XminEdit->setNumber(x1);
  c_.XmaxEdit->setNumber(x2);
  // The axis takes the picked interval itself, beyond the edits' limits if need be.
  c->setXMax(x2);
  c->setXMin(x1);
  // Comes after the new ends are set, since ADD_DRAW checks against them. The samples outside stay
  // in DATA_LIST, so a wider range brings them back.
  for (int32_t i = 1; i <= meas_.DATANUM; ++i) c->ADD_DRAW(meas_.DATA_LIST[i]);
  c->replot();
}

}  // namespace app::chartpanel
