#include "chart/ichart.h"

#include <algorithm>
#include <cmath>

#include "chart/decimate.h"

namespace chart {

namespace {

// Chooses the largest "nice" step (1, 2, 2.5 or 5 times a power of ten) that
// keeps neighbouring labelled marks at most 100 pixels apart.
class TMaxSpacingTicker : public QCPAxisTicker {
 public:
  explicit TMaxSpacingTicker(QCPAxis* axis) : axis_(axis) {}

 protected:
  double getTickStep(const QCPRange& range) override {
    const double pixels =
        axis_->orientation() == Qt::Horizontal ? axis_->axisRect()->width() : axis_->axisRect()->height();
    const double size = range.size();
    if (!(size > 0) || !(pixels > 0) || !std::isfinite(size)) return 1.0;
    const double maxStep = size * 100.0 / pixels;
    const double magnitude = std::pow(10.0, std::floor(std::log10(maxStep)));
    double best = magnitude;
    for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
      if (f * magnitude <= maxStep * (1 + 1e-12)) best = f * magnitude;
    return best;
  }

 private:
  QCPAxis* axis_;
};

// Draws the after-draw hook of the chart on the topmost layer.
class TAfterDrawLayerable : public QCPLayerable {
 public:
  explicit TAfterDrawLayerable(TIChart* chart) : QCPLayerable(chart, QString(), nullptr), chart_(chart) {
    setLayer(QStringLiteral("overlay"));
  }

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override { painter->setAntialiasing(true); }
  void draw(QCPPainter* painter) override {
    if (chart_->OnAfterDraw) chart_->OnAfterDraw(painter);
  }

