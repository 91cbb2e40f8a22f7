// The chart's side of the window: a record shown with its ranges, the range
// edits and redraw, the marker lines with the position read-out, and the
// interval zoom (Select X). The panel works on controls the window owns and
// on the measurement; the fit curves come in as one redraw call, so it knows
// nothing of the fits.
#pragma once

#include <QChar>
#include <QLabel>
#include <QPointF>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/controls.h"
#include "chart/ichart.h"
#include "state/measurement.h"

namespace app::chartpanel {

// The controls the panel works on (the window's; they outlive the panel).
struct TCHARTCONTROLS {
  chart::TIChart* chart;
  app::controls::TFloatSpinEdit *ImaxEdit, *IminEdit, *XmaxEdit, *XminEdit;  // mV, mV, mm, mm
  QLabel* xposLabel;
  app::controls::TCDButton* SelectXButton;
};

class TChartPanel {
 public:
  // drawCurves draws the fit curves and the residual strip anew (part of
  // every redraw); loaded runs after a record was put on the chart.
  TChartPanel(const TCHARTCONTROLS& controls, state::TMeasurement& M, std::function<void()> drawCurves,
              std::function<void()> loaded);

  // Every stored sample offered to the chart (the newest included), the
  // curves drawn, then a replot.
  void REDRAW();
  // Puts a record (read from a file or restored) into the list, the chart and
  // the range edits: X ends from the record, never cutting a sample off the
  // edits' six decimals; I from 0 to 1.05 times the largest intensity.
  void LOADDRAW(const std::vector<state::DATA_T>& samples);
  // The X range applied exactly as entered: a minimum above the maximum is
  // not corrected (the chart then admits no sample).
  void SETXMAX();
  // The I range applied; an edit that would put the minimum at or above the
  // maximum moves the other end 0.001 mV away (SETIMAX raises Imax,
  // SETIMIN lowers Imin).
  void SETIMAX();
  void SETIMIN();
  // The range edits act on Enter (character 13) and on a mouse release.
  void ImaxEditKeyPress(QChar key);
  void ImaxEditMouseUp() { SETIMAX(); }
  void IminEditKeyPress(QChar key);
  void IminEditMouseUp() { SETIMIN(); }
  void XmaxEditKeyPress(QChar key);
  void XmaxEditMouseUp() { SETXMAX(); }
  void XminEditKeyPress(QChar key);
  void XminEditMouseUp() { SETXMAX(); }

  // The drag tool's step: while the marker is shown the read-out says where
  // it is, at the point this step puts it when the marker itself is dragged
  // (the point is not changed).
  void ChartToolsetDataPointDragToolDrag(chart::TConstantLine* line, QPointF& point);
  // Get position: the marker line and its read-out shown or hidden.
  void getposButtonClick();
  // Select X: the first click shows the interval lines at a quarter of the
  // shown range from either end; the second applies the interval between
  // them (in either order) to the X axis and its edits.
  void SelectXButtonClick();
  // The sample under the first pick line (0 with no samples).
  int32_t GETPOS() const;
  // True from the first Select X click until the second.
  bool pickingInterval() const { return pickingInterval_; }

 private:
  // The button's caption and face follow pickingInterval_.
  void SHOWSELECTX();
  void applyInterval();

  TCHARTCONTROLS c_;
  state::TMeasurement& meas_;
  std::function<void()> drawCurves_, loaded_;
  bool pickingInterval_ = false;
};

}  // namespace app::chartpanel
