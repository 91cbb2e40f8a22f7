#include "chart/decimate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace chart {

std::vector<int> KEEPLINE(const std::vector<QPointF>& device) {
  std::vector<int> keep;
  const int n = static_cast<int>(device.size());
  keep.reserve(static_cast<size_t>(std::min(n, 8192)));
  // The run being gathered: its column and its first, lowest, highest and
  // last point (-1: no run).
  double column = 0;
  int first = -1, low = -1, high = -1, last = -1;
  auto flush = [&] {
    if (first < 0) return;
    // The extremes with their neighbours on the line: the line turns there
    // as through every point, so a wide pen's join at the tip is the same.
    int picked[8] = {first, low - 1, low, low + 1, high - 1, high, high + 1, last};
    std::sort(std::begin(picked), std::end(picked));
    for (int k : picked)
      if (k >= first && k <= last && (keep.empty() || k > keep.back())) keep.push_back(k);
    first = -1;
  };
  for (int i = 0; i < n; ++i) {
    const QPointF& p = device[static_cast<size_t>(i)];
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
      flush();
      keep.push_back(i);  // the gap stays a gap
      continue;
    }
    const double c = std::floor(p.x());
    if (first >= 0 && c == column) {
      if (p.y() < device[static_cast<size_t>(low)].y()) low = i;
      if (p.y() > device[static_cast<size_t>(high)].y()) high = i;
      last = i;
      continue;
    }
    flush();
    column = c;
    first = low = high = last = i;
  }
  flush();
  return keep;
}

std::vector<int> KEEPDOTS(const std::vector<QPoint>& corners, const QRect& clip, QSize dot) {
  std::vector<int> keep;
  // A dot with its corner outside this rectangle has no pixel in the clip.
  const QRect where = clip.adjusted(-dot.width() - 1, -dot.height() - 1, 1, 1);
  if (where.isEmpty()) return keep;
  // The column whose dot was last kept on each row: the points come column
  // by column, so one entry per row finds a repeat.
  std::vector<int> seen(static_cast<size_t>(where.height()), INT_MIN);
  const int n = static_cast<int>(corners.size());
  for (int i = 0; i < n; ++i) {
    const QPoint& c = corners[static_cast<size_t>(i)];
    if (!where.contains(c)) continue;
    int& row = seen[static_cast<size_t>(c.y() - where.top())];
    if (row == c.x()) continue;
    row = c.x();
    keep.push_back(i);
  }
  return keep;
}

bool DECIMATES(const QCPPainter* painter) { return !painter->modes().testFlag(QCPPainter::pmVectorized); }

