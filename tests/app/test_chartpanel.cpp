// The chart panel without a window: the range rules each handler applies and
// the fit curves' redraw that goes with them, a loaded record's ranges, and
// the interval zoom.
#include <gtest/gtest.h>

#include <QLabel>
#include <initializer_list>
#include <vector>

#include "app/chartpanel.h"
#include "app/controls.h"
#include "chart/ichart.h"
#include "state/measurement.h"

using app::chartpanel::TChartPanel;
using app::controls::TFloatSpinEdit;

namespace {

// The panel on controls made as the window makes them (limits, steps, start
// values and shown decimals of the four range edits), counting the curves'
// redraws and the loaded records.
struct Panel {
  chart::TIChart chart;
  TFloatSpinEdit imax{0, 1000, 0.01, 50, 2, nullptr}, imin{0, 10000, 0.01, 0, 2, nullptr};
  TFloatSpinEdit xmax{-200, 200, 0.1, 100, 2, nullptr}, xmin{-200, 200, 0.1, -100, 2, nullptr};
  QLabel xpos;
  app::controls::TCDButton selectX{QStringLiteral("Select X"), nullptr};
  state::TMeasurement M;
  int curvesDrawn = 0, loads = 0;
  TChartPanel p{{&chart, &imax, &imin, &xmax, &xmin, &xpos, &selectX},
                M,
                [this] { ++curvesDrawn; },
                [this] { ++loads; }};

