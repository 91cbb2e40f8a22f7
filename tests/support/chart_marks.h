// Records the axis marks of every drawing of the chart, so a test can check
// each picture the window painted (or exported), not only the chart's last
// state: marks are chosen while the chart lays itself out, and a drawing made
// with marks meant for another size stays on screen until the next one.
#pragma once

#include <gtest/gtest.h>

#include <QVector>
#include <vector>

#include "chart/ichart.h"

namespace testsupport {

// from, from + step, … up to to.
inline QVector<double> Marks(double from, double to, double step) {
  QVector<double> v;
  for (double t = from; t <= to + 1e-9; t += step) v.push_back(t);
  return v;
}

class TDrawnMarks {
 public:
  // Starts recording the marks of each drawing of c (the chart's own
  // after-draw hook still runs).
  explicit TDrawnMarks(chart::TIChart* c) : chart_(c) {
    auto previous = c->OnAfterDraw;
    c->OnAfterDraw = [this, previous](QCPPainter* p) {
      drawings_.push_back(
          {chart_->positionAxis()->tickVector(), chart_->intensityAxis()->tickVector(), chart_->size()});
      if (previous) previous(p);
    };
  }
  TDrawnMarks(const TDrawnMarks&) = delete;
  TDrawnMarks& operator=(const TDrawnMarks&) = delete;

  // Every drawing since the last check showed the start-up marks: −100 to
  // 100 mm every 25 mm and 0 to 50 mV every 10 mV. With mustHaveDrawn, at
  // least one drawing was made.
  void ExpectStartMarks(const char* when, bool mustHaveDrawn = true) {
    SCOPED_TRACE(when);
    if (mustHaveDrawn) {
      EXPECT_FALSE(drawings_.empty()) << "the chart was never drawn";
    }
    for (const TDrawing& d : drawings_) {
      EXPECT_EQ(d.x, Marks(-100, 100, 25)) << "chart " << d.size.width() << "x" << d.size.height();
      EXPECT_EQ(d.i, Marks(0, 50, 10)) << "chart " << d.size.width() << "x" << d.size.height();
    }
    drawings_.clear();
  }

 private:
  struct TDrawing {
    QVector<double> x, i;
    QSize size;
  };
  chart::TIChart* chart_;
  std::vector<TDrawing> drawings_;
};

}  // namespace testsupport
