// Series of many points drawn in bounded time with the same picture as
// drawing every point. At each draw the points are reduced to those that
// can change a pixel of the device actually painted, then QCustomPlot draws
// only them:
//  - a line (TDecimatedCurve): of each run of consecutive points (in the
//    order the line joins them) that fall into one pixel column of the
//    device, the first, the lowest, the highest and the last, in their order,
//    the lowest and highest with their neighbours on the line. The line
//    through them covers the same rows of that column, leaves and enters it
//    at the same points and turns at its tips as the full line does,
//    whatever the order of X. On a screen of one device pixel per pixel it
//    is drawn segment by segment (Qt strokes a polyline of this pen about ten
//    times slower), at a pixel ratio of 2 as one polyline.
//    Painted at more than LINESCALE device pixels per pixel (PNG exports
//    above 192 dpi: 300 and 600 dpi) a line is drawn as before, through every
//    point as one polyline: there its 2-pixel pen is several device pixels wide and the
//    joins of a reduced line could show.
//  - points copied from a prepainted dot (TDecimatedGraph): QCustomPlot puts
//    the dot at whole pixels of the plot, so of the points that put it at the
//    same pixel only the first is drawn, and those whose dot lies wholly
//    outside the plot not at all. The same pixels are painted; only where
//    several samples stacked one dot's translucent edge on the same place
//    it is painted once.
// The reduction is redone at every draw from all points (a single pass): it
// follows the axis ranges, the widget's size, the data and the resolution of
// the painter (a screen of two device pixels per pixel reduces to twice as
// many columns). Vector pictures (PDF, SVG) get every point.
#pragma once

#include <qcustomplot.h>

#include <QPoint>
#include <QPointF>
#include <vector>

namespace chart {

// The indices of the points to keep of a line through `device` (device
// pixels, in drawing order; a non-finite coordinate is a gap in the line and
// kept as such). Indices increase.
std::vector<int> KEEPLINE(const std::vector<QPointF>& device);

// The indices of the points to keep of dots whose top-left corners are
// `corners` (whole pixels of the plot, in drawing order): the first of each
// corner that may put the dot inside `clip` (the plot's pixels) widened by
// `dot` (the dot's size). Indices increase.
std::vector<int> KEEPDOTS(const std::vector<QPoint>& corners, const QRect& clip, QSize dot);

// Whether a painter paints pixels that decimation may follow (false for
// vector devices, which get every point).
bool DECIMATES(const QCPPainter* painter);

// Device pixels per pixel of the plot (the painter's scale and the screen's
// pixel ratio).
double DEVICESCALE(const QCPPainter* painter);

// A curve drawn through the points KEEPLINE keeps of it on the painted device.
class TDecimatedCurve : public QCPCurve {
 public:
  // Up to this device scale lines are reduced (screens of a pixel ratio up
  // to 2 included).
  static constexpr double LINESCALE = 2.0;
  // Up to this device scale the reduced line is drawn segment by segment
  // (without the polyline's joins: at a sharp turn less than a device pixel
  // here); above, as one polyline.
  static constexpr double SEGMENTSCALE = 1.5;

  TDecimatedCurve(QCPAxis* keyAxis, QCPAxis* valueAxis);
  // Off: every point is drawn as one polyline, as before (the reference the
  // reduced picture matches).
  void setDecimated(bool on) { decimated_ = on; }
  bool decimated() const { return decimated_; }
  // The points the last draw went through (all of them when undecimated).
  int drawnCount() const { return drawn_; }

 protected:
  void draw(QCPPainter* painter) override;
  void drawCurveLine(QCPPainter* painter, const QVector<QPointF>& lines) const override;

 private:
  bool fast(const QCPPainter* painter) const;
  QSharedPointer<QCPCurveDataContainer> shown_;
  bool decimated_ = true;
  int drawn_ = 0;
};

// A point graph drawn with the dots KEEPDOTS keeps (for a dot style copied
// from a pixmap; any other style draws every point).
class TDecimatedGraph : public QCPGraph {
 public:
  TDecimatedGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);
  void setDecimated(bool on) { decimated_ = on; }
  bool decimated() const { return decimated_; }
  int drawnCount() const { return drawn_; }

 protected:
  void draw(QCPPainter* painter) override;

 private:
  QSharedPointer<QCPGraphDataContainer> shown_;
  bool decimated_ = true;
  int drawn_ = 0;
};

}  // namespace chart