 private:
  TIChart* chart_;
};

void setupAxis(QCPAxis* axis, const QString& title) {
  axis->setLabel(title);
  axis->grid()->setVisible(false);
  axis->grid()->setSubGridVisible(false);
  axis->setSubTicks(false);
  axis->setTicker(QSharedPointer<QCPAxisTicker>(new TMaxSpacingTicker(axis)));
}

}  // namespace

TConstantLine::TConstantLine(QCustomPlot* plot, bool vertical, const QColor& color, double position)
    : item_(new QCPItemStraightLine(plot)), vertical_(vertical), color_(color), position_(position) {
  item_->setPen(QPen(color, 1));
  item_->setSelectable(false);
  item_->setAntialiased(false);  // a crisp one-pixel line
  item_->setClipToAxisRect(true);
  place();
  item_->setVisible(false);
}

void TConstantLine::setPosition(double p) {
  position_ = p;
  place();
}

void TConstantLine::setActive(bool a) {
  active_ = a;
  item_->setVisible(a);
}

void TConstantLine::place() {
  // Two points on the line in plot coordinates; the item extends it across the plot.
  if (vertical_) {
    item_->point1->setCoords(position_, 0.0);
    item_->point2->setCoords(position_, 1.0);
  } else {
    item_->point1->setCoords(0.0, position_);
    item_->point2->setCoords(1.0, position_);
  }
}

TLineSeries::TLineSeries(QCustomPlot* plot, const QColor& color)
    : curve_(new TDecimatedCurve(plot->xAxis, plot->yAxis)) {
  curve_->setPen(QPen(color, 2));
  curve_->setLineStyle(QCPCurve::lsLine);
  curve_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
  curve_->removeFromLegend();
  curve_->setSelectable(QCP::stNone);
  curve_->setVisible(false);
}

void TLineSeries::clear() { curve_->data()->clear(); }

void TLineSeries::add(double x, double y) {
  // The sort key is the insertion order, so the line joins points as added.
  QCPCurveDataContainer& d = *curve_->data();
  const double t = d.isEmpty() ? 0.0 : (d.constEnd() - 1)->t + 1.0;
  d.add(QCPCurveData(t, x, y));
}

void TLineSeries::add(const std::vector<double>& x, const std::vector<double>& y) {
  QCPCurveDataContainer& d = *curve_->data();
  double t = d.isEmpty() ? 0.0 : (d.constEnd() - 1)->t + 1.0;
  const size_t n = std::min(x.size(), y.size());
  QVector<QCPCurveData> points;
  points.reserve(static_cast<int>(n));
  for (size_t k = 0; k < n; ++k) points.append(QCPCurveData(t++, x[k], y[k]));
  d.add(points, true);
}

int TLineSeries::count() const { return curve_->data()->size(); }

TPointSeries::TPointSeries(QCustomPlot* plot, const QColor& color)
    : graph_(new TDecimatedGraph(plot->xAxis, plot->yAxis)) {
  graph_->setLineStyle(QCPGraph::lsNone);
  // A filled disc of about one and a half pixels: a 1-pixel dot barely paints.
  // It is painted once into a small pixmap that every sample then copies:
  // painting 20000 antialiased discs one by one takes longer than a frame.
  QPixmap dot(4, 4);
  dot.fill(Qt::transparent);
  {
    QCPPainter p(&dot);
    p.setAntialiasing(true);
    const QCPScatterStyle disc(QCPScatterStyle::ssDisc, color, color, 2.0);
    disc.applyTo(&p, QPen(color));
    disc.drawShape(&p, 2.0, 2.0);
  }
  graph_->setScatterStyle(QCPScatterStyle(dot));
  // Not QCustomPlot's own sampling of dense points: it keeps about one point
  // per 4 pixels of a column's height, so noise bands came out thinned. The
  // graph draws each distinct dot position once instead (TDecimatedGraph).
  graph_->setAdaptiveSampling(false);
  graph_->removeFromLegend();
  graph_->setSelectable(QCP::stNone);
}

void TPointSeries::clear() { graph_->data()->clear(); }

void TPointSeries::add(double x, double y) { graph_->addData(x, y); }

int TPointSeries::count() const { return graph_->data()->size(); }

TIChart::TIChart(QWidget* parent) : QCustomPlot(parent) {
  setInteractions(QCP::Interactions());  // no mouse zoom, drag or selection
  legend->setVisible(false);
  setupAxis(yAxis, QStringLiteral("Intensity [mV]"));
  setupAxis(xAxis, QStringLiteral("X [mm]"));
  applyRanges();
  // Room on the right for half of the last X label and above for half of the
  // top intensity label: QCustomPlot leaves out a tick label that would stick
  // out of the widget, which cost the labels of the maxima (e.g. "100" and
  // "50" of the start ranges).
  axisRect()->setMinimumMargins(QMargins(0, 12, 24, 0));
  setBackground(Qt::white);
  titleFont = QFont(QStringLiteral("Sans"));
  titleFont.setPixelSize(15);

  ChartConstantLine1 = new TConstantLine(this, true, QColor(0x00, 0xFF, 0x00), 10);
  ChartConstantLine2 = new TConstantLine(this, true, QColor(0xFF, 0x00, 0x00), 200);
  ChartConstantLine3 = new TConstantLine(this, false, QColor(0x00, 0x00, 0xFF), 0);
  MarkerConstantLine = new TConstantLine(this, true, QColor(0x00, 0x00, 0xFF), 0);
  IChartLineSeries = new TPointSeries(this, QColor(0x00, 0x80, 0x00));
  FitIChartLineSeries = new TLineSeries(this, QColor(0xFF, 0x00, 0x00));
  FitIChartLineSeries1 = new TLineSeries(this, QColor(0x00, 0x00, 0xFF));
  FresnelChartLineSeries = new TLineSeries(this, QColor(0xFF, 0x00, 0x00));
  EdgeFitChartLineSeries = new TLineSeries(this, QColor(0xFF, 0x00, 0x00));

  // The residual strip: its own axis rect, kept out of the layout (and
  // hidden) until a fit is shown. Its X axis follows the plot's.
  residualRect_ = new QCPAxisRect(this, false);
  QCPAxis* rx = residualRect_->addAxis(QCPAxis::atBottom);
  QCPAxis* ry = residualRect_->addAxis(QCPAxis::atLeft);
  setupAxis(rx, QStringLiteral("X [mm]"));
  setupAxis(ry, QStringLiteral("data \u2212 fit"));
  QFont small = ry->labelFont();
  small.setPixelSize(11);
  ry->setLabelFont(small);
  ry->setTickLabelFont(small);
  ry->setLabelPadding(2);
  residualRect_->setMinimumMargins(QMargins(0, 2, 24, 0));
  rx->setRange(xAxis->range());
  connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), rx,
          qOverload<const QCPRange&>(&QCPAxis::setRange));
  residualGraph_ = new TDecimatedGraph(rx, ry);
  residualGraph_->setAdaptiveSampling(false);  // as the samples' (TPointSeries)
  residualGraph_->setLineStyle(QCPGraph::lsNone);
  residualGraph_->setScatterStyle(IChartLineSeries->graph()->scatterStyle());
  residualGraph_->removeFromLegend();
  residualGraph_->setSelectable(QCP::stNone);
  const QPen pens[3] = {QPen(QColor(0x60, 0x60, 0x60), 1), QPen(QColor(0xFF, 0x00, 0x00), 2, Qt::DashLine),
                        QPen(QColor(0xFF, 0x00, 0x00), 2, Qt::DashLine)};
  for (int k = 0; k < 3; ++k) {
    auto* line = new QCPItemStraightLine(this);
    line->setPen(pens[k]);
    line->setSelectable(false);
    line->setClipAxisRect(residualRect_);
    line->setClipToAxisRect(true);
    line->point1->setAxes(rx, ry);
    line->point2->setAxes(rx, ry);
    line->setVisible(false);
    residualLines_[k] = line;
  }
  residualRect_->setVisible(false);
  margins_ = new QCPMarginGroup(this);
  new TAfterDrawLayerable(this);
}

