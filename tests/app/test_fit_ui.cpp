// The Fit 1, Fit 2 and Fresnel workflows driven through the main window as a
// user drives them: clicks on the real buttons and drags of the marker lines
// on the chart in pixels. Results are compared with the parameters the
// example profiles were generated with; the curves and the formula text are
// checked on the chart and in the exported picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "example_params.h"
#include "files/measfile.h"
#include "fit/fitunit.h"
#include "fit/fresneltable.h"
#include "fit_noise.h"
#include "nlfit/unlfit.h"
#include "scripted_dialogs.h"

using fit::fitunit::TFitState;
using testsupport::TScriptedDialogs;
using testsupport::TWindowFixture;

namespace {

constexpr double PI = 3.14159265358979323846;
// Rows of the Fresnel table: the shadow edge (v = 0) and the first two maxima.
constexpr int32_t EDGE = fit::fresneltable::EDGEROW;
constexpr int32_t MAX1 = EDGE + 61;   // v = 1.22
constexpr int32_t MAX2 = EDGE + 117;  // v = 2.34
const double NaN = std::numeric_limits<double>::quiet_NaN();

QString examplePath(const char* file) {
  return QStringLiteral(VELMA_EXAMPLES_DIR "/") + QString::fromLatin1(file);
}

nlfit::TVECTOR truthOf(const examples::TProfile& p) {
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  b[1] = p.I0;
  b[2] = p.k1;
  b[3] = p.x0;
  b[4] = p.A;
  b[5] = p.k2;
  return b;
}

// Samples of a noise-free single slit from `from` to `to` mm, step mm apart.
std::vector<state::DATA_T> slitSamples(double from, double to, double step, double I0, double k1, double x0,
                                       double A) {
  std::vector<state::DATA_T> v;
  const int n = static_cast<int>(std::lround((to - from) / step)) + 1;
  for (int k = 0; k < n; ++k) {
    state::DATA_T d;
    d.X = from + step * k;
    const double u = k1 * (d.X - x0);
    d.I = (u == 0 ? I0 : I0 * std::sin(u) * std::sin(u) / (u * u)) + A;
    d.MTIME = k + 1;
    v.push_back(d);
  }
  return v;
}

// Rows of an image that hold the formula text (the chart title's blue):
// the number of separate bands, and the leftmost column and topmost row.
struct TextBands {
  int count = 0;
  int left = -1, top = -1;
};

TextBands textBands(const QImage& image) {
  TextBands r;
  int gap = 3;
  const int rows = std::min(image.height(), 220);
  for (int y = 0; y < rows; ++y) {
    bool blue = false;
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.blue() >= 150 && c.red() <= 110 && c.green() <= 110) {
        blue = true;
        if (r.left < 0 || x < r.left) r.left = x;
        if (r.top < 0) r.top = y;
      }
    }
    // A band ends after a few rows without text (a single row can drop out
    // of a JPEG's colours inside a line).
    if (blue) {
      if (gap >= 3) ++r.count;
      gap = 0;
    } else {
      ++gap;
    }
  }
  return r;
}

class FitUi : public ::testing::Test {
 protected:
  static int freshFitState() {
    QLocale::setDefault(QLocale::c());
    return 0;
  }
  int fresh_ = freshFitState();
  TScriptedDialogs dialogs;
  TWindowFixture f;
  Tmain* w = f.window;
  state::TMeasurement& M = f.measurement;
  TFitState& F = w->fitState();
  chart::TIChart* c = w->IChart;

