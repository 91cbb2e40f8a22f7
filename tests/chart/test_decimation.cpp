// The chart draws every series through only the points that can change a
// pixel; the picture must be the one drawing every point gives. Each series
// kind is filled as the window fills it, on the example profiles, on a
// 20000-sample profile and on a stage swept back and forth, and the chart is
// rendered twice at the same size and scale into QImages (toPixmap, as Save
// image and the PNG export render it): decimated, as shown, and as it was
// drawn before, through every point, curves as one polyline. Only the
// series under test is visible, so everything else in both pictures is the
// same. The comparison: a pixel is painted when it is not the white
// background; every painted pixel of either picture must have a painted
// pixel of the other within `tolerance` pixels along each axis (1 for lines,
// whose antialiased edges move with the exact course of the line; 0 for the
// samples' and residuals' dots, which must paint exactly the same pixels).
// Rendered at the screen's scale, at a pixel ratio of 2 and at the 300-dpi
// export's scale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "chart/decimate.h"
#include "chart/ichart.h"
#include "files/measfile.h"

using chart::TIChart;

namespace {

constexpr double PI = 3.14159265358979323846;

// A single slit over the whole stage: 20000 samples 0.01 mm apart with
// noise of about 0.4 mV (a fixed pseudo-random sequence).
std::vector<state::DATA_T> bigProfile() {
  std::vector<state::DATA_T> v(20000);
  uint32_t seed = 12345;
  for (size_t k = 0; k < v.size(); ++k) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 1.4;
    const double x = -100.0 + 0.01 * static_cast<double>(k);
    const double u = 0.8 * (x - 3.0) + 1e-9;
    v[k].X = x;
    v[k].I = 40.0 * std::sin(u) * std::sin(u) / (u * u) + 1.5 + noise;
    v[k].MTIME = 0.05 * static_cast<double>(k);
  }
  return v;
}

// A stage that swept back and forth five times over -20..20 mm.
std::vector<state::DATA_T> sweptProfile() {
  std::vector<state::DATA_T> v;
  for (int sweep = 0; sweep < 5; ++sweep)
    for (int k = 0; k <= 2000; ++k) {
      state::DATA_T d;
      const double s = -20.0 + 0.02 * k;
      d.X = sweep % 2 == 0 ? s : -s;
      const double u = 0.6 * (d.X - 1.0) + 1e-9;
      d.I = 30.0 * std::sin(u) * std::sin(u) / (u * u) + 2.0 + 0.8 * std::sin(37.0 * k + sweep);
      v.push_back(d);
    }
  return v;
}

struct TProfileCase {
  std::string name;
  std::vector<state::DATA_T> samples;
};

std::vector<TProfileCase> profiles() {
  std::vector<TProfileCase> out;
  const QDir dir(QStringLiteral(VELMA_EXAMPLES_DIR));
  for (const QString& f : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
    TProfileCase p{f.toStdString(), {}};
    files::measfile::READFILE(dir.filePath(f), p.samples);
    if (!p.samples.empty()) out.push_back(std::move(p));
  }
  out.push_back({"20000 samples", bigProfile()});
  out.push_back({"stage swept back and forth", sweptProfile()});
  return out;
}

// The model the curves are drawn from: a double slit about the profile's
// highest sample (with k2 = 0 its single-slit envelope).
struct TModel {
  double I0, k1, x0, A, k2;
  double operator()(double x) const {
    const double u = k1 * (x - x0) + 1e-12, w = k2 * (x - x0);
    return I0 * std::sin(u) * std::sin(u) / (u * u) * std::cos(w) * std::cos(w) + A;
  }
};

// Pixels: what antialiasing may move between the same line drawn through
// fewer points. The dots are copied to whole pixels: the same pixels exactly.
constexpr int LINETOLERANCE = 1, DOTTOLERANCE = 0;

