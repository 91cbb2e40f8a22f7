// The intensity chart: intensity (mV, left axis) against stage position (mm,
// bottom axis), the measured samples, the fit and Fresnel curves, four
// draggable marker lines and an after-draw hook for the formula text.
// QCustomPlot draws, hit-tests and exports; the axis ranges are always set
// explicitly by the program, never by the chart itself.
#pragma once

#include <qcustomplot.h>

#include <functional>
#include <vector>

#include "state/measurement.h"

namespace chart {

// A straight marker line across the plot: vertical lines stand at an X
// position (mm), the horizontal one at an intensity (mV). "Active" means drawn
// and draggable; an inactive line keeps its position.
class TConstantLine {
 public:
  TConstantLine(QCustomPlot* plot, bool vertical, const QColor& color, double position);
  // The item belongs to the plot; one wrapper drives it, copies would not.
  TConstantLine(const TConstantLine&) = delete;
  TConstantLine& operator=(const TConstantLine&) = delete;
  bool vertical() const { return vertical_; }
  double position() const { return position_; }
  void setPosition(double p);
  bool active() const { return active_; }
  void setActive(bool a);
  QColor Color() const { return color_; }

 private:
  void place();
  QCPItemStraightLine* item_;
  bool vertical_;
  QColor color_;
  double position_;
  bool active_ = false;
};

// A curve series: points joined by lines in the order they were added. It
// draws in bounded time however many points it holds (chart/decimate.h).
class TLineSeries {
 public:
  TLineSeries(QCustomPlot* plot, const QColor& color);
  // The curve belongs to the plot; one wrapper drives it, copies would not.
  TLineSeries(const TLineSeries&) = delete;
  TLineSeries& operator=(const TLineSeries&) = delete;
  void clear();
  void add(double x, double y);
  // Appends the points (x[k], y[k]) in their order, as one add() each would.
  void add(const std::vector<double>& x, const std::vector<double>& y);
  int count() const;
  bool active() const { return curve_->visible(); }
  void setActive(bool a) { curve_->setVisible(a); }
  QCPCurve* curve() const { return curve_; }

 private:
  QCPCurve* curve_;
};

// The measured samples: points only, no connecting line; each distinct dot
// position is drawn once (chart/decimate.h).
class TPointSeries {
 public:
  TPointSeries(QCustomPlot* plot, const QColor& color);
  // The graph belongs to the plot; one wrapper drives it, copies would not.
  TPointSeries(const TPointSeries&) = delete;
  TPointSeries& operator=(const TPointSeries&) = delete;
  void clear();
  void add(double x, double y);
  int count() const;
  bool active() const { return graph_->visible(); }
  void setActive(bool a) { graph_->setVisible(a); }
  QCPGraph* graph() const { return graph_; }

 private:
  QCPGraph* graph_;
};

class TIChart : public QCustomPlot {
  Q_OBJECT
 public:
  explicit TIChart(QWidget* parent = nullptr);
  ~TIChart() override;

  // Axis 0: intensity (left), axis 1: X (bottom).
  QCPAxis* intensityAxis() const { return yAxis; }
  QCPAxis* positionAxis() const { return xAxis; }

  // Series in their fixed order 0..7 (the drag tool acts on 0..3).
  TConstantLine* ChartConstantLine1;
  TConstantLine* ChartConstantLine2;
  TConstantLine* ChartConstantLine3;
  TConstantLine* MarkerConstantLine;
  TPointSeries* IChartLineSeries;
  TLineSeries* FitIChartLineSeries;
  TLineSeries* FitIChartLineSeries1;
  TLineSeries* FresnelChartLineSeries;
  // After the written series: the least-squares fit of the straight edge,
  // drawn in the fit colour over the Fresnel pattern.
  TLineSeries* EdgeFitChartLineSeries;

  // The axis ranges as the program set them. They are kept exactly as given
  // (a minimum above the maximum included, which then admits no point); the
  // plot shows the same interval in increasing order.
  double xMin() const { return xmin_; }
  double xMax() const { return xmax_; }
  double iMin() const { return imin_; }
  double iMax() const { return imax_; }
  void setXMin(double v);
  void setXMax(double v);
  void setIMin(double v);
  void setIMax(double v);

  // Shows or hides the three pick lines (1, 2: vertical; 3: horizontal).
  void setPickLines(bool line1, bool line2, bool line3);

  // Hides the four marker lines and the two fit curves (their points stay).
  void hideMarksAndFits();

  // The residual strip under the plot: data − model (mV) at the positions X
  // (mm) of a fit, on the plot's X range, with the zero line and ±S dashed
  // (S: the fit's residual RMS). While it is shown the plot gives up the
  // strip's height and the X marks and title move under the strip; hidden,
  // the chart is laid out exactly as without it.
  void showResiduals(const std::vector<double>& X, const std::vector<double>& R, double S);
  void hideResiduals();
  bool residualsShown() const { return residualRect_->visible(); }
  QCPAxisRect* residualRect() const { return residualRect_; }
  QCPGraph* residualGraph() const { return residualGraph_; }
  // The ±S the strip marks (0 while hidden).
  double residualS() const { return residualS_; }

  // Offers one sample to the sample series: added only when it lies inside
  // both axis ranges, bounds included (a NaN never does). Returns whether it
  // was added.
  bool ADD_DRAW(const state::DATA_T& d);
  // True when (x, y) lies inside both current axis ranges, bounds included.
  bool inRanges(double x, double y) const;

  // Every series is drawn through the few of its points that can change a
  // pixel of the device painted (chart/decimate.h); off, through all of them
  // (the same picture, slower).
  void setDecimation(bool on);

  // Runs at every mouse move of a drag, before the grabbed line moves; gets
  // the line and the proposed point in axis units (x mm, y mV).
  std::function<void(TConstantLine* line, QPointF& point)> onDrag;
  // Paints on top of everything, on every replot and in exported pictures.
  std::function<void(QCPPainter* painter)> OnAfterDraw;

  // Font and colour of the (hidden) chart title; the formula text uses them.
  QFont titleFont;
  QColor titleColor{0x00, 0x00, 0xFF};

  // Pixel distance within which a press grabs a marker line.
  static constexpr double GRABDISTANCE = 5.0;
  TConstantLine* dragged() const { return dragged_; }

 protected:
  // Lays the chart out until its axis rect keeps its size, so the marks are
  // computed for the size they are drawn at.
  void updateLayout() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void applyRanges();
  TConstantLine* dragged_ = nullptr;
  QCPAxisRect* residualRect_;
  QCPGraph* residualGraph_;
  QCPItemStraightLine* residualLines_[3];  // 0, +S, −S
  QCPMarginGroup* margins_;
  double residualS_ = 0;
  double xmin_ = -100, xmax_ = 100, imin_ = 0, imax_ = 50;
};

}  // namespace chart