void TIChart::showResiduals(const std::vector<double>& X, const std::vector<double>& R, double S) {
  residualGraph_->setData(QVector<double>(X.begin(), X.end()), QVector<double>(R.begin(), R.end()));
  // Symmetric about zero: every residual when they stay within a few s, else
  // ±6 s so that a few outliers do not flatten the rest.
  double largest = 0;
  for (double r : R)
    if (std::isfinite(r)) largest = std::max(largest, std::fabs(r));
  double half = 1.15 * largest;
  if (S > 0 && std::isfinite(S)) half = std::clamp(half, 2.5 * S, 6 * S);
  if (!(half > 0)) half = 1;
  residualRect_->axis(QCPAxis::atLeft)->setRange(-half, half);
  residualS_ = S > 0 && std::isfinite(S) ? S : 0;
  const double levels[3] = {0, residualS_, -residualS_};
  for (int k = 0; k < 3; ++k) {
    residualLines_[k]->point1->setCoords(0.0, levels[k]);
    residualLines_[k]->point2->setCoords(1.0, levels[k]);
    residualLines_[k]->setVisible(k == 0 || residualS_ > 0);
  }
  if (residualsShown()) return;
  // Under the plot, left and right edges aligned with it; the X marks and
  // title move to the strip's axis, the plot keeps its marks.
  plotLayout()->addElement(1, 0, residualRect_);
  plotLayout()->setRowStretchFactors({1.0, 0.25});
  axisRect()->setMarginGroup(QCP::msLeft | QCP::msRight, margins_);
  residualRect_->setMarginGroup(QCP::msLeft | QCP::msRight, margins_);
  xAxis->setTickLabels(false);
  xAxis->setLabel(QString());
  residualRect_->setVisible(true);
}

void TIChart::hideResiduals() {
  residualS_ = 0;
  if (!residualsShown()) return;
  residualGraph_->data()->clear();
  for (QCPItemStraightLine* line : residualLines_) line->setVisible(false);
  residualRect_->setVisible(false);
  residualRect_->setMarginGroup(QCP::msLeft | QCP::msRight, nullptr);
  axisRect()->setMarginGroup(QCP::msLeft | QCP::msRight, nullptr);
  plotLayout()->take(residualRect_);
  plotLayout()->simplify();
  xAxis->setTickLabels(true);
  xAxis->setLabel(QStringLiteral("X [mm]"));
}

void TIChart::updateLayout() {
  // The axes choose their marks in the first pass of a layout, from the axis
  // rect's size as the previous layout left it; only the later passes give the
  // rect its size for the present viewport. A replot after a size change (the
  // first one after the window is shown, a resize, a replot while the window
  // was still being built) would draw marks meant for another size: at 0
  // pixels a mark at every 1 mV, at a few pixels a lone "0". So lay out again
  // while the rect changed: the second pass chooses the marks for the new size;
  // a third covers labels of another width moving the rect once more.
  // The residual strip's marks likewise, from its own rect.
  for (int pass = 0; pass < 3; ++pass) {
    const QSize before = axisRect()->rect().size(), strip = residualRect_->rect().size();
    QCustomPlot::updateLayout();
    if (axisRect()->rect().size() == before && residualRect_->rect().size() == strip) break;
  }
}