// Painted: any pixel other than the white background.
bool painted(QRgb p) { return (p & 0xFFFFFFu) != 0xFFFFFFu; }

// The painted pixels of a picture, row by row.
std::vector<std::vector<bool>> paintedOf(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  std::vector<std::vector<bool>> out(static_cast<size_t>(rgb.height()), std::vector<bool>(rgb.width()));
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x)
      out[static_cast<size_t>(y)][static_cast<size_t>(x)] = painted(line[x]);
  }
  return out;
}

// How far (pixels, the larger of the two distances along the axes; at most
// `cap`) a painted pixel of one picture lies at worst from the nearest
// painted pixel of the other, both ways; `where` gets that pixel.
int pictureDistance(const QImage& a, const QImage& b, QPoint* where, int cap = 8) {
  const std::vector<std::vector<bool>> A = paintedOf(a), B = paintedOf(b);
  const int h = static_cast<int>(A.size()), w = h > 0 ? static_cast<int>(A[0].size()) : 0;
  int worst = 0;
  auto oneWay = [&](const std::vector<std::vector<bool>>& from, const std::vector<std::vector<bool>>& to) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!from[static_cast<size_t>(y)][static_cast<size_t>(x)]) continue;
        int d = 0;
        for (; d < cap; ++d) {
          bool found = false;
          for (int yy = std::max(0, y - d); yy <= std::min(h - 1, y + d) && !found; ++yy)
            for (int xx = std::max(0, x - d); xx <= std::min(w - 1, x + d) && !found; ++xx)
              found = to[static_cast<size_t>(yy)][static_cast<size_t>(xx)];
          if (found) break;
        }
        if (d > worst) {
          worst = d;
          *where = QPoint(x, y);
        }
      }
  };
  oneWay(A, B);
  oneWay(B, A);
  return worst;
}

class Decimation : public ::testing::Test {
 protected:
  void SetUp() override {
    c.resize(700, 500);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
  }

  // Ranges fitted to the samples, as a loaded profile gets them.
  void fitRanges(const std::vector<state::DATA_T>& v) {
    double lo = v.front().X, hi = lo, top = 0;
    for (const state::DATA_T& d : v) {
      lo = std::min(lo, d.X);
      hi = std::max(hi, d.X);
      top = std::max(top, d.I);
    }
    c.setXMin(lo);
    c.setXMax(hi);
    c.setIMin(0);
    c.setIMax(1.05 * top);
  }

  static TModel modelOf(const std::vector<state::DATA_T>& v, double k2) {
    const state::DATA_T* peak = &v.front();
    double lo = v.front().X, hi = lo;
    for (const state::DATA_T& d : v) {
      if (d.I > peak->I) peak = &d;
      lo = std::min(lo, d.X);
      hi = std::max(hi, d.X);
    }
    return {peak->I, 12.0 * PI / (hi - lo), peak->X, 1.0, k2};
  }

  // Only this plottable shown.
  void showOnly(QCPAbstractPlottable* p) {
    for (int i = 0; i < c.plottableCount(); ++i) c.plottable(i)->setVisible(c.plottable(i) == p);
  }

  // The chart rendered at `scale`, decimated or (off) as it was drawn
  // before: every point, curves as whole polylines.
  QImage render(bool decimated, double scale) {
    c.setDecimation(decimated);
    QImage image = c.toPixmap(c.width(), c.height(), scale).toImage();
    c.setDecimation(true);
    return image;
  }

  void expectSamePicture(const std::string& what, int tolerance) {
    // The screen, a screen of pixel ratio 2, the 300-dpi export.
    for (double scale : {1.0, 2.0, 300.0 / 96.0}) {
      const QImage fast = render(true, scale), full = render(false, scale);
      QPoint at;
      const int d = pictureDistance(fast, full, &at);
      EXPECT_LE(d, tolerance) << what << " at scale " << scale << ": " << d << " pixels apart at (" << at.x()
                              << ", " << at.y() << ")";
    }
  }

