// Marker lines dragged with the mouse on the real chart widget, the position
// read-out ("Get position") and the interval zoom ("Select X").
#include <gtest/gtest.h>

#include <QTest>
#include <initializer_list>

#include "scripted_dialogs.h"
#include "state/numtext.h"

using chart::TConstantLine;
using chart::TIChart;
using testsupport::TWindowFixture;

namespace {

class Picking : public ::testing::Test {
 protected:
  void SetUp() override {
    w = f.window;
    c = w->IChart;
    w->show();
    c->replot();  // lays out the axis rectangle, so pixels map to axis units
  }

  // Pixel of an axis position on the chart: vertical lines are met halfway up
  // the plot, the horizontal one halfway across.
  QPoint pixelOf(const TConstantLine* l, double position) const {
    const QRect r = c->axisRect()->rect();
    return l->vertical() ? QPoint(qRound(c->positionAxis()->coordToPixel(position)), r.center().y())
                         : QPoint(r.center().x(), qRound(c->intensityAxis()->coordToPixel(position)));
  }
  QPoint pixelAtX(double x) const {
    return QPoint(qRound(c->positionAxis()->coordToPixel(x)), c->axisRect()->rect().center().y());
  }
  // Half a pixel in axis units: how close a dragged line comes to its target.
  double halfPixel(const TConstantLine* l) const {
    return l->vertical() ? 0.5 * c->positionAxis()->range().size() / c->axisRect()->width()
                         : 0.5 * c->intensityAxis()->range().size() / c->axisRect()->height();
  }

  // Presses on the line where it stands, moves to each target in turn, releases.
  void drag(const TConstantLine* l, std::initializer_list<double> targets) {
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, pixelOf(l, l->position()));
    QPoint last;
    for (double t : targets) QTest::mouseMove(c, last = pixelOf(l, t));
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, last);
  }

  void setXRange(double lo, double hi) {
    c->setXMin(lo);
    c->setXMax(hi);
    c->replot();
  }

  TWindowFixture f;
  Tmain* w = nullptr;
  state::TMeasurement& M = f.measurement;
  TIChart* c = nullptr;
};

TEST_F(Picking, EachLineFollowsThePointerOnItsOwnAxis) {
  const struct {
    const char* name;
    TConstantLine* TIChart::*line;
    double start, target;  // X (mm) for vertical lines, I (mV) for the horizontal one
  } cases[] = {{"line 1", &TIChart::ChartConstantLine1, 10, -42.5},
               {"line 2", &TIChart::ChartConstantLine2, 50, 77},
               {"line 3", &TIChart::ChartConstantLine3, 20, 33.3},
               {"marker", &TIChart::MarkerConstantLine, 0, -99}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TConstantLine* l = c->*k.line;
    for (TConstantLine* o :
         {c->ChartConstantLine1, c->ChartConstantLine2, c->ChartConstantLine3, c->MarkerConstantLine})
      o->setActive(o == l);
    l->setPosition(k.start);
    c->replot();
    // Pointer moves off the line's own axis do not matter: only X (or I) is taken.
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, pixelOf(l, k.start));
    const QPoint to = pixelOf(l, k.target) + (l->vertical() ? QPoint(0, 40) : QPoint(-60, 0));
    QTest::mouseMove(c, to);
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_NEAR(l->position(), k.target, halfPixel(l));
    EXPECT_EQ(c->dragged(), nullptr);
  }
}

TEST_F(Picking, OnlyAnActiveLineNearThePressIsGrabbed) {
  c->ChartConstantLine1->setPosition(10);
  c->ChartConstantLine2->setPosition(50);
  c->ChartConstantLine3->setPosition(45);  // well above the presses, which are made halfway up
  c->MarkerConstantLine->setPosition(-60);
  const struct {
    const char* name;
    bool line1Active;
    QPoint press;
  } cases[] = {
      {"far from every line", true, pixelAtX(-30) + QPoint(0, 60)},
      {"on an inactive line", false, pixelAtX(10)},
      {"just beyond the grab distance", true, pixelAtX(10) + QPoint(7, 0)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    c->ChartConstantLine1->setActive(k.line1Active);
    c->ChartConstantLine2->setActive(true);
    c->ChartConstantLine3->setActive(true);
    c->MarkerConstantLine->setActive(true);
    c->replot();
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, k.press);
    QTest::mouseMove(c, pixelAtX(80));
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, pixelAtX(80));
    EXPECT_EQ(c->ChartConstantLine1->position(), 10);
    EXPECT_EQ(c->ChartConstantLine2->position(), 50);
    EXPECT_EQ(c->ChartConstantLine3->position(), 45);
    EXPECT_EQ(c->MarkerConstantLine->position(), -60);
  }
  // Within the grab distance the line is taken.
  QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, pixelAtX(10) + QPoint(4, 0));
  QTest::mouseMove(c, pixelAtX(80));
  QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, pixelAtX(80));
  EXPECT_NEAR(c->ChartConstantLine1->position(), 80, halfPixel(c->ChartConstantLine1));
}

