// The fit workflows on the chart: a click's change applied to the pick lines
// and curves, the curves drawn from the fits (slit model and envelope,
// Fresnel pattern, straight edge), the residual strip, and the overlay text
// laid out with QTextDocument and painted where chart::PLACEOVERLAY puts it.
// A view holds no state of its own: it is made on the spot from the chart,
// the controller and the measurement.
#pragma once

#include <QFont>
#include <QPoint>
#include <QTextDocument>
#include <memory>
#include <vector>

#include "chart/ichart.h"
#include "chart/overlay.h"
#include "fit/workflow.h"
#include "state/measurement.h"

class QCPPainter;

namespace app::fitview {

class TFitView {
 public:
  TFitView(chart::TIChart& chart, const fit::workflow::TFitWorkflows& fits, const state::TMeasurement& M)
      : c_(chart), fits_(fits), meas_(M) {}

  // The pick lines shown and placed, curves emptied, as a click says.
  void APPLY(const fit::workflow::TCHANGE& change);
  // The curves shown as the controller says (their points stay).
  void SHOWCURVES();
  // The chart's part of a reset: marker lines and curves hidden, the Fresnel
  // pattern and the edge's curve emptied, no residual strip.
  void RESET();
  // The curves at their points inside the ranges.
  void FITCURVES();
  void FRESNEL();
  void EDGEFIT();
  // The residual strip for the fit shown (hidden when none is).
  void RESIDUALS();
  // The samples and the points of the curves shown, as they lie on the chart.
  std::vector<QPoint> SAMPLEPIXELS() const;

 private:
  chart::TIChart& c_;
  const fit::workflow::TFitWorkflows& fits_;
  const state::TMeasurement& meas_;
};

// Lines laid out as one block, each at its offset from the block's top.
struct TTEXT {
  std::vector<std::pair<std::unique_ptr<QTextDocument>, int>> lines;
  chart::TTEXTBLOCK size;
};

// The fonts and line steps of the overlay: the formula lines in the title
// font, one and a half times the height of "A" in the painter's font apart;
// the added lines in a smaller font, 1.3 times its "A" apart.
struct TFONTS {
  QFont title, small;
  int step = 0, smallStep = 0;
  double smallHeight = 0;
};
TFONTS OVERLAYFONTS(const QFont& painterFont, const QFont& titleFont);

// Lays the lines out; added lines wrap at `wrap` pixels (a wrapped line moves
// the next one down by its extra rows), formula lines stay as written.
TTEXT LAYOUT(const std::vector<chart::TOVERLAYLINE>& lines, const TFONTS& fonts, int wrap);

// Paints a laid-out block with its first line at `at`.
void PAINT(QCPPainter* painter, const TTEXT& text, QPoint at);

}  // namespace app::fitview