  TIChart c;
};

// One series kind filled from a profile the way the window fills it.
struct TSeriesCase {
  const char* name;
  int tolerance;  // pixels
  std::function<QCPAbstractPlottable*(TIChart&, const std::vector<state::DATA_T>&, const TModel&)> fill;
};

QCPAbstractPlottable* fillCurve(chart::TLineSeries* s, const TIChart& c, const std::vector<double>& xs,
                                const std::function<double(double)>& f) {
  s->clear();
  std::vector<double> px, py;
  for (double x : xs)
    if (c.inRanges(x, f(x))) {
      px.push_back(x);
      py.push_back(f(x));
    }
  s->add(px, py);
  s->setActive(true);
  return s->curve();
}

std::vector<double> measuredX(const std::vector<state::DATA_T>& v) {
  std::vector<double> xs;
  xs.reserve(v.size());
  for (const state::DATA_T& d : v) xs.push_back(d.X);
  return xs;
}

const TSeriesCase SERIES[] = {
    {"samples", DOTTOLERANCE,
     [](TIChart& c, const std::vector<state::DATA_T>& v, const TModel&) -> QCPAbstractPlottable* {
       c.IChartLineSeries->clear();
       for (const state::DATA_T& d : v) c.ADD_DRAW(d);
       return c.IChartLineSeries->graph();
     }},
    {"Fit 1 curve at the measured positions in their order", LINETOLERANCE,
     [](TIChart& c, const std::vector<state::DATA_T>& v, const TModel& m) {
       TModel single = m;
       single.k2 = 0;
       return fillCurve(c.FitIChartLineSeries, c, measuredX(v), single);
     }},
    {"Fit 2 curve", LINETOLERANCE,
     [](TIChart& c, const std::vector<state::DATA_T>& v, const TModel& m) {
       return fillCurve(c.FitIChartLineSeries, c, measuredX(v), m);
     }},
    {"double slit's envelope", LINETOLERANCE,
     [](TIChart& c, const std::vector<state::DATA_T>& v, const TModel& m) {
       TModel envelope = m;
       envelope.k2 = 0;
       return fillCurve(c.FitIChartLineSeries1, c, measuredX(v), envelope);
     }},
    {"Fresnel match (450 table rows)", LINETOLERANCE,
     [](TIChart& c, const std::vector<state::DATA_T>&, const TModel& m) {
       // Rows unevenly spaced, denser than the pixels near the low end.
       std::vector<double> xs;
       xs.reserve(450);
       for (int i = 0; i < 450; ++i) xs.push_back(c.xMin() + (c.xMax() - c.xMin()) * std::pow(i / 449.0, 2));
       return fillCurve(c.FresnelChartLineSeries, c, xs, [&m](double x) {
         return m.A + m.I0 * 0.5 * (1 + std::tanh((x - m.x0) / 2)) * (1 + 0.2 * std::sin(3 * (x - m.x0)));
       });
     }},
    {"edge fit at the sorted measured positions", LINETOLERANCE,
     [](TIChart& c, const std::vector<state::DATA_T>& v, const TModel& m) {
       std::vector<double> xs = measuredX(v);
       std::sort(xs.begin(), xs.end());
       return fillCurve(c.EdgeFitChartLineSeries, c, xs,
                        [&m](double x) { return m.A + m.I0 * 0.5 * (1 + std::tanh((x - m.x0) / 2)); });
     }},
    {"line through the noisy samples in their order", LINETOLERANCE,
     [](TIChart& c, const std::vector<state::DATA_T>& v, const TModel&) {
       chart::TLineSeries* s = c.FitIChartLineSeries;
       s->clear();
       for (const state::DATA_T& d : v)
         if (c.inRanges(d.X, d.I)) s->add(d.X, d.I);
       s->setActive(true);
       return s->curve();
     }},
    {"residual strip", DOTTOLERANCE,
     [](TIChart& c, const std::vector<state::DATA_T>& v, const TModel& m) -> QCPAbstractPlottable* {
       std::vector<double> X, R;
       double ss = 0;
       for (const state::DATA_T& d : v) {
         X.push_back(d.X);
         R.push_back(d.I - m(d.X));
         ss += R.back() * R.back();
       }
       c.showResiduals(X, R, std::sqrt(ss / static_cast<double>(R.size())));
       return c.residualGraph();
     }},
};