TEST_F(Picking, EscapeDoesNotCancelADrag) {
  TConstantLine* l = c->ChartConstantLine1;
  l->setActive(true);
  c->replot();
  QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, pixelOf(l, 10));
  QTest::mouseMove(c, pixelOf(l, 30));
  QTest::keyClick(c, Qt::Key_Escape);
  EXPECT_NEAR(l->position(), 30, halfPixel(l));
  QTest::mouseMove(c, pixelOf(l, 60));
  QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, pixelOf(l, 60));
  EXPECT_NEAR(l->position(), 60, halfPixel(l));
  // After the release a move does nothing.
  QTest::mouseMove(c, pixelOf(l, -20));
  EXPECT_NEAR(l->position(), 60, halfPixel(l));
}

// The read-out shows where the marker is after every move of a drag and after
// the release (general format, at most 5 significant digits).
TEST_F(Picking, ReadOutShowsWhereTheMarkerIs) {
  const struct {
    double lo, hi;        // X axis range, narrow enough that pixels hit the targets
    double start, first;  // marker before the drag, after the first move
    const char* afterFirstMove;
  } cases[] = {
      {12.33, 12.36, 12.34, 12.34567, "(12.346)"},
      {99.99, 100.01, 99.995, 100, "(100)"},
      {-3.51, -3.49, -3.505, -3.5, "(-3.5)"},
  };
  QTest::mouseClick(w->getposButton, Qt::LeftButton);
  ASSERT_TRUE(c->MarkerConstantLine->active());
  ASSERT_TRUE(w->xposLabel->isVisible());
  EXPECT_EQ(w->xposLabel->text(), QStringLiteral("(x,i)"));
  TConstantLine* m = c->MarkerConstantLine;
  auto shown = [m] {
    return QStringLiteral("(") + state::numtext::GENERAL(m->position(), 5) + QStringLiteral(")");
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.afterFirstMove);
    setXRange(k.lo, k.hi);
    m->setPosition(k.start);
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, pixelOf(m, k.start));
    QTest::mouseMove(c, pixelOf(m, k.first));
    EXPECT_EQ(w->xposLabel->text(), QString::fromLatin1(k.afterFirstMove));
    EXPECT_EQ(w->xposLabel->text(), shown());
    QTest::mouseMove(c, pixelOf(m, k.hi - 0.002));
    EXPECT_EQ(w->xposLabel->text(), shown());
    EXPECT_NE(w->xposLabel->text(), QString::fromLatin1(k.afterFirstMove));
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, pixelOf(m, k.hi - 0.002));
    EXPECT_EQ(w->xposLabel->text(), shown()) << "after the release";
  }
}

TEST_F(Picking, ReadOutFollowsTheMarkerWhicheverLineIsDragged) {
  TConstantLine* l1 = c->ChartConstantLine1;
  l1->setActive(true);
  c->MarkerConstantLine->setPosition(-12.5);
  c->replot();
  // Marker off: the label is left alone.
  drag(l1, {30, 40});
  EXPECT_EQ(w->xposLabel->text(), QStringLiteral("(x,i)"));
  // Marker on: dragging line 1 writes the marker's position.
  w->getposButtonClick();
  drag(l1, {-50});
  EXPECT_EQ(w->xposLabel->text(), QStringLiteral("(-12.5)"));
}

TEST_F(Picking, GetPositionSwitchesMarkerAndLabelTogether) {
  w->getposButtonClick();
  EXPECT_TRUE(c->MarkerConstantLine->active());
  EXPECT_TRUE(w->xposLabel->isVisible());
  drag(c->MarkerConstantLine, {20, 25});
  const QString text = w->xposLabel->text();
  // Where the marker ended, at the last move.
  EXPECT_EQ(text, QStringLiteral("(") +
                      state::numtext::GENERAL(c->positionAxis()->pixelToCoord(pixelAtX(25).x()), 5) +
                      QStringLiteral(")"));
  w->getposButtonClick();
  EXPECT_FALSE(c->MarkerConstantLine->active());
  EXPECT_FALSE(w->xposLabel->isVisible());
  // Switched on again, the label still has its last text.
  w->getposButtonClick();
  EXPECT_TRUE(w->xposLabel->isVisible());
  EXPECT_EQ(w->xposLabel->text(), text);
}