double DEVICESCALE(const QCPPainter* painter) {
  const QTransform t = painter->deviceTransform();
  return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

TDecimatedCurve::TDecimatedCurve(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPCurve(keyAxis, valueAxis), shown_(new QCPCurveDataContainer) {}

bool TDecimatedCurve::fast(const QCPPainter* painter) const {
  return decimated_ && DECIMATES(painter) && DEVICESCALE(painter) <= LINESCALE;
}

void TDecimatedCurve::drawCurveLine(QCPPainter* painter, const QVector<QPointF>& lines) const {
  if (!fast(painter) || DEVICESCALE(painter) > SEGMENTSCALE || painter->pen().style() != Qt::SolidLine) {
    QCPCurve::drawCurveLine(painter, lines);
    return;
  }
  // Segment by segment: Qt strokes a whole polyline of a 2-pixel antialiased
  // pen some ten times slower (a 1300-point curve took 9 ms). Flat ends, so
  // that no segment's end sticks out of a sharp turn; the line's own two ends
  // lengthened by half the pen as its square caps were. A non-finite point is
  // a gap.
  const QPen pen = painter->pen();
  if (pen.color().alpha() == 0) return;
  if (pen.capStyle() == Qt::RoundCap) {
    QCPCurve::drawCurveLine(painter, lines);
    return;
  }
  const double cap = pen.capStyle() == Qt::SquareCap ? 0.5 * pen.widthF() : 0.0;
  QPen flat = pen;
  flat.setCapStyle(Qt::FlatCap);
  painter->setPen(flat);
  applyDefaultAntialiasingHint(painter);
  auto finite = [](const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
  auto lengthened = [cap](const QPointF& from, const QPointF& to) {
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    return length > 0 ? to + d * (cap / length) : to;
  };
  const int n = static_cast<int>(lines.size());
  for (int i = 1; i < n; ++i) {
    QPointF a = lines.at(i - 1), b = lines.at(i);
    if (!finite(a) || !finite(b)) continue;
    if (i == 1 || !finite(lines.at(i - 2))) a = lengthened(b, a);
    if (i + 1 == n || !finite(lines.at(i + 1))) b = lengthened(a, b);
    painter->drawLine(a, b);
  }
  painter->setPen(pen);
}

void TDecimatedCurve::draw(QCPPainter* painter) {
  if (!fast(painter) || mDataContainer->size() < 8) {
    drawn_ = mDataContainer->size();
    QCPCurve::draw(painter);
    return;
  }
  // Columns of the device painted: the painter's transform carries the
  // scale of an exported picture and the screen's pixel ratio.
  const QTransform toDevice = painter->deviceTransform();
  std::vector<QPointF> device;
  device.reserve(static_cast<size_t>(mDataContainer->size()));
  for (const QCPCurveData& d : *mDataContainer)
    device.push_back(toDevice.map(coordsToPixels(d.key, d.value)));
  const std::vector<int> keep = KEEPLINE(device);
  QVector<QCPCurveData> points;
  points.reserve(static_cast<int>(keep.size()));
  const QCPCurveDataContainer::const_iterator begin = mDataContainer->constBegin();
  for (int k : keep) points.append(*(begin + k));
  shown_->clear();
  shown_->add(points, true);
  drawn_ = shown_->size();
  std::swap(mDataContainer, shown_);
  QCPCurve::draw(painter);
  std::swap(mDataContainer, shown_);
}

TDecimatedGraph::TDecimatedGraph(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis), shown_(new QCPGraphDataContainer) {}

void TDecimatedGraph::draw(QCPPainter* painter) {
  const QCPScatterStyle& style = scatterStyle();
  if (!decimated_ || !DECIMATES(painter) || style.shape() != QCPScatterStyle::ssPixmap ||
      lineStyle() != lsNone || mDataContainer->size() < 8) {
    drawn_ = mDataContainer->size();
    QCPGraph::draw(painter);
    return;
  }
  // Where QCustomPlot copies the dot: its corner rounded to whole pixels of
  // the plot, the same at any scale of the painter.
  const double halfW = style.pixmap().width() * 0.5, halfH = style.pixmap().height() * 0.5;
  std::vector<QPoint> corners;
  corners.reserve(static_cast<size_t>(mDataContainer->size()));
  for (const QCPGraphData& d : *mDataContainer) {
    const QPointF p = coordsToPixels(d.key, d.value);
    if (std::fabs(p.x()) < 1e9 && std::fabs(p.y()) < 1e9)  // finite, and far off the plot else
      corners.emplace_back(qRound(p.x() - halfW), qRound(p.y() - halfH));
    else
      corners.emplace_back(INT_MIN, INT_MIN);  // never drawn
  }
  const std::vector<int> keep = KEEPDOTS(corners, clipRect(), style.pixmap().size());
  QVector<QCPGraphData> points;
  points.reserve(static_cast<int>(keep.size()));
  const QCPGraphDataContainer::const_iterator begin = mDataContainer->constBegin();
  for (int k : keep) points.append(*(begin + k));
  shown_->clear();
  shown_->add(points, true);
  drawn_ = shown_->size();
  std::swap(mDataContainer, shown_);
  QCPGraph::draw(painter);
  std::swap(mDataContainer, shown_);
}

}  // namespace chart