TEST_F(Decimation, EverySeriesKindLooksAsThroughEverySample) {
  for (const TProfileCase& p : profiles()) {
    fitRanges(p.samples);
    const TModel m = modelOf(p.samples, 8.0 * 12.0 * PI / (c.xMax() - c.xMin()));
    for (const TSeriesCase& s : SERIES) {
      SCOPED_TRACE(p.name + ": " + s.name);
      c.hideResiduals();
      QCPAbstractPlottable* shown = s.fill(c, p.samples, m);
      showOnly(shown);
      expectSamePicture(p.name + ": " + s.name, s.tolerance);
      for (chart::TLineSeries* l : {c.FitIChartLineSeries, c.FitIChartLineSeries1, c.FresnelChartLineSeries,
                                    c.EdgeFitChartLineSeries})
        l->clear();
    }
  }
}

// A live run: samples offered one by one, the chart replotted as they come;
// at every stage the picture is the one of all samples so far.
TEST_F(Decimation, GrowingLiveRunLooksAsThroughEverySample) {
  const std::vector<state::DATA_T> v = bigProfile();
  c.setXMin(-100);
  c.setXMax(100);
  c.setIMin(0);
  c.setIMax(45);
  showOnly(c.IChartLineSeries->graph());
  size_t next = 0;
  for (size_t stage : {size_t{1}, size_t{7}, size_t{500}, size_t{9999}, v.size()}) {
    for (; next < stage; ++next) {
      c.ADD_DRAW(v[next]);
      if (next % 250 == 0) c.replot();
    }
    expectSamePicture("after " + std::to_string(stage) + " samples", DOTTOLERANCE);
  }
}

// What is drawn follows the resolution painted: a few points per device
// column on a screen, twice the columns at a pixel ratio of 2, every point of
// a line in a PNG export of 300 or 600 dpi and in a vector picture. The
// samples' dots go to whole pixels of the plot at any scale: their distinct
// places only, except in a vector picture.
TEST_F(Decimation, DrawnPointsFollowThePaintedResolution) {
  const std::vector<state::DATA_T> v = bigProfile();
  fitRanges(v);
  for (const state::DATA_T& d : v) c.ADD_DRAW(d);
  // A line through the noisy samples: every sample matters to its look.
  fillCurve(c.FitIChartLineSeries, c, measuredX(v),
            [&v](double x) { return v[static_cast<size_t>(std::lround((x + 100) * 100))].I; });
  auto* curve = dynamic_cast<chart::TDecimatedCurve*>(c.FitIChartLineSeries->curve());
  auto* graph = dynamic_cast<chart::TDecimatedGraph*>(c.IChartLineSeries->graph());
  ASSERT_NE(curve, nullptr);
  ASSERT_NE(graph, nullptr);
  const int n = static_cast<int>(v.size());
  ASSERT_EQ(c.FitIChartLineSeries->count(), n);
  const int columns = c.axisRect()->width() + 2;

  const struct {
    const char* what;
    double scale;
    bool vector;
    bool everyLinePoint;
  } cases[] = {{"screen", 1.0, false, false},
               {"pixel ratio 2", 2.0, false, false},
               {"300 dpi", 300.0 / 96.0, false, true},
               {"600 dpi", 6.25, false, true},
               {"vector picture", 1.0, true, true}};
  int before = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.vector) {
      QImage sink(c.size(), QImage::Format_RGB32);
      QCPPainter painter(&sink);
      painter.setMode(QCPPainter::pmVectorized);
      c.toPainter(&painter, c.width(), c.height());
    } else {
      c.toPixmap(c.width(), c.height(), k.scale);
    }
    if (k.everyLinePoint) {
      EXPECT_EQ(curve->drawnCount(), n);
    } else {
      EXPECT_LE(curve->drawnCount(), 8 * static_cast<int>(std::ceil(columns * k.scale)));
      EXPECT_GT(curve->drawnCount(), before) << "more columns, more points";
      before = curve->drawnCount();
    }
    if (k.vector)
      EXPECT_EQ(graph->drawnCount(), n);
    else
      EXPECT_LT(graph->drawnCount(), n / 2);
  }
  // On screen after a resize: the columns of the new width.
  c.resize(350, 500);
  c.replot();
  EXPECT_LE(curve->drawnCount(), 8 * (c.axisRect()->width() + 2));
}