  void SetUp() override {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  static void click(QWidget* b) { QTest::mouseClick(b, Qt::LeftButton); }

  // ReLoad with the open dialog answered by `path`.
  void load(const QString& path) {
    dialogs.openFiles.push_back(path);
    click(w->RedrawButton);
    ASSERT_EQ(dialogs.openFiles.size(), 0u);
  }

  // The X range through its edits, confirmed with Enter (which redraws).
  // Values with one decimal, as typed: Enter reads the shown text back.
  void setX(double lo, double hi) {
    lo = std::round(lo * 10) / 10;
    hi = std::round(hi * 10) / 10;
    w->XminEdit->setNumber(lo);
    w->XmaxEdit->setNumber(hi);
    QTest::keyClick(w->XmaxEdit, Qt::Key_Return);
    ASSERT_EQ(c->xMin(), lo);
    ASSERT_EQ(c->xMax(), hi);
  }
  void setI(double lo, double hi) {
    lo = std::round(lo * 10) / 10;
    hi = std::round(hi * 10) / 10;
    w->IminEdit->setNumber(lo);
    w->ImaxEdit->setNumber(hi);
    QTest::keyClick(w->ImaxEdit, Qt::Key_Return);
    ASSERT_EQ(c->iMax(), hi);
  }

  // Drags a vertical line with the mouse to the pixel nearest to x; returns
  // where it landed.
  double dragX(chart::TConstantLine* line, double x) {
    if (std::isnan(x)) return line->position();  // left where the program put it
    c->replot();
    const int y = c->axisRect()->center().y();
    const QPoint from(qRound(c->positionAxis()->coordToPixel(line->position())), y);
    const QPoint to(qRound(c->positionAxis()->coordToPixel(x)), y);
    drag(from, to);
    EXPECT_EQ(c->dragged(), nullptr);
    EXPECT_DOUBLE_EQ(line->position(), c->positionAxis()->pixelToCoord(to.x()))
        << "the line did not follow the mouse";
    return line->position();
  }
  // The same for the horizontal line, to intensity i.
  double dragI(chart::TConstantLine* line, double i) {
    if (std::isnan(i)) return line->position();
    c->replot();
    const int x = c->axisRect()->center().x();
    const QPoint from(x, qRound(c->intensityAxis()->coordToPixel(line->position())));
    const QPoint to(x, qRound(c->intensityAxis()->coordToPixel(i)));
    drag(from, to);
    EXPECT_DOUBLE_EQ(line->position(), c->intensityAxis()->pixelToCoord(to.y()))
        << "the line did not follow the mouse";
    return line->position();
  }
  void drag(QPoint from, QPoint to) {
    QTest::mousePress(c, Qt::LeftButton, {}, from);
    QTest::mouseMove(c, (from + to) / 2);
    QTest::mouseMove(c, to);
    QTest::mouseRelease(c, Qt::LeftButton, {}, to);
  }

  // Where the user drags the lines before each click; NaN: not dragged.
  struct Fit1Picks {
    double a, b;     // interval lines (line 1, line 2)
    double centre;   // maxpos
    double level;    // maxvalue line
    double minimum;  // minpos
  };
  void runFit1(const Fit1Picks& p) {
    click(w->FitButton);  // "Fit 1"
    ASSERT_EQ(w->FitButton->caption(), QStringLiteral("Select interval"));
    dragX(c->ChartConstantLine1, p.a);
    dragX(c->ChartConstantLine2, p.b);
    click(w->FitButton);  // "Select interval"
    dragX(c->ChartConstantLine1, p.centre);
    click(w->FitButton);  // "Select maxpos"
    dragI(c->ChartConstantLine3, p.level);
    click(w->FitButton);  // "Select maxvalue"
    dragX(c->ChartConstantLine1, p.minimum);
    click(w->FitButton);  // "Select minpos": the fit
    ASSERT_EQ(w->FitButton->caption(), QStringLiteral("Fit 1"));
  }

  struct Fit2Picks {
    double a, b, centre, min1, min2;
  };
  void runFit2(const Fit2Picks& p) {
    click(w->FitButton2);  // "Fit 2"
    ASSERT_EQ(w->FitButton2->caption(), QStringLiteral("Select interval"));
    dragX(c->ChartConstantLine1, p.a);
    dragX(c->ChartConstantLine2, p.b);
    click(w->FitButton2);  // "Select interval"
    dragX(c->ChartConstantLine1, p.centre);
    click(w->FitButton2);  // "Select maxpos"
    dragX(c->ChartConstantLine1, p.min1);
    click(w->FitButton2);  // "Select min1"
    dragX(c->ChartConstantLine1, p.min2);
    click(w->FitButton2);  // "Select min2": the fit
    ASSERT_EQ(w->FitButton2->caption(), QStringLiteral("Fit 2"));
  }

  // A maximum line just above the highest sample: no clipping.
  double aboveThePeak() const {
    double peak = 0;
    for (int32_t i = 1; i <= M.DATANUM; ++i) peak = std::max(peak, M.DATA_LIST[i].I);
    return 1.02 * peak;
  }

  std::vector<double> fittedX() const {
    std::vector<double> xs;
    for (int32_t i = F.NN0 + 1; i <= F.NN1; ++i) xs.push_back(M.DATA_LIST[i].X);
    return xs;
  }

  // Every control and flag the workflows touch, as one comparable text.
  QString snapshot() const {
    QString s;
    QTextStream t(&s);
    for (app::controls::TCDButton* b : {w->FitButton, w->FitButton2, w->FresnelButton})
      t << b->caption() << '/' << b->Color().name() << ' ';
    for (QWidget* b : {static_cast<QWidget*>(w->FitescButton), static_cast<QWidget*>(w->FitescButton2),
                       static_cast<QWidget*>(w->FresnelescButton), static_cast<QWidget*>(w->getposButton)})
      t << (b->isHidden() ? "hidden " : "shown ");
    for (chart::TConstantLine* l :
         {c->ChartConstantLine1, c->ChartConstantLine2, c->ChartConstantLine3, c->MarkerConstantLine})
      t << l->active() << '@' << l->position() << ' ';
    for (chart::TLineSeries* sr :
         {c->FitIChartLineSeries, c->FitIChartLineSeries1, c->FresnelChartLineSeries})
      t << sr->active() << '#' << sr->count() << ' ';
    t << F.FIT1B << F.FIT2B << F.FRESNELB;
    return s;
  }

  QImage exportedPicture(const QTemporaryDir& dir) {
    M.IMAGEDIRECTORY = dir.path() + QStringLiteral("/");
    const QStringList before = QDir(dir.path()).entryList({QStringLiteral("*.jpg")});
    click(w->SaveimageButton);
    const QStringList after = QDir(dir.path()).entryList({QStringLiteral("*.jpg")});
    EXPECT_EQ(after.size(), before.size() + 1);
    for (const QString& n : after)
      if (!before.contains(n)) return QImage(dir.filePath(n));
    return QImage();
  }
};

// ---------------------------------------------------------------------------

TEST_F(FitUi, FitContainersAndFresnelTablePreparedAtStart) {
  F.B = nlfit::TVECTOR();
  F.XXN = nlfit::TVECTOR();
  F.YY = nlfit::TVECTOR();
  F.V = nlfit::TMATRIX();
  F.FRESNELNUM = 0;
  F.FRESNELMAX = 0;
  state::TMeasurement otherMeasurement;
  Tmain other(otherMeasurement, dialogs);
  other.StartupTimer->stop();
  const TFitState& G = other.fitState();
  EXPECT_EQ(G.B.size(), 6);
  EXPECT_EQ(G.XXN.size(), 20001);
  EXPECT_EQ(G.YY.size(), 20001);
  ASSERT_EQ(G.V.rows(), 6);
  for (int i = 0; i <= 5; ++i) {
    EXPECT_EQ(G.V[i].size(), 6);
    EXPECT_EQ(G.B[i], 0.0);
  }
  EXPECT_EQ(G.FRESNELNUM, fit::fresneltable::ROWS);
  EXPECT_EQ(G.FRESNELMAX, G.FRESNEL_Y[MAX1]);
}

// Fit 1 on the single-slit examples, the maximum line dragged above the peak
// so nothing is clipped: the fit lands within five standard errors (from the
// example's noise) of the generating parameters. The negative-centre profile
// starts with a negative x0, the dark one with a background of exactly 0 mV.
class Fit1Example : public FitUi, public ::testing::WithParamInterface<examples::TProfile> {};

TEST_P(Fit1Example, RecoversTheGeneratingParameters) {
  const examples::TProfile& p = GetParam();
  load(examplePath(p.file));
  ASSERT_EQ(M.DATANUM, p.count);
  const double L = PI / p.k1;
  setX(p.x0 - 3 * L, p.x0 + 3 * L);
  double minimum = p.x0 + L;
  if (p.clipAtZero) {
    // A first-minimum pick on a sample that reads exactly 0 mV.
    c->replot();
    const int px0 = qRound(c->positionAxis()->coordToPixel(minimum));
    bool found = false;
    for (int d = 0; d < 20 && !found; ++d)
      for (int px : {px0 + d, px0 - d}) {
        const double x = c->positionAxis()->pixelToCoord(px);
        if (M.DATA_LIST[M.GETPOS_AT(x)].I == 0.0) {
          minimum = x;
          found = true;
          break;
        }
      }
    ASSERT_TRUE(found);
  }
  runFit1({p.x0 - 1.5 * L, p.x0 + 1.5 * L, p.x0, aboveThePeak(), minimum});
  if (p.clipAtZero) {
    EXPECT_EQ(M.DATA_LIST[M.GETPOS_AT(F.FITXMIN)].I, 0.0);
  }
  if (p.x0 < 0) {
    EXPECT_LT(F.FITXMAX, 0.0);
  }
  EXPECT_EQ(F.FITERR, nlfit::OPTOK);
  const auto se = fitnoise::STDERRORS(fittedX(), truthOf(p), 4, p.sigma);
  const nlfit::TVECTOR truth = truthOf(p);
  for (int j = 1; j <= 4; ++j)
    EXPECT_NEAR(F.B[j], truth[j], 5 * se[static_cast<size_t>(j)]) << p.file << " j=" << j;
  EXPECT_TRUE(c->FitIChartLineSeries->active());
  EXPECT_FALSE(c->FitIChartLineSeries1->active());
  EXPECT_GT(c->FitIChartLineSeries->count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Examples, Fit1Example,
                         ::testing::Values(examples::SINGLE_SLIT, examples::SINGLE_SLIT_NEGATIVE,
                                           examples::SINGLE_SLIT_DARK, examples::SINGLE_SLIT_FALLING),
                         [](const ::testing::TestParamInfo<examples::TProfile>& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

TEST_F(FitUi, Fit2RecoversTheDoubleSlitParameters) {
  const examples::TProfile& p = examples::DOUBLE_SLIT;
  load(examplePath(p.file));
  const double L1 = PI / p.k1, D1 = PI / 2 / p.k2;
  setX(p.x0 - 9, p.x0 + 13);
  runFit2({p.x0 - L1, p.x0 + L1, p.x0, p.x0 + D1, p.x0 + L1});
  EXPECT_EQ(F.FITERR, nlfit::OPTOK);
  const auto se = fitnoise::STDERRORS(fittedX(), truthOf(p), 5, p.sigma);
  const nlfit::TVECTOR truth = truthOf(p);
  for (int j = 1; j <= 5; ++j) EXPECT_NEAR(F.B[j], truth[j], 5 * se[static_cast<size_t>(j)]) << "j=" << j;
  EXPECT_TRUE(F.FIT2B);
  EXPECT_FALSE(w->FitescButton2->isHidden());
  EXPECT_TRUE(w->getposButton->isHidden());
  // The red curve is the double-slit model, the blue one its envelope.
  ASSERT_TRUE(c->FitIChartLineSeries->active());
  ASSERT_TRUE(c->FitIChartLineSeries1->active());
  const QCPCurveDataContainer& fitted = *c->FitIChartLineSeries->curve()->data();
  const QCPCurveDataContainer& envelope = *c->FitIChartLineSeries1->curve()->data();
  ASSERT_GT(fitted.size(), 0);
  for (auto it = fitted.constBegin(); it != fitted.constEnd(); ++it)
    ASSERT_EQ(it->value, F.REGFUNC(it->key, F.B));
  for (auto it = envelope.constBegin(); it != envelope.constEnd(); ++it)
    ASSERT_EQ(it->value, fit::fitunit::REGFUNC2(it->key, F.B));
}

TEST_F(FitUi, ReversedIntervalGivesTheSameFit) {
  const examples::TProfile& p = examples::SINGLE_SLIT;
  load(examplePath(p.file));
  const double L = PI / p.k1;
  setX(p.x0 - 3 * L, p.x0 + 3 * L);
  runFit1({p.x0 - 1.5 * L, p.x0 + 1.2 * L, p.x0, aboveThePeak(), p.x0 + L});
  const int32_t nn0 = F.NN0, nn1 = F.NN1;
  const std::vector<double> b{F.B[1], F.B[2], F.B[3], F.B[4]};
  click(w->FitescButton);
  runFit1({p.x0 + 1.2 * L, p.x0 - 1.5 * L, p.x0, aboveThePeak(), p.x0 + L});
  EXPECT_EQ(F.NN0, nn0);
  EXPECT_EQ(F.NN1, nn1);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(F.B[j], b[static_cast<size_t>(j - 1)]) << j;
}

// The same profile recorded with falling and with rising X: the same drags
// give the same interval up to one sample at each end, and the same fit.
TEST_F(FitUi, FallingRecordGivesTheSameIntervalUpToOneSample) {
  const examples::TProfile& p = examples::SINGLE_SLIT_FALLING;
  std::vector<state::DATA_T> v;
  ASSERT_TRUE(files::measfile::READFILE(examplePath(p.file), v).opened);
  std::reverse(v.begin(), v.end());
  QTemporaryDir dir;
  const QString rising = dir.filePath(QStringLiteral("rising.txt"));
  ASSERT_TRUE(files::measfile::WRITEFILE(rising, v.data(), static_cast<int32_t>(v.size()), nullptr));

  const double L = PI / p.k1;
  const Fit1Picks picks{p.x0 - 1.5 * L, p.x0 + 1.5 * L, p.x0, NaN, p.x0 + L};
  struct Run {
    double lo, hi;           // X range of the fitted samples plus the one at NN0
    double centre, minimum;  // X of the picked samples
    std::vector<double> b;
  };
  auto run = [&](const QString& file) {
    load(file);
    setX(p.x0 - 3 * L, p.x0 + 3 * L);
    Fit1Picks mine = picks;
    mine.level = aboveThePeak();
    runFit1(mine);
    Run r;
    r.lo = std::min(M.DATA_LIST[F.NN0].X, M.DATA_LIST[F.NN1].X);
    r.hi = std::max(M.DATA_LIST[F.NN0].X, M.DATA_LIST[F.NN1].X);
    r.centre = M.DATA_LIST[M.GETPOS_AT(F.FITXMAX)].X;
    r.minimum = M.DATA_LIST[M.GETPOS_AT(F.FITXMIN)].X;
    r.b = {F.B[1], F.B[2], F.B[3], F.B[4]};
    EXPECT_EQ(F.FITERR, nlfit::OPTOK) << file.toStdString();
    return r;
  };
  const Run falling = run(examplePath(p.file));
  ASSERT_GT(M.DATA_LIST[1].X, M.DATA_LIST[M.DATANUM].X);
  const Run risingRun = run(rising);
  ASSERT_LT(M.DATA_LIST[1].X, M.DATA_LIST[M.DATANUM].X);
  const double step = p.step * 1.001;
  EXPECT_NEAR(falling.lo, risingRun.lo, step);
  EXPECT_NEAR(falling.hi, risingRun.hi, step);
  EXPECT_NEAR(falling.centre, risingRun.centre, step);
  EXPECT_NEAR(falling.minimum, risingRun.minimum, step);
  // One sample of several hundred more or less moves the result by far less
  // than its standard error.
  const auto se = fitnoise::STDERRORS(fittedX(), truthOf(p), 4, p.sigma);
  for (int j = 1; j <= 4; ++j)
    EXPECT_NEAR(falling.b[static_cast<size_t>(j - 1)], risingRun.b[static_cast<size_t>(j - 1)],
                0.5 * se[static_cast<size_t>(j)])
        << j;
}

// ---------------------------------------------------------------------------
// Every caption step of the three workflows, clicked without dragging on a
// record from 0 to 20 mm shown over 2..20 mm (the sum of the range ends, 22,
// differs from its width, 18): captions, colours, lines and their
// placements, buttons, flags and the picked values.

struct Step {
  const char* caption;  // after the click
  bool red;
  int l1, l2, l3;  // line activity after the click
  double p1, p2;   // vertical line positions after the click (NaN: not checked)
  std::function<void()> check;
};

struct Walk {
  const char* name;
  app::controls::TCDButton* Tmain::*button;
  app::controls::TCDButton* Tmain::*esc;
  bool* flag;
  std::vector<Step> steps;
};

TEST_F(FitUi, CaptionStepsOfEveryWorkflow) {
  const std::vector<state::DATA_T> record = slitSamples(0, 20, 0.05, 40, 1.2, 11, 2);
  // Intensity of the sample a line at x picks.
  auto I = [this](double x) { return M.DATA_LIST[M.GETPOS_AT(x)].I; };
  // Range 2..20: W = 18, sum 22.
  const double lineA = 2 + 0.1 * 18, lineB = 20 - 0.1 * 18, mid = 11, step = 0.1 * 22;
  const Walk walks[] = {
      {"Fit 1",
       &Tmain::FitButton,
       &Tmain::FitescButton,
       &F.FIT1B,
       {
           {"Select interval", true, 1, 1, 0, lineA, lineB, [] {}},
           {"Select maxpos", true, 1, 0, 0, mid, NaN,
            [&] {
              EXPECT_NEAR(M.DATA_LIST[F.NN0].X, lineA, 1e-9);
              EXPECT_NEAR(M.DATA_LIST[F.NN1].X, lineB, 1e-9);
            }},
           {"Select maxvalue", true, 0, 0, 1, NaN, NaN,
            [&] {
              EXPECT_EQ(F.FITXMAX, mid);
              EXPECT_EQ(c->ChartConstantLine3->position(), I(mid)) << "at the intensity of the centre sample";
            }},
           {"Select minpos", true, 1, 0, 0, mid + step, NaN, [&] { EXPECT_EQ(F.FITIMAX, I(mid)); }},
           {"Fit 1", false, 0, 0, 0, NaN, NaN,
            [&] {
              EXPECT_NEAR(F.FITXMIN, mid + step, 1e-12);
              EXPECT_EQ(F.FITIMAX, I(mid) - I(F.FITXMIN)) << "maximum less the background at the minimum";
            }},
       }},
      {"Fit 2",
       &Tmain::FitButton2,
       &Tmain::FitescButton2,
       &F.FIT2B,
       {
           {"Select interval", true, 1, 1, 0, lineA, lineB, [] {}},
           {"Select maxpos", true, 1, 0, 0, mid, NaN,
            [&] { EXPECT_NEAR(M.DATA_LIST[F.NN0].X, lineA, 1e-9); }},
           {"Select min1", true, 1, 0, 0, mid + step, NaN,
            [&] {
              EXPECT_EQ(F.FITXMAX, mid);
              EXPECT_EQ(F.FITIMAX, I(mid));
            }},
           {"Select min2", true, 1, 0, 0, mid + step + 10, NaN,
            [&] {
              EXPECT_NEAR(F.FITXMIN, mid + step, 1e-12);
              EXPECT_EQ(F.B[4], M.DATA_LIST[F.NN0].I) << "background from the first sample of the interval";
              EXPECT_NE(F.B[4], I(F.FITXMIN));
            }},
           {"Fit 2", false, 0, 0, 0, NaN, NaN, [&] { EXPECT_NEAR(F.FITXMIN2, mid + step + 10, 1e-12); }},
       }},
      {"Fresnel",
       &Tmain::FresnelButton,
       &Tmain::FresnelescButton,
       &F.FRESNELB,
       {
           {"Select maxp1", true, 1, 0, 0, lineA, lineB,
            [&] { EXPECT_TRUE(c->FresnelChartLineSeries->active()); }},
           {"Select maxp2", true, 1, 0, 0, lineA + step, NaN,
            [&] {
              EXPECT_NEAR(F.FRESNELX1, lineA, 1e-12);
              EXPECT_EQ(F.FRESNELY1, I(F.FRESNELX1));
            }},
           {"Select bg.", true, 1, 0, 0, lineA - step, NaN,
            [&] { EXPECT_NEAR(F.FRESNELX2, lineA + step, 1e-12); }},
           {"Fresnel", false, 0, 0, 0, NaN, NaN,
            [&] {
              EXPECT_EQ(F.FRESNELZERO, I(lineA - step));
              EXPECT_DOUBLE_EQ(F.FRESNELSCALE, (F.FRESNELX1 - F.FRESNELX2) / (1.22 - 2.34));
              EXPECT_DOUBLE_EQ(F.FRESNELI, (F.FRESNELY1 - F.FRESNELZERO) / F.FRESNELMAX);
              EXPECT_DOUBLE_EQ(F.FRESNELSHIFT, F.FRESNELSCALE * 1.22 - F.FRESNELX1);
            }},
       }},
  };
  for (const Walk& walk : walks) {
    SCOPED_TRACE(walk.name);
    w->LOADDRAW(record);
    setX(2, 20);
    // Something to empty on the first click, and a half-finished look on the
    // other fit button for the first click to tidy up.
    c->FitIChartLineSeries->add(1, 1);
    c->FitIChartLineSeries1->add(1, 1);
    c->FresnelChartLineSeries->add(1, 1);
    app::controls::TCDButton* other = walk.button == &Tmain::FitButton ? w->FitButton2 : w->FitButton;
    app::controls::TCDButton* otherEsc =
        walk.button == &Tmain::FitButton ? w->FitescButton2 : w->FitescButton;
    const QString otherIdle = other->caption();
    if (walk.button != &Tmain::FresnelButton) {
      other->setCaption(QStringLiteral("Select min1"));
      other->setColor(app::controls::clRed);
      otherEsc->show();
    }
    app::controls::TCDButton* button = w->*walk.button;
    QWidget* esc = w->*walk.esc;
    for (size_t k = 0; k < walk.steps.size(); ++k) {
      const Step& s = walk.steps[k];
      SCOPED_TRACE(s.caption);
      click(button);
      EXPECT_EQ(button->caption(), QString::fromLatin1(s.caption));
      EXPECT_EQ(button->Color(), s.red ? app::controls::clRed : app::controls::clSilver);
      EXPECT_EQ(c->ChartConstantLine1->active(), s.l1 != 0);
      EXPECT_EQ(c->ChartConstantLine2->active(), s.l2 != 0);
      EXPECT_EQ(c->ChartConstantLine3->active(), s.l3 != 0);
      if (!std::isnan(s.p1)) {
        EXPECT_NEAR(c->ChartConstantLine1->position(), s.p1, 1e-12);
      }
      if (!std::isnan(s.p2)) {
        EXPECT_NEAR(c->ChartConstantLine2->position(), s.p2, 1e-12);
      }
      EXPECT_FALSE(esc->isHidden());
      EXPECT_TRUE(w->getposButton->isHidden());
      EXPECT_TRUE(*walk.flag);
      if (k == 0) {
        EXPECT_EQ(c->FitIChartLineSeries->count(), 0);
        EXPECT_EQ(c->FitIChartLineSeries1->count(), 0);
        EXPECT_EQ(c->FresnelChartLineSeries->count(), 0);
        if (walk.button != &Tmain::FresnelButton) {
          EXPECT_EQ(other->caption(), otherIdle);
          EXPECT_EQ(other->Color(), app::controls::clSilver);
          EXPECT_TRUE(otherEsc->isHidden());
        }
      }
      s.check();
    }
    // The result stays: the fits' curves are shown (the envelope by Fit 2 only).
    if (walk.button != &Tmain::FresnelButton) {
      EXPECT_TRUE(c->FitIChartLineSeries->active());
      EXPECT_EQ(c->FitIChartLineSeries1->active(), walk.button == &Tmain::FitButton2);
    }
    click(esc);
    EXPECT_FALSE(*walk.flag);
    EXPECT_TRUE(esc->isHidden());
  }
}

// Clicks that fail a guard change nothing.
TEST_F(FitUi, GuardedClicksChangeNothing) {
  const std::vector<state::DATA_T> record = slitSamples(0, 20, 0.05, 40, 1.2, 10, 2);
  struct Case {
    const char* what;
    std::function<void()> setup;
    app::controls::TCDButton* Tmain::*button;
  } cases[] = {
      {"Fit 1 without samples", [this] { M.DATANUM = 0; }, &Tmain::FitButton},
      {"Fit 2 without samples", [this] { M.DATANUM = 0; }, &Tmain::FitButton2},
      {"Fresnel without samples", [this] { M.DATANUM = 0; }, &Tmain::FresnelButton},
      {"Fit 1 during a run", [this] { w->acquisition().SETSTATE(acquire::TState::Running); },
       &Tmain::FitButton},
      {"Fit 2 during a run", [this] { w->acquisition().SETSTATE(acquire::TState::Running); },
       &Tmain::FitButton2},
      {"Fresnel during a run", [this] { w->acquisition().SETSTATE(acquire::TState::Running); },
       &Tmain::FresnelButton},
      {"Fit 1 while Fit 2 is on", [this] { F.FIT2B = true; }, &Tmain::FitButton},
      {"Fit 1 while Fresnel is on", [this] { F.FRESNELB = true; }, &Tmain::FitButton},
      {"Fit 2 while Fit 1 is on", [this] { F.FIT1B = true; }, &Tmain::FitButton2},
      {"Fit 2 while Fresnel is on", [this] { F.FRESNELB = true; }, &Tmain::FitButton2},
      {"Fresnel while Fit 1 is on", [this] { F.FIT1B = true; }, &Tmain::FresnelButton},
      {"Fresnel while Fit 2 is on", [this] { F.FIT2B = true; }, &Tmain::FresnelButton},
  };
  for (const Case& k : cases) {
    w->LOADDRAW(record);
    setX(0, 20);
    k.setup();
    const QString before = snapshot();
    click(w->*k.button);
    EXPECT_EQ(snapshot(), before) << k.what;
    // Back to an idle window.
    w->acquisition().SETSTATE(acquire::TState::Idle);
    F.FIT1B = F.FIT2B = F.FRESNELB = false;
  }
}

// Start after a Fresnel match: all three workflows are idle, their Esc
// buttons hidden, and Fit 1 starts at once on the run's samples (the
// Fresnel workflow used to stay active with its curve gone, and Fit 1 and
// Fit 2 did nothing until Fresnel Esc).
TEST_F(FitUi, StartAfterAFresnelMatchLeavesEveryWorkflowIdle) {
  load(examplePath(examples::STRAIGHT_EDGE.file));
  setX(-20, 20);
  for (int k = 0; k < 4; ++k) click(w->FresnelButton);  // the three picks where the program puts the line
  ASSERT_EQ(w->fresnelStep(), Tmain::TFresnelStep::Shown);
  ASSERT_TRUE(F.FRESNELB);
  ASSERT_FALSE(w->FresnelescButton->isHidden());
  M.SAVEREQUEST = false;
  w->StartButtonClick();
  ASSERT_TRUE(w->acquisition().RUNNING());
  EXPECT_EQ(w->fit1Step(), Tmain::TFit1Step::Idle);
  EXPECT_EQ(w->fit2Step(), Tmain::TFit2Step::Idle);
  EXPECT_EQ(w->fresnelStep(), Tmain::TFresnelStep::Idle);
  EXPECT_FALSE(F.FIT1B || F.FIT2B || F.FRESNELB);
  for (QWidget* esc : {static_cast<QWidget*>(w->FitescButton), static_cast<QWidget*>(w->FitescButton2),
                       static_cast<QWidget*>(w->FresnelescButton)})
    EXPECT_TRUE(esc->isHidden());
  EXPECT_EQ(w->FresnelButton->caption(), QStringLiteral("Fresnel"));
  // Samples of the run, then Stop.
  const std::vector<state::DATA_T> run = slitSamples(0, 20, 0.05, 40, 1.2, 10, 2);
  for (size_t k = 0; k < run.size(); ++k) M.DATA_LIST[k + 1] = run[k];
  M.DATANUM = static_cast<int32_t>(run.size());
  w->StartButtonClick();
  ASSERT_FALSE(w->acquisition().RUNNING());
  click(w->FitButton);
  EXPECT_EQ(w->FitButton->caption(), QStringLiteral("Select interval"));
  EXPECT_EQ(w->fit1Step(), Tmain::TFit1Step::Interval);
  click(w->FitescButton);
  M.SAVEREQUEST = false;
}

// A finished or running workflow blocks the other two until its Esc button;
// the Esc buttons end a workflow at any step.
TEST_F(FitUi, MutualExclusionAndEsc) {
  w->LOADDRAW(slitSamples(0, 20, 0.05, 40, 1.2, 10, 2));
  setX(0, 20);
  const Fit1Picks picks{4, 16, 10, 43, 12.6};
  runFit1(picks);
  ASSERT_TRUE(F.FIT1B);
  const std::vector<double> fitted{F.B[1], F.B[2], F.B[3], F.B[4]};
  const QString finished = snapshot();
  click(w->FitButton2);
  click(w->FresnelButton);
  EXPECT_EQ(snapshot(), finished) << "Fit 2 and Fresnel wait for Fit Esc.";

  // Fit Esc.: lines (the read-out cursor too) and curves hidden, points kept.
  c->MarkerConstantLine->setActive(true);
  const int points = c->FitIChartLineSeries->count();
  click(w->FitescButton);
  EXPECT_FALSE(c->ChartConstantLine1->active() || c->ChartConstantLine2->active() ||
               c->ChartConstantLine3->active() || c->MarkerConstantLine->active());
  EXPECT_FALSE(c->FitIChartLineSeries->active() || c->FitIChartLineSeries1->active() ||
               c->FresnelChartLineSeries->active());
  EXPECT_EQ(c->FitIChartLineSeries->count(), points);
  EXPECT_TRUE(w->FitescButton->isHidden());
  EXPECT_FALSE(w->getposButton->isHidden());
  EXPECT_EQ(w->FitButton->caption(), QStringLiteral("Fit 1"));
  EXPECT_EQ(w->FitButton->Color(), app::controls::clSilver);
  EXPECT_FALSE(F.FIT1B);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(F.B[j], fitted[static_cast<size_t>(j - 1)]) << "B stays";

  // Fit 2 starts now; its Esc in the middle of the picks ends it.
  click(w->FitButton2);
  click(w->FitButton2);
  ASSERT_EQ(w->FitButton2->caption(), QStringLiteral("Select maxpos"));
  click(w->FitButton);
  click(w->FresnelButton);
  EXPECT_EQ(w->FitButton->caption(), QStringLiteral("Fit 1"));
  EXPECT_EQ(w->FresnelButton->caption(), QStringLiteral("Fresnel"));
  click(w->FitescButton2);
  EXPECT_EQ(w->FitButton2->caption(), QStringLiteral("Fit 2"));
  EXPECT_EQ(w->FitButton2->Color(), app::controls::clSilver);
  EXPECT_FALSE(F.FIT2B);
  EXPECT_FALSE(c->ChartConstantLine1->active());
  EXPECT_FALSE(w->getposButton->isHidden());

  // A finished Fresnel match blocks both fits until "Fesnel Esc.".
  for (int k = 0; k < 4; ++k) click(w->FresnelButton);
  ASSERT_EQ(w->FresnelButton->caption(), QStringLiteral("Fresnel"));
  ASSERT_TRUE(F.FRESNELB);
  click(w->FitButton);
  click(w->FitButton2);
  EXPECT_EQ(w->FitButton->caption(), QStringLiteral("Fit 1"));
  EXPECT_EQ(w->FitButton2->caption(), QStringLiteral("Fit 2"));
  click(w->FresnelescButton);
  EXPECT_FALSE(F.FRESNELB);
  EXPECT_FALSE(c->FresnelChartLineSeries->active());
  EXPECT_TRUE(w->FresnelescButton->isHidden());
  EXPECT_FALSE(w->getposButton->isHidden());
  click(w->FitButton);
  EXPECT_EQ(w->FitButton->caption(), QStringLiteral("Select interval"));
  click(w->FitescButton);
  click(w->FitButton2);
  EXPECT_EQ(w->FitButton2->caption(), QStringLiteral("Select interval"));
}

// Starting Fit 1 again over its own result empties the curve but keeps it
// active: the previous parameters stay in the text, and a redraw during the
// new picks draws them again.
TEST_F(FitUi, RestartKeepsThePreviousResultShown) {
  w->LOADDRAW(slitSamples(0, 20, 0.05, 40, 1.2, 10, 2));
  setX(0, 20);
  runFit1({4, 16, 10, 43, 12.6});
  const std::vector<double> fitted{F.B[1], F.B[2], F.B[3], F.B[4]};
  const QStringList text = F.OVERLAYLINES();
  setI(0, 500);
  click(w->FitButton);
  EXPECT_EQ(w->FitButton->caption(), QStringLiteral("Select interval"));
  EXPECT_EQ(c->FitIChartLineSeries->count(), 0);
  EXPECT_TRUE(c->FitIChartLineSeries->active());
  EXPECT_EQ(textBands(c->toPixmap(c->width(), c->height(), 1.0).toImage()).count, 3);
  EXPECT_EQ(F.OVERLAYLINES(), text);
  setX(0, 20);
  EXPECT_EQ(c->FitIChartLineSeries->count(), F.NN1 - F.NN0 + 1);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(F.B[j], fitted[static_cast<size_t>(j - 1)]);
}

// ---------------------------------------------------------------------------
// Curves

// One point per sample of NN0..NN1 at the measured positions, inside both
// ranges; a narrower range drops points, widening brings them back.
TEST_F(FitUi, FitCurveFollowsTheSamplesAndTheRanges) {
  const examples::TProfile& p = examples::SINGLE_SLIT;
  load(examplePath(p.file));
  const double L = PI / p.k1;
  setX(p.x0 - 3 * L, p.x0 + 3 * L);
  runFit1({p.x0 - 1.5 * L, p.x0 + 1.5 * L, p.x0, aboveThePeak(), p.x0 + L});
  auto expectCurve = [&](const char* what) {
    std::vector<std::pair<double, double>> expected;
    for (int32_t i = F.NN0; i <= F.NN1; ++i) {
      const double x = M.DATA_LIST[i].X, y = F.REGFUNC(x, F.B);
      if (c->xMin() <= x && x <= c->xMax() && c->iMin() <= y && y <= c->iMax()) expected.emplace_back(x, y);
    }
    const QCPCurveDataContainer& d = *c->FitIChartLineSeries->curve()->data();
    if (d.size() != static_cast<int>(expected.size())) {
      ADD_FAILURE() << what << ": " << d.size() << " points for " << expected.size() << " samples";
      return -1;
    }
    size_t k = 0;
    for (auto it = d.constBegin(); it != d.constEnd(); ++it, ++k) {
      EXPECT_EQ(it->key, expected[k].first) << what << " point " << k;
      EXPECT_EQ(it->value, expected[k].second) << what << " point " << k;
    }
    return static_cast<int>(expected.size());
  };
  EXPECT_EQ(expectCurve("after the fit"), F.NN1 - F.NN0 + 1)
      << "the whole interval, the sample at NN0 included";
  setX(p.x0 - 2, p.x0 + 2);
  const int narrow = expectCurve("narrow X range");
  EXPECT_LT(narrow, F.NN1 - F.NN0 + 1);
  EXPECT_GT(narrow, 0);
  setX(p.x0 - 3 * L, p.x0 + 3 * L);
  EXPECT_EQ(expectCurve("wide again"), F.NN1 - F.NN0 + 1);
  setI(0, 30);
  EXPECT_LT(expectCurve("intensity range below the peak"), F.NN1 - F.NN0 + 1);
  // Redrawing twice does not add a second copy.
  setI(0, 60);
  setI(0, 60);
  EXPECT_EQ(expectCurve("redrawn twice"), F.NN1 - F.NN0 + 1);
}

// RMS of sample minus drawn Fresnel curve over the samples the curve spans
// (linear between its points); the curve's points run in X order.
double fresnelResidualRms(const state::TMeasurement& M, const chart::TLineSeries* s) {
  const QCPCurveDataContainer& d = *s->curve()->data();
  std::vector<std::pair<double, double>> pts;
  for (auto it = d.constBegin(); it != d.constEnd(); ++it) pts.emplace_back(it->key, it->value);
  if (pts.size() < 2) return NaN;
  if (pts.front().first > pts.back().first) std::reverse(pts.begin(), pts.end());
  double sum = 0;
  int n = 0;
  size_t j = 0;
  for (int32_t i = 1; i <= M.DATANUM; ++i) {
    const double x = M.DATA_LIST[i].X;
    if (x < pts.front().first || x > pts.back().first) continue;
    while (pts[j + 1].first < x) ++j;
    const double t = (x - pts[j].first) / (pts[j + 1].first - pts[j].first);
    const double y = pts[j].second + t * (pts[j + 1].second - pts[j].second);
    sum += (M.DATA_LIST[i].I - y) * (M.DATA_LIST[i].I - y);
    ++n;
  }
  return std::sqrt(sum / n);
}

// The straight-edge example (an intensity profile with noise) matched with
// three picks: the table lands where the picks put it, the drawn intensity
// pattern follows the fringes, minima and shadow to the noise level, the
// redraw keeps exactly one copy of it, and loading another file removes it.
TEST_F(FitUi, FresnelMatchOnTheStraightEdge) {
  const examples::TProfile& p = examples::STRAIGHT_EDGE;
  load(examplePath(p.file));
  setX(-20, 20);
  setI(0, 100);
  // First bright fringes of the edge pattern at v = 1.22 and 2.34; the
  // background deep in the shadow.
  // The fringes are picked on a narrow range (a pixel is then 0.01 mm), the
  // background on the wide one.
  const double x1 = p.x0 + 1.22 * p.vscale, x2 = p.x0 + 2.34 * p.vscale;
  setX(-3, 3);
  click(w->FresnelButton);
  const double picked1 = dragX(c->ChartConstantLine1, x1);
  click(w->FresnelButton);
  const double picked2 = dragX(c->ChartConstantLine1, x2);
  click(w->FresnelButton);
  setX(-20, 20);
  dragX(c->ChartConstantLine1, -19);
  click(w->FresnelButton);
  EXPECT_EQ(F.FRESNELX1, picked1);
  EXPECT_EQ(F.FRESNELY1, M.DATA_LIST[M.GETPOS_AT(picked1)].I);
  EXPECT_EQ(F.FRESNELX2, picked2);
  EXPECT_EQ(F.FRESNELZERO, M.DATA_LIST[M.GETPOS_AT(-19)].I);
  EXPECT_NEAR(F.FRESNELSCALE, p.vscale, 0.05 * p.vscale);
  EXPECT_NEAR(F.FRESNELPX(EDGE), p.x0, 0.1) << "the shadow edge";
  EXPECT_NEAR(F.FRESNELPX(MAX1), picked1, 1e-9);
  EXPECT_NEAR(F.FRESNELPY(MAX1), F.FRESNELY1, 1e-9);
  EXPECT_NEAR(F.FRESNELPX(MAX2), picked2, 1e-9);
  // The curve spans the shadow side too and falls there to the background.
  EXPECT_LT(F.FRESNELPX(1), p.x0 - 2 * p.vscale);
  EXPECT_NEAR(F.FRESNELPY(1), p.A, 4 * p.sigma);
  // Data minus drawn curve: at the noise level of the example (the amplitude
  // drawn before left 7.5 mV).
  EXPECT_LT(fresnelResidualRms(M, c->FresnelChartLineSeries), 1.5 * p.sigma);

  auto expectTable = [&](const char* what) {
    std::vector<int> rows;
    for (int i = 1; i <= F.FRESNELNUM; ++i)
      if (c->inRanges(F.FRESNELPX(i), F.FRESNELPY(i))) rows.push_back(i);
    const QCPCurveDataContainer& d = *c->FresnelChartLineSeries->curve()->data();
    EXPECT_TRUE(c->FresnelChartLineSeries->active());
    EXPECT_LE(d.size(), F.FRESNELNUM);
    if (d.size() != static_cast<int>(rows.size())) {
      ADD_FAILURE() << what << ": " << d.size() << " points for " << rows.size() << " rows";
      return 0;
    }
    size_t k = 0;
    for (auto it = d.constBegin(); it != d.constEnd(); ++it, ++k) {
      EXPECT_EQ(it->key, F.FRESNELPX(rows[k])) << what;
      EXPECT_EQ(it->value, F.FRESNELPY(rows[k])) << what;
    }
    return static_cast<int>(rows.size());
  };
  setX(-20, 20);
  EXPECT_EQ(expectTable("whole table in range"), F.FRESNELNUM);
  setX(-20, 20);
  EXPECT_EQ(expectTable("redrawn again"), F.FRESNELNUM);
  setX(-10, 0);
  const int clipped = expectTable("narrow range");
  EXPECT_LT(clipped, F.FRESNELNUM);
  EXPECT_GT(clipped, 0);
  setX(-20, 20);
  EXPECT_EQ(expectTable("wide again"), F.FRESNELNUM);

  // Another file: the curve goes, also from a redraw.
  load(examplePath(examples::SINGLE_SLIT.file));
  EXPECT_FALSE(c->FresnelChartLineSeries->active());
  EXPECT_EQ(c->FresnelChartLineSeries->count(), 0);
  setX(-20, 20);
  EXPECT_EQ(c->FresnelChartLineSeries->count(), 0);
}

// Picks in reverse order through the window: the second maximum
// picked left of the first turns the table towards smaller X.
TEST_F(FitUi, FresnelPicksInReverseOrderMirrorTheTable) {
  w->LOADDRAW(slitSamples(0, 20, 0.05, 40, 1.2, 10, 2));
  setX(0, 20);
  setI(0, 100);
  click(w->FresnelButton);
  const double x1 = dragX(c->ChartConstantLine1, 12);
  click(w->FresnelButton);
  const double x2 = dragX(c->ChartConstantLine1, 10);
  click(w->FresnelButton);
  click(w->FresnelButton);
  EXPECT_LT(F.FRESNELSCALE, 0);
  EXPECT_NEAR(F.FRESNELPX(EDGE), x1 - 1.22 * (x2 - x1) / 1.12, 1e-9)
      << "the shadow edge, right of both picks";
  EXPECT_GT(F.FRESNELPX(EDGE), x1);
  const QCPCurveDataContainer& d = *c->FresnelChartLineSeries->curve()->data();
  ASSERT_GT(d.size(), 1);
  double last = 1e9;
  for (auto it = d.constBegin(); it != d.constEnd(); ++it) {
    EXPECT_LT(it->key, last);
    last = it->key;
  }
}

// With the X range -100..100 the interval step puts line 1 at exactly 0.0;
// a centre confirmed there starts x0 just beside 0 instead of being refused.
TEST_F(FitUi, CentrePickedAtExactlyZeroIsNotRefused) {
  const examples::TProfile& p = examples::SINGLE_SLIT;
  load(examplePath(p.file));
  setX(-100, 100);
  click(w->FitButton);
  click(w->FitButton);
  ASSERT_EQ(c->ChartConstantLine1->position(), 0.0);
  click(w->FitButton);
  click(w->FitButton);
  dragX(c->ChartConstantLine1, p.x0 + PI / p.k1);
  click(w->FitButton);
  EXPECT_EQ(F.FITXMAX, 0.0);
  EXPECT_NE(F.FITERR, nlfit::NLNULLPAR);
  EXPECT_NE(F.B[3], 0.0);
}

// ---------------------------------------------------------------------------
// Formula text on the chart and in the exported picture

TEST_F(FitUi, FormulaTextOnTheChartAndInThePicture) {
  QTemporaryDir dir;
  struct Case {
    const char* what;
    int lines;                          // text lines expected
    bool refused;                       // the last line says that the engine refused
    std::function<QPushButton*()> run;  // fits and returns the Esc button
  } cases[] = {
      {"single slit", 3, false,
       [&] {
         const examples::TProfile& p = examples::SINGLE_SLIT;
         load(examplePath(p.file));
         const double L = PI / p.k1;
         setX(p.x0 - 3 * L, p.x0 + 3 * L);
         runFit1({p.x0 - 1.5 * L, p.x0 + 1.5 * L, p.x0, aboveThePeak(), p.x0 + L});
         return w->FitescButton;
       }},
      {"double slit", 4, false,
       [&] {
         const examples::TProfile& p = examples::DOUBLE_SLIT;
         load(examplePath(p.file));
         setX(p.x0 - 9, p.x0 + 13);
         runFit2({p.x0 - PI / p.k1, p.x0 + PI / p.k1, p.x0, p.x0 + PI / 2 / p.k2, p.x0 + PI / p.k1});
         return w->FitescButton2;
       }},
      {"double slit on five points", 5, true,
       [&] {
         // Samples every 0.5 mm: lines at 9.8 and 12.3 mm take the samples
         // at 10.0 to 12.5 mm, an interval of five points for five parameters.
         w->LOADDRAW(slitSamples(0, 20, 0.5, 40, 0.8, 11, 2));
         setX(0, 20);
         runFit2({9.8, 12.3, 11, 11.5, NaN});
         EXPECT_EQ(F.NN1 - F.NN0, 5);
         return w->FitescButton2;
       }},
      {"single slit on a record of five samples", 4, true,
       [&] {
         w->LOADDRAW(slitSamples(0, 4, 1, 40, 0.8, 2, 2));
         setX(-1, 5);
         runFit1({-0.5, 4.5, 2, NaN, 3});
         return w->FitescButton;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    QPushButton* esc = k.run();
    EXPECT_EQ(F.FITERR, k.refused ? nlfit::MATERRDIM : nlfit::OPTOK);
    const QStringList lines = F.OVERLAYLINES();
    EXPECT_EQ(lines.size(), k.lines);
    if (k.refused) {
      EXPECT_EQ(lines.last(), QStringLiteral("No fit: too few samples in the interval"));
      EXPECT_EQ(F.B[3], F.FITXMAX) << "the chart shows the starting estimates";
    }
    // Curves kept low, away from the text.
    setI(0, 500);
    const TextBands shown = textBands(c->toPixmap(c->width(), c->height(), 1.0).toImage());
    EXPECT_EQ(shown.count, k.lines);
    // The first line's text starts at (70, 15).
    EXPECT_GE(shown.left, 70);
    EXPECT_LE(shown.left, 73);
    EXPECT_GE(shown.top, 15);
    EXPECT_LE(shown.top, 17);
    const TextBands saved = textBands(exportedPicture(dir));
    EXPECT_EQ(saved.count, k.lines) << "in the exported picture";
    EXPECT_NEAR(saved.left, shown.left, 2);
    EXPECT_NEAR(saved.top, shown.top, 2);

    // Gone after Fit Esc., at the next paint and in the next picture.
    click(esc);
    EXPECT_EQ(textBands(c->toPixmap(c->width(), c->height(), 1.0).toImage()).count, 0);
    EXPECT_EQ(textBands(exportedPicture(dir)).count, 0);
  }
}

}  // namespace