  void samples(std::initializer_list<state::DATA_T> list) {
    M.DATANUM = 0;
    for (const state::DATA_T& d : list) M.DATA_LIST[++M.DATANUM] = d;
  }
};

TEST(ChartPanel, EachRangeHandlerAppliesItsRuleAndRedrawsOnce) {
  enum Action {
    SetXMax,
    SetIMax,
    SetIMin,
    EnterImax,
    EnterImin,
    EnterXmax,
    EnterXmin,
    OtherKey,
    MouseUpImin
  };
  struct {
    const char* name;
    Action action;
    double imin, imax, xmin, xmax;  // entered in the edits
    double expImin, expImax;        // edits and axis afterwards
    int samplesShown, curvesDrawn;
  } cases[] = {
      {"X as entered", SetXMax, 0, 50, -30, 30, 0, 50, 1, 1},
      {"X minimum above maximum kept, admits nothing", EnterXmin, 0, 50, 40, -40, 0, 50, 0, 1},
      {"X maximum by Enter", EnterXmax, 0, 50, -100, 0, 0, 50, 2, 1},
      {"I maximum at the minimum raised by 0.001", SetIMax, 20, 20, -100, 100, 20, 20.001, 0, 1},
      {"I maximum below the minimum raised", EnterImax, 30, 10, -100, 100, 30, 30.001, 0, 1},
      {"I minimum above the maximum lowered", SetIMin, 30, 10, -100, 100, 9.999, 10, 1, 1},
      {"I minimum at the maximum lowered", EnterImin, 10, 10, -100, 100, 9.999, 10, 1, 1},
      {"ordinary I range left alone", MouseUpImin, 5, 40, -100, 100, 5, 40, 3, 1},
      {"a key other than Enter applies nothing", OtherKey, 30, 10, 40, -40, 30, 10, 0, 0},
  };
  for (const auto& c : cases) {
    Panel t;
    t.samples({{-50, 10, 0, 0, 1}, {0, 12, 0, 0, 2}, {50, 35, 0, 0, 3}});
    t.imin.setNumber(c.imin);
    t.imax.setNumber(c.imax);
    t.xmin.setNumber(c.xmin);
    t.xmax.setNumber(c.xmax);
    switch (c.action) {
      case SetXMax: t.p.SETXMAX(); break;
      case SetIMax: t.p.SETIMAX(); break;
      case SetIMin: t.p.SETIMIN(); break;
      case EnterImax: t.p.ImaxEditKeyPress(QChar(13)); break;
      case EnterImin: t.p.IminEditKeyPress(QChar(13)); break;
      case EnterXmax: t.p.XmaxEditKeyPress(QChar(13)); break;
      case EnterXmin: t.p.XminEditKeyPress(QChar(13)); break;
      case OtherKey:
        for (auto key : {&TChartPanel::ImaxEditKeyPress, &TChartPanel::IminEditKeyPress,
                         &TChartPanel::XmaxEditKeyPress, &TChartPanel::XminEditKeyPress})
          (t.p.*key)(QChar('5'));
        break;
      case MouseUpImin: t.p.IminEditMouseUp(); break;
    }
    EXPECT_NEAR(t.imin.number(), c.expImin, 1e-12) << c.name;
    EXPECT_NEAR(t.imax.number(), c.expImax, 1e-12) << c.name;
    if (c.curvesDrawn > 0) {
      EXPECT_NEAR(t.chart.iMin(), c.expImin, 1e-12) << c.name;
      EXPECT_NEAR(t.chart.iMax(), c.expImax, 1e-12) << c.name;
      // The X axis takes its edits exactly, whichever handler ran.
      EXPECT_EQ(c.action == SetXMax || c.action == EnterXmax || c.action == EnterXmin ? c.xmin : -100,
                t.chart.xMin())
          << c.name;
    }
    EXPECT_EQ(t.chart.IChartLineSeries->count(), c.samplesShown) << c.name;
    EXPECT_EQ(t.curvesDrawn, c.curvesDrawn) << c.name;
  }
}

TEST(ChartPanel, LoadedRecordLiesInsideItsRangesAndEditsEvenAfterRounding) {
  struct {
    const char* name;
    std::vector<state::DATA_T> record;
    double xmin, xmax, imax;  // edits afterwards (the axis equals them)
  } cases[] = {
      {"rising record, 2.5 % margins", {{-100, 5}, {0, 40}, {100, 20}}, -105, 105, 40},
      {"falling record", {{80, 3}, {20, 9}}, 18.5, 81.5, 9},
      {"one sample: a millimetre either side", {{7, 11}}, 6, 8, 11},
      // The margins are far below the edits' six decimals: the rounded ends
      // are moved out by 1e-6 where they would cut the outer samples off.
      {"low end rounded up past the smallest X", {{1.0000006, 2}, {1.0000007, 4}}, 1.0, 1.000001, 4},
      {"high end rounded down past the largest X", {{2.0000003, 2}, {2.0000004, 4}}, 2.0, 2.000001, 4},
  };
  for (const auto& c : cases) {
    Panel t;
    t.p.LOADDRAW(c.record);
    EXPECT_NEAR(t.xmin.number(), c.xmin, 1e-9) << c.name;
    EXPECT_NEAR(t.xmax.number(), c.xmax, 1e-9) << c.name;
    EXPECT_EQ(t.chart.xMin(), t.xmin.number()) << c.name;
    EXPECT_EQ(t.chart.xMax(), t.xmax.number()) << c.name;
    EXPECT_EQ(t.imax.number(), c.imax) << c.name;
    EXPECT_EQ(t.imin.number(), 0) << c.name;
    EXPECT_DOUBLE_EQ(t.chart.iMax(), 1.05 * c.imax) << c.name;
    for (const state::DATA_T& d : c.record)
      EXPECT_TRUE(t.xmin.number() <= d.X && d.X <= t.xmax.number()) << c.name << ": X = " << d.X;
    EXPECT_EQ(t.M.DATANUM, static_cast<int32_t>(c.record.size())) << c.name;
    EXPECT_EQ(t.chart.IChartLineSeries->count(), t.M.DATANUM) << c.name;
    EXPECT_EQ(t.loads, 1) << c.name;
    EXPECT_EQ(t.curvesDrawn, 0) << c.name;
  }
}

TEST(ChartPanel, EmptyRecordKeepsTheRangesButIsStillAnnounced) {
  Panel t;
  t.samples({{0, 10}});
  t.p.LOADDRAW({});
  EXPECT_EQ(t.M.DATANUM, 0);
  EXPECT_EQ(t.chart.IChartLineSeries->count(), 0);
  EXPECT_EQ(t.xmin.number(), -100);
  EXPECT_EQ(t.xmax.number(), 100);
  EXPECT_EQ(t.chart.xMin(), -100);
  EXPECT_EQ(t.chart.iMax(), 50);
  EXPECT_EQ(t.loads, 1);
}

TEST(ChartPanel, IntervalZoomAppliesThePickedIntervalInEitherOrder) {
  struct {
    const char* name;
    double line1, line2;      // where the pick lines were dragged, mm
    double axisMin, axisMax;  // the X axis afterwards
    double editMin, editMax;  // its edits (held to -200..200)
    int samplesShown;
  } cases[] = {
      {"left to right", -20, 30, -20, 30, -20, 30, 2},
      {"right to left", 30, -20, -20, 30, -20, 30, 2},
      {"beyond the edits' limits", 10, -250, -250, 10, -200, 10, 3},
  };
  for (const auto& c : cases) {
    Panel t;
    t.samples({{-210, 5}, {-10, 5}, {0, 5}, {40, 5}});
    t.p.SelectXButtonClick();
    EXPECT_TRUE(t.p.pickingInterval()) << c.name;
    EXPECT_EQ(t.selectX.caption(), QStringLiteral("Select Interval")) << c.name;
    EXPECT_EQ(t.selectX.Color(), app::controls::clRed) << c.name;
    // The lines come up a quarter of the shown range from either end.
    EXPECT_EQ(t.chart.ChartConstantLine1->position(), -50) << c.name;
    EXPECT_EQ(t.chart.ChartConstantLine2->position(), 50) << c.name;
    EXPECT_TRUE(t.chart.ChartConstantLine1->active() && t.chart.ChartConstantLine2->active()) << c.name;
    t.chart.ChartConstantLine1->setPosition(c.line1);
    t.chart.ChartConstantLine2->setPosition(c.line2);
    t.p.SelectXButtonClick();
    EXPECT_FALSE(t.p.pickingInterval()) << c.name;
    EXPECT_EQ(t.selectX.caption(), QStringLiteral("Select X")) << c.name;
    EXPECT_EQ(t.selectX.Color(), app::controls::clSilver) << c.name;
    EXPECT_FALSE(t.chart.ChartConstantLine1->active() || t.chart.ChartConstantLine2->active()) << c.name;
    EXPECT_EQ(t.chart.xMin(), c.axisMin) << c.name;
    EXPECT_EQ(t.chart.xMax(), c.axisMax) << c.name;
    EXPECT_EQ(t.xmin.number(), c.editMin) << c.name;
    EXPECT_EQ(t.xmax.number(), c.editMax) << c.name;
    EXPECT_EQ(t.chart.IChartLineSeries->count(), c.samplesShown) << c.name;
    // The zoom shows the samples only: the fit curves are not drawn anew.
    EXPECT_EQ(t.curvesDrawn, 0) << c.name;
  }
}

}  // namespace