// The reduction itself on lines in any order: each column's run keeps its
// ends and its extremes with their neighbours, in order; gaps stay.
TEST(KeepLine, KeepsEndsAndExtremesOfEachColumnRun) {
  const double nan = std::nan("");
  const struct {
    const char* what;
    std::vector<QPointF> points;
    std::vector<int> kept;
  } cases[] = {
      {"one column: ends, and the extremes with their neighbours",
       {{0.1, 5},
        {0.15, 5.5},
        {0.2, 6},
        {0.25, 9},
        {0.3, 7},
        {0.35, 6},
        {0.4, 4},
        {0.45, 3},
        {0.5, 1},
        {0.55, 2},
        {0.6, 3},
        {0.65, 4}},
       {0, 2, 3, 4, 7, 8, 9, 11}},
      {"lowest before highest",
       {{0.1, 5}, {0.2, 4}, {0.3, 1}, {0.4, 3}, {0.5, 5}, {0.6, 6}, {0.7, 9}, {0.8, 8}, {0.85, 6}, {0.9, 5}},
       {0, 1, 2, 3, 5, 6, 7, 9}},
      {"runs in two columns", {{0.1, 5}, {0.9, 6}, {1.1, 2}, {1.2, 3}, {1.5, 2.5}}, {0, 1, 2, 3, 4}},
      {"back into a column",
       {{0.1, 5}, {0.5, 1}, {0.8, 3}, {1.2, 4}, {0.3, 7}, {0.35, 6}, {0.4, 5}, {0.45, 5}, {0.5, 2}, {0.6, 2}},
       {0, 1, 2, 3, 4, 5, 7, 8, 9}},
      {"a gap", {{0.1, 5}, {0.2, 7}, {0.3, nan}, {0.4, 2}, {0.5, 3}}, {0, 1, 2, 3, 4}},
      {"many equal in one column", {{0.1, 5}, {0.2, 5}, {0.3, 5}, {0.4, 5}, {0.5, 5}, {0.6, 5}}, {0, 1, 5}},
  };
  for (const auto& k : cases) EXPECT_EQ(chart::KEEPLINE(k.points), k.kept) << k.what;
}

// Dots: the first at each whole-pixel corner, none wholly outside the plot.
TEST(KeepDots, KeepsTheFirstDotOfEachCornerInsideThePlot) {
  const QRect plot(10, 10, 100, 50);
  const QSize dot(4, 4);
  // Column by column, as the samples come in increasing X.
  const std::vector<QPoint> corners = {{4, 20},  {5, 20}, {20, 20}, {20, 20},  {20, 21}, {21, 20},
                                       {21, 20}, {50, 4}, {50, 5},  {110, 30}, {111, 30}};
  EXPECT_EQ(chart::KEEPDOTS(corners, plot, dot), (std::vector<int>{1, 2, 4, 5, 8, 9}));
}

}  // namespace