TIChart::~TIChart() {
  // Back into the layout, which deletes it with the plot.
  if (!residualsShown()) plotLayout()->addElement(1, 0, residualRect_);
  delete ChartConstantLine1;
  delete ChartConstantLine2;
  delete ChartConstantLine3;
  delete MarkerConstantLine;
  delete IChartLineSeries;
  delete FitIChartLineSeries;
  delete FitIChartLineSeries1;
  delete FresnelChartLineSeries;
  delete EdgeFitChartLineSeries;
}

void TIChart::setXMin(double v) {
  xmin_ = v;
  applyRanges();
}
void TIChart::setXMax(double v) {
  xmax_ = v;
  applyRanges();
}
void TIChart::setIMin(double v) {
  imin_ = v;
  applyRanges();
}
void TIChart::setIMax(double v) {
  imax_ = v;
  applyRanges();
}

void TIChart::applyRanges() {
  xAxis->setRange(std::min(xmin_, xmax_), std::max(xmin_, xmax_));
  yAxis->setRange(std::min(imin_, imax_), std::max(imin_, imax_));
}

void TIChart::setPickLines(bool line1, bool line2, bool line3) {
  ChartConstantLine1->setActive(line1);
  ChartConstantLine2->setActive(line2);
  ChartConstantLine3->setActive(line3);
}

void TIChart::hideMarksAndFits() {
  setPickLines(false, false, false);
  MarkerConstantLine->setActive(false);
  FitIChartLineSeries->setActive(false);
  FitIChartLineSeries1->setActive(false);
}

void TIChart::setDecimation(bool on) {
  for (int i = 0; i < plottableCount(); ++i) {
    if (auto* c = dynamic_cast<TDecimatedCurve*>(plottable(i))) c->setDecimated(on);
    if (auto* g = dynamic_cast<TDecimatedGraph*>(plottable(i))) g->setDecimated(on);
  }
}

bool TIChart::inRanges(double x, double y) const {
  return xmin_ <= x && x <= xmax_ && imin_ <= y && y <= imax_;
}

bool TIChart::ADD_DRAW(const state::DATA_T& d) {
  if (!inRanges(d.X, d.I)) return false;
  IChartLineSeries->add(d.X, d.I);
  return true;
}

void TIChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Grab the active marker line nearest to the pointer, within a few pixels.
    const QPointF p = event->position();
    TConstantLine* lines[] = {ChartConstantLine1, ChartConstantLine2, ChartConstantLine3, MarkerConstantLine};
    double best = GRABDISTANCE;
    dragged_ = nullptr;
    for (TConstantLine* l : lines) {
      if (!l->active()) continue;
      const double d = l->vertical() ? std::abs(xAxis->coordToPixel(l->position()) - p.x())
                                     : std::abs(yAxis->coordToPixel(l->position()) - p.y());
      if (d <= best && (dragged_ == nullptr || d < best)) {
        best = d;
        dragged_ = l;
      }
    }
    if (dragged_) {
      event->accept();
      return;
    }
  }
  QCustomPlot::mousePressEvent(event);
}

void TIChart::mouseMoveEvent(QMouseEvent* event) {
  if (dragged_ && (event->buttons() & Qt::LeftButton)) {
    QPointF point(xAxis->pixelToCoord(event->position().x()), yAxis->pixelToCoord(event->position().y()));
    if (onDrag) onDrag(dragged_, point);  // runs before the line moves
    dragged_->setPosition(dragged_->vertical() ? point.x() : point.y());
    replot(rpQueuedReplot);
    event->accept();
    return;
  }
  QCustomPlot::mouseMoveEvent(event);
}

void TIChart::mouseReleaseEvent(QMouseEvent* event) {
  if (dragged_ && event->button() == Qt::LeftButton) {
    dragged_ = nullptr;
    event->accept();
    return;
  }
  QCustomPlot::mouseReleaseEvent(event);
}

}  // namespace chart
