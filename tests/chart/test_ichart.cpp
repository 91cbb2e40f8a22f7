// The intensity chart on its own, without the window: series filled and read
// back, axis ranges kept as given, a marker line dragged by pixels (and the
// drag hook changing the point), the axis marks chosen for the size the
// widget is drawn at after a resize, and the residual strip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cmath>
#include <limits>
#include <vector>

#include "chart/ichart.h"

using chart::TConstantLine;
using chart::TIChart;

namespace {

class IChart : public ::testing::Test {
 protected:
  void SetUp() override {
    c.resize(700, 500);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    c.replot();
  }
  QPoint pixelOf(const TConstantLine* l, double at) const {
    const QRect r = c.axisRect()->rect();
    return l->vertical()
               ? QPoint(static_cast<int>(std::lround(c.positionAxis()->coordToPixel(at))), r.center().y())
               : QPoint(r.center().x(), static_cast<int>(std::lround(c.intensityAxis()->coordToPixel(at))));
  }
  // Half a pixel in the line's own unit.
  double halfPixel(const TConstantLine* l) const {
    QCPAxis* a = l->vertical() ? c.positionAxis() : c.intensityAxis();
    return 0.5 * std::abs(a->pixelToCoord(1) - a->pixelToCoord(0));
  }

  TIChart c;
};

TEST_F(IChart, SeriesGiveBackWhatWasAddedInItsOrder) {
  // A curve joins its points in the order added, even where X goes back.
  const double pts[][2] = {{5, 1}, {-3, 2}, {4, 3}, {-7, 4}};
  for (const auto& p : pts) c.FitIChartLineSeries->add(p[0], p[1]);
  ASSERT_EQ(c.FitIChartLineSeries->count(), 4);
  int k = 0;
  for (auto it = c.FitIChartLineSeries->curve()->data()->constBegin();
       it != c.FitIChartLineSeries->curve()->data()->constEnd(); ++it, ++k) {
    EXPECT_EQ(it->key, pts[k][0]);
    EXPECT_EQ(it->value, pts[k][1]);
  }
  c.FitIChartLineSeries->clear();
  EXPECT_EQ(c.FitIChartLineSeries->count(), 0);
  c.FitIChartLineSeries->add(1, 1);
  EXPECT_EQ(c.FitIChartLineSeries->curve()->data()->size(), 1);

  // Samples only inside both ranges, bounds included, after the ranges change.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  c.setXMin(-10);
  c.setXMax(10);
  c.setIMin(5);
  c.setIMax(20);
  const struct {
    double x, i;
    bool added;
  } samples[] = {{-10, 5, true},    {10, 20, true},     {0, 12, true},    {-10.001, 12, false},
                 {0, 4.999, false}, {0, 20.001, false}, {nan, 12, false}, {11, 12, false}};
  for (const auto& s : samples) {
    const int before = c.IChartLineSeries->count();
    state::DATA_T d;
    d.X = s.x;
    d.I = s.i;
    EXPECT_EQ(c.ADD_DRAW(d), s.added) << s.x << "," << s.i;
    EXPECT_EQ(c.IChartLineSeries->count(), before + (s.added ? 1 : 0));
  }
}

TEST_F(IChart, RangesAreKeptAsGivenAndShownInIncreasingOrder) {
  c.setXMin(30);
  c.setXMax(-20);
  EXPECT_EQ(c.xMin(), 30);
  EXPECT_EQ(c.xMax(), -20);
  EXPECT_EQ(c.positionAxis()->range(), QCPRange(-20, 30));
  // A minimum above the maximum admits no point.
  EXPECT_FALSE(c.inRanges(0, 10));
  c.setXMax(40);
  EXPECT_EQ(c.positionAxis()->range(), QCPRange(30, 40));
  EXPECT_TRUE(c.inRanges(35, 10));
}

TEST_F(IChart, ADragMovesTheNearestActiveLineByThePointersPixels) {
  struct TCASE {
    const char* name;
    TConstantLine* line;
    double start;
    QPoint by;  // pointer movement in pixels
  };
  const TCASE cases[] = {{"vertical line 1", c.ChartConstantLine1, 10, {60, 25}},
                         {"marker, to the left", c.MarkerConstantLine, 40, {-90, 0}},
                         {"horizontal line 3", c.ChartConstantLine3, 20, {-30, -70}}};
  for (const TCASE& k : cases) {
    SCOPED_TRACE(k.name);
    for (TConstantLine* o :
         {c.ChartConstantLine1, c.ChartConstantLine2, c.ChartConstantLine3, c.MarkerConstantLine})
      o->setActive(o == k.line);
    k.line->setPosition(k.start);
    c.replot();
    const QPoint from =
        pixelOf(k.line, k.start) + QPoint(k.line->vertical() ? 3 : 0, k.line->vertical() ? 0 : 3);
    QTest::mousePress(&c, Qt::LeftButton, Qt::NoModifier, from);
    ASSERT_EQ(c.dragged(), k.line);
    const QPoint to = from + k.by;
    QTest::mouseMove(&c, to);
    QTest::mouseRelease(&c, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(c.dragged(), nullptr);
    const double expected =
        k.line->vertical() ? c.positionAxis()->pixelToCoord(to.x()) : c.intensityAxis()->pixelToCoord(to.y());
    EXPECT_NEAR(k.line->position(), expected, halfPixel(k.line));
  }

  // Beyond the grab distance, or on an inactive line, nothing is grabbed.
  c.ChartConstantLine1->setActive(true);
  c.ChartConstantLine1->setPosition(0);
  c.ChartConstantLine2->setActive(false);
  c.ChartConstantLine2->setPosition(50);
  c.replot();
  for (const QPoint press :
       {pixelOf(c.ChartConstantLine1, 0) + QPoint(7, 0), pixelOf(c.ChartConstantLine2, 50)}) {
    QTest::mousePress(&c, Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_EQ(c.dragged(), nullptr);
    QTest::mouseRelease(&c, Qt::LeftButton, Qt::NoModifier, press);
  }
  EXPECT_EQ(c.ChartConstantLine1->position(), 0);
  EXPECT_EQ(c.ChartConstantLine2->position(), 50);
}

TEST_F(IChart, TheDragHookSeesTheProposedPointAndMayChangeIt) {
  c.ChartConstantLine2->setActive(true);
  c.ChartConstantLine2->setPosition(0);
  c.replot();
  std::vector<TConstantLine*> seen;
  c.onDrag = [&seen](TConstantLine* line, QPointF& point) {
    seen.push_back(line);
    point.setX(std::min(point.x(), 25.0));  // a bound the program may impose
  };
  const QPoint from = pixelOf(c.ChartConstantLine2, 0);
  QTest::mousePress(&c, Qt::LeftButton, Qt::NoModifier, from);
  const QPoint to(static_cast<int>(c.positionAxis()->coordToPixel(80)), from.y());
  QTest::mouseMove(&c, to);
  QTest::mouseRelease(&c, Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_EQ(seen, std::vector<TConstantLine*>{c.ChartConstantLine2});
  EXPECT_EQ(c.ChartConstantLine2->position(), 25);
}

// The nice steps a mark spacing is chosen from: 1, 2, 2.5 and 5 times a power
// of ten.
double nextNiceStep(double step) {
  const double magnitude = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (f * magnitude > step * (1 + 1e-9)) return f * magnitude;
  return 10 * magnitude;
}

// Marks at most 100 pixels apart for the axis rect they are drawn in, and
// the widest such nice step.
void expectMarksForTheSize(QCPAxis* axis, double pixels) {
  const QVector<double> ticks = axis->tickVector();
  ASSERT_GE(ticks.size(), 2);
  const double step = ticks[1] - ticks[0];
  const double perUnit = pixels / axis->range().size();
  EXPECT_LE(step * perUnit, 100.0 + 1e-6) << "step " << step << " on " << pixels << " pixels";
  EXPECT_GT(nextNiceStep(step) * perUnit, 100.0) << "step " << step << " on " << pixels << " pixels";
}

TEST_F(IChart, MarksAreLaidOutForTheWidgetsRealSizeAfterAResize) {
  // Each drawing records its marks and the size of the rect it draws them in.
  struct TDRAWING {
    QVector<double> x, i;
    QSize rect;
  };
  std::vector<TDRAWING> drawings;
  c.OnAfterDraw = [this, &drawings](QCPPainter*) {
    drawings.push_back(
        {c.positionAxis()->tickVector(), c.intensityAxis()->tickVector(), c.axisRect()->rect().size()});
  };
  for (const QSize size : {QSize(700, 500), QSize(260, 180), QSize(1200, 800)}) {
    SCOPED_TRACE(size.width());
    drawings.clear();
    c.resize(size);
    QApplication::processEvents();
    c.replot();
    ASSERT_FALSE(drawings.empty());
    const QSize rect = c.axisRect()->rect().size();
    expectMarksForTheSize(c.positionAxis(), rect.width());
    expectMarksForTheSize(c.intensityAxis(), rect.height());
    // Every drawing since the resize showed the marks of the size it was
    // drawn at.
    for (const TDRAWING& d : drawings) {
      EXPECT_EQ(d.rect, rect);
      EXPECT_EQ(d.x, c.positionAxis()->tickVector());
      EXPECT_EQ(d.i, c.intensityAxis()->tickVector());
    }
  }
}

TEST_F(IChart, ResidualStripTakesItsRowAndGivesItBack) {
  const QString xTitle = c.positionAxis()->label();
  struct TCASE {
    const char* name;
    std::vector<double> R;
    double S;
    double half;  // the strip's intensity range is ±half
  };
  // Every residual in view within 2.5 to 6 S; without an S, 1.15 times the
  // largest residual.
  const TCASE cases[] = {{"small residuals", {0.2, -0.4}, 1.0, 2.5},
                         {"within the band", {3.0, -1.0}, 1.0, 3.45},
                         {"an outlier", {40.0, 0.5}, 2.0, 12.0},
                         {"no S", {-2.0, 1.0}, 0.0, 2.3}};
  for (const TCASE& k : cases) {
    SCOPED_TRACE(k.name);
    c.showResiduals({-1.0, 1.0}, k.R, k.S);
    c.replot();
    EXPECT_TRUE(c.residualsShown());
    EXPECT_EQ(c.plotLayout()->rowCount(), 2);
    EXPECT_EQ(c.residualGraph()->data()->size(), 2);
    EXPECT_EQ(c.residualS(), k.S);
    const QCPRange r = c.residualRect()->axis(QCPAxis::atLeft)->range();
    EXPECT_NEAR(r.upper, k.half, 1e-12);
    EXPECT_NEAR(r.lower, -k.half, 1e-12);
    // The X marks and title move under the strip; the strip follows the X range.
    EXPECT_FALSE(c.positionAxis()->tickLabels());
    c.setXMin(-40);
    EXPECT_EQ(c.residualRect()->axis(QCPAxis::atBottom)->range(), c.positionAxis()->range());
    // Aligned left and right with the plot.
    EXPECT_EQ(c.residualRect()->rect().left(), c.axisRect()->rect().left());
    EXPECT_EQ(c.residualRect()->rect().right(), c.axisRect()->rect().right());
    EXPECT_LT(c.axisRect()->rect().bottom(), c.residualRect()->rect().top());
  }
  const int plotHeight = c.axisRect()->rect().height();
  c.hideResiduals();
  c.replot();
  EXPECT_FALSE(c.residualsShown());
  EXPECT_EQ(c.residualS(), 0);
  EXPECT_EQ(c.plotLayout()->rowCount(), 1);
  EXPECT_TRUE(c.positionAxis()->tickLabels());
  EXPECT_EQ(c.positionAxis()->label(), xTitle);
  EXPECT_GT(c.axisRect()->rect().height(), plotHeight);
}

}  // namespace