TEST_F(Picking, SelectXTwiceNarrowsToTheMiddleHalf) {
  M.DATANUM = 5;
  const double xs[] = {-80, -40, 40, 80, 0};  // the newest sample lies inside
  for (int i = 0; i < 5; ++i) M.DATA_LIST[i + 1] = {xs[i], 10, 0, 0, double(i + 1)};
  c->ChartConstantLine3->setActive(true);

  QTest::mouseClick(w->SelectXButton, Qt::LeftButton);
  EXPECT_EQ(w->SelectXButton->caption(), QStringLiteral("Select Interval"));
  EXPECT_EQ(w->SelectXButton->Color(), app::controls::clRed);
  EXPECT_TRUE(c->ChartConstantLine1->active());
  EXPECT_TRUE(c->ChartConstantLine2->active());
  EXPECT_FALSE(c->ChartConstantLine3->active());
  EXPECT_FALSE(c->MarkerConstantLine->active());
  EXPECT_EQ(c->ChartConstantLine1->position(), -50);
  EXPECT_EQ(c->ChartConstantLine2->position(), 50);

  QTest::mouseClick(w->SelectXButton, Qt::LeftButton);
  EXPECT_EQ(w->SelectXButton->caption(), QStringLiteral("Select X"));
  EXPECT_EQ(w->SelectXButton->Color(), app::controls::clSilver);
  for (TConstantLine* l :
       {c->ChartConstantLine1, c->ChartConstantLine2, c->ChartConstantLine3, c->MarkerConstantLine})
    EXPECT_FALSE(l->active());
  EXPECT_EQ(c->xMin(), -50);
  EXPECT_EQ(c->xMax(), 50);
  EXPECT_EQ(w->XminEdit->number(), -50);
  EXPECT_EQ(w->XmaxEdit->number(), 50);
  EXPECT_EQ(c->iMin(), 0);
  EXPECT_EQ(c->iMax(), 50);
  EXPECT_EQ(c->IChartLineSeries->count(), 3);  // -40, 40 and the newest at 0
  // Later samples are admitted against the new range.
  state::DATA_T outside;
  outside.X = 60;
  EXPECT_FALSE(c->ADD_DRAW(outside));
}

// The zoom's two steps follow its own state, not the button's text: a
// caption changed in between neither restarts the pick nor stops it.
TEST_F(Picking, IntervalZoomFollowsItsStateNotTheCaption) {
  setXRange(-100, 100);
  const struct {
    const char* before;  // caption put on the button before each click
    double lo, hi;       // the range after the second click
  } rounds[] = {{"Select X", -50, 50}, {"Select Interval", -25, 25}, {"", -12.5, 12.5}};
  for (const auto& r : rounds) {
    SCOPED_TRACE(r.before);
    w->SelectXButton->setCaption(QString::fromUtf8(r.before));
    w->SelectXButtonClick();
    EXPECT_TRUE(c->ChartConstantLine1->active());
    EXPECT_TRUE(c->ChartConstantLine2->active());
    EXPECT_EQ(w->SelectXButton->caption(), QStringLiteral("Select Interval"));
    EXPECT_EQ(w->SelectXButton->Color(), app::controls::clRed);
    w->SelectXButton->setCaption(QString::fromUtf8(r.before));
    w->SelectXButtonClick();
    EXPECT_FALSE(c->ChartConstantLine1->active());
    EXPECT_EQ(w->SelectXButton->caption(), QStringLiteral("Select X"));
    EXPECT_EQ(w->SelectXButton->Color(), app::controls::clSilver);
    EXPECT_EQ(c->xMin(), r.lo);
    EXPECT_EQ(c->xMax(), r.hi);
  }
}

TEST_F(Picking, DraggedLinesGiveTheIntervalInEitherOrder) {
  const struct {
    const char* name;
    double line1, line2;  // where the lines are dragged
    double lo, hi;        // interval the zoom must take
    double xminEdit;
  } cases[] = {
      {"in order", -30, 60, -30, 60, -30},
      {"reversed", 60, -30, -30, 60, -30},
      {"past the plot edge", 10, -300, -300, 10, -200},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    setXRange(-100, 100);
    w->SelectXButtonClick();
    c->replot();
    drag(c->ChartConstantLine2, {k.line2});
    drag(c->ChartConstantLine1, {k.line1});
    const double tol = halfPixel(c->ChartConstantLine1);
    w->SelectXButtonClick();
    EXPECT_NEAR(c->xMin(), k.lo, tol);
    EXPECT_NEAR(c->xMax(), k.hi, tol);
    EXPECT_LT(c->xMin(), c->xMax());
    EXPECT_NEAR(w->XminEdit->number(), k.xminEdit, tol);
    EXPECT_NEAR(w->XmaxEdit->number(), k.hi, tol);
  }
}

TEST_F(Picking, SelectXHidesTheMarkerButNotTheLabel) {
  w->getposButtonClick();
  c->replot();
  drag(c->MarkerConstantLine, {-20, 30});
  const QString text = w->xposLabel->text();
  ASSERT_NE(text, QStringLiteral("(x,i)"));
  w->SelectXButtonClick();
  EXPECT_FALSE(c->MarkerConstantLine->active());
  EXPECT_TRUE(w->xposLabel->isVisible());
  EXPECT_EQ(w->xposLabel->text(), text);
}

}  // namespace
