// Auto fit in the window and the residual strip under the chart: the model
// chosen on each example profile, its curve, lines, picture and CSV, its
// removal with Fit Esc., when the button is offered, and the strip shown with
// every kind of fit (in the exported picture too) and gone with it, the chart
// laid out as before.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>

#include "csv_rows.h"
#include "example_params.h"
#include "files/imagename.h"
#include "fit/autofit.h"
#include "fit/fitunit.h"
#include "nlfit/unlfit.h"
#include "scripted_dialogs.h"
#include "state/numtext.h"

using testsupport::TScriptedDialogs;
using testsupport::TWindowFixture;

namespace {

constexpr double PI = 3.14159265358979323846;

QDateTime fixedNow;
QDateTime fixedClock() { return fixedNow; }

class AutoFitUi : public ::testing::Test {
 protected:
  static int fresh() {
    QLocale::setDefault(QLocale::c());
    QSettings(QStringLiteral("Velmarisonde"), QStringLiteral("Velmarisonde")).clear();
    return 0;
  }
  int fresh_ = fresh();
  TScriptedDialogs dialogs;
  TWindowFixture f;
  Tmain* w = f.window;
  state::TMeasurement& M = f.measurement;
  fit::fitunit::TFitState& F = w->fitState();
  chart::TIChart* c = w->IChart;
  QTemporaryDir dir;

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    M.IMAGEDIRECTORY = dir.path() + QStringLiteral("/");
    fixedNow = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 41));
    w->PICTURECLOCK = fixedClock;
  }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  static void click(QWidget* b) { QTest::mouseClick(b, Qt::LeftButton); }
  // Alt+A as the user types it, wherever the focus is.
  void altA() { QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_A, Qt::AltModifier); }

  void load(const examples::TProfile& p) {
    dialogs.openFiles.push_back(QStringLiteral(VELMA_EXAMPLES_DIR "/") + QString::fromLatin1(p.file));
    click(w->RedrawButton);
    ASSERT_EQ(M.DATANUM, p.count);
    dialogs.log.clear();
  }
  QString picture(int n, const char* ext = "jpg") const {
    return dir.filePath(QStringLiteral("2024_3_5-9_7_%1_image.%2").arg(n).arg(QLatin1String(ext)));
  }
  std::vector<QStringList> csvRows(int n) const {
    QFile file(picture(n, "csv"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << picture(n, "csv").toStdString();
    return testsupport::CSVROWS(QString::fromUtf8(file.readAll()));
  }
  bool overlayHas(const QString& html) const {
    for (const Tmain::TOverlayLine& l : w->OVERLAYTEXT())
      if (l.html == html) return true;
    return false;
  }
  // Where the chart draws: the plot's rect and the X marks' pixels.
  struct TGeometry {
    QRect plot;
    QVector<double> xPixels;
    bool operator==(const TGeometry& o) const { return plot == o.plot && xPixels == o.xPixels; }
  };
  TGeometry geometry() const {
    c->replot();
    TGeometry g{c->axisRect()->rect(), {}};
    for (double t : c->positionAxis()->tickVector()) g.xPixels.push_back(c->positionAxis()->coordToPixel(t));
    return g;
  }
  // Checks the strip against the fit shown: one residual per fitted sample,
  // each data − model, its ±s the fit's s, on the plot's X range, its marks
  // (and the plot's) at most 100 pixels apart, below the plot.
  void expectStrip(int32_t n, double s, const std::function<double(double)>& model) {
    ASSERT_TRUE(c->residualsShown());
    const QCPGraphDataContainer& data = *c->residualGraph()->data();
    EXPECT_EQ(data.size(), n);
    EXPECT_DOUBLE_EQ(c->residualS(), s);
    int checked = 0;
    for (int32_t i = 1; i <= M.DATANUM && checked < 50; i += 37) {
      auto it = std::find_if(data.constBegin(), data.constEnd(),
                             [&](const QCPGraphData& d) { return d.key == M.DATA_LIST[i].X; });
      if (it == data.constEnd()) continue;
      EXPECT_NEAR(it->value, M.DATA_LIST[i].I - model(M.DATA_LIST[i].X), 1e-9) << "at " << M.DATA_LIST[i].X;
      ++checked;
    }
    EXPECT_GT(checked, 5);
    QCPAxisRect* strip = c->residualRect();
    EXPECT_EQ(strip->axis(QCPAxis::atBottom)->range(), c->positionAxis()->range());
    EXPECT_GT(strip->rect().top(), c->axisRect()->rect().bottom());
    EXPECT_EQ(strip->rect().left(), c->axisRect()->rect().left());
    EXPECT_EQ(strip->rect().width(), c->axisRect()->rect().width());
    EXPECT_GT(strip->rect().height(), 40);
    for (QCPAxis* a : {c->positionAxis(), c->intensityAxis(), strip->axis(QCPAxis::atBottom),
                       strip->axis(QCPAxis::atLeft)}) {
      const QVector<double> ticks = a->tickVector();
      for (int k = 1; k < ticks.size(); ++k)
        EXPECT_LE(std::abs(a->coordToPixel(ticks[k]) - a->coordToPixel(ticks[k - 1])), 100.0 + 1e-9);
    }
  }
  // Dashed red ±s lines and green residuals in the picture's strip.
  void expectStripInPicture(const QImage& image) const {
    ASSERT_FALSE(image.isNull());
    const QRect strip = c->residualRect()->rect();
    QCPAxis* ry = c->residualRect()->axis(QCPAxis::atLeft);
    // Reddish pixels on the rows of +s and −s (a one-pixel dashed line comes
    // out of the JPEG paler and spread over a row either side).
    for (double level : {c->residualS(), -c->residualS()}) {
      const int row = static_cast<int>(std::lround(ry->coordToPixel(level)));
      int red = 0;
      for (int y = row - 1; y <= row + 1; ++y)
        for (int x = strip.left(); x <= strip.right(); ++x) {
          const QColor p = image.pixelColor(x, y);
          red += p.red() > 150 && p.red() - std::max(p.green(), p.blue()) > 30 ? 1 : 0;
        }
      EXPECT_GT(red, strip.width() / 5) << "the line at " << level;
    }
    int green = 0;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
      for (int x = strip.left(); x <= strip.right(); ++x) {
        const QColor p = image.pixelColor(x, y);
        green += p.green() > 90 && p.red() < 80 && p.blue() < 80 ? 1 : 0;
      }
    EXPECT_GT(green, 100) << "the residuals";
  }
};

struct TExampleCase {
  const examples::TProfile* profile;
  std::optional<fit::TMODEL> model;
  const char* chosen;
  const char* csvModel;
};

// Each example through Alt+A: the model the data show, its curve (and the
// envelope of the double slit), the formula and result lines with the line
// naming the choice, parameters within 4 σ of the truth, the residual strip,
// the picture with its CSV, and Fit Esc. taking it all away.
TEST_F(AutoFitUi, EachExampleFittedWithTheModelItShows) {
  // Every example profile, the falling, the off-centre and the dark one too.
  const TExampleCase single{nullptr, fit::TMODEL::SINGLE, "Auto fit: single slit (chosen from the data)",
                            "single slit"};
  std::vector<TExampleCase> cases;
  for (const examples::TProfile& p : examples::ALL) {
    TExampleCase t = single;
    t.profile = &p;
    if (p.model == examples::TModel::DOUBLE)
      t = {&p, fit::TMODEL::DOUBLE, "Auto fit: double slit (chosen from the data)", "double slit"};
    if (p.model == examples::TModel::EDGE)
      t = {&p, fit::TMODEL::EDGE, "Auto fit: straight edge (chosen from the data)", "straight edge"};
    cases.push_back(t);
  }
  int n = 0;
  for (const TExampleCase& t : cases) {
    const examples::TProfile& p = *t.profile;
    SCOPED_TRACE(p.file);
    load(p);
    const TGeometry before = geometry();
    EXPECT_TRUE(w->AutofitButton->isEnabled());
    altA();
    const fit::autofit::TRESULT* r = w->autoResult();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->model, t.model);
    ASSERT_TRUE(r->ok()) << r->message.toStdString();
    ASSERT_NE(w->shownResult(), nullptr);
    const fit::fitresult::TRESULT& res = *w->shownResult();
    EXPECT_EQ(res.N, p.count);

    // Within 4 σ of the generating values.
    if (t.model == fit::TMODEL::EDGE) {
      EXPECT_LE(std::fabs(res.B[2] - p.x0), 4 * res.SIGMA[2]);
      EXPECT_LE(std::fabs(res.B[3] - p.vscale), 4 * res.SIGMA[3]);
    } else {
      EXPECT_LE(std::fabs(res.B[2] - p.k1), 4 * res.SIGMA[2]);
      EXPECT_LE(std::fabs(res.B[3] - p.x0), 4 * res.SIGMA[3]);
      if (t.model == fit::TMODEL::DOUBLE) {
        EXPECT_LE(std::fabs(res.B[5] - p.k2), 4 * res.SIGMA[5]);
      }
    }

    // The curve on the model from the first sample to the last, finely
    // enough for the fringes; the envelope for the double slit only.
    nlfit::TVECTOR b;
    nlfit::DIMVECTOR(b, 5);
    for (int k = 1; k <= 5; ++k) b[k] = r->fit.B[k];
    const nlfit::TREGFUNC model = fit::autofit::MODELFUNC(*r);
    EXPECT_TRUE(c->FitIChartLineSeries->active());
    EXPECT_GT(c->FitIChartLineSeries->count(), 1000);
    const QCPCurveDataContainer& curve = *c->FitIChartLineSeries->curve()->data();
    for (auto it = curve.constBegin(); it != curve.constEnd(); ++it)
      ASSERT_NEAR(it->value, model(it->key, b), 1e-9);
    const auto [lowest, highest] =
        std::minmax_element(&M.DATA_LIST[1], &M.DATA_LIST[M.DATANUM] + 1,
                            [](const state::DATA_T& a, const state::DATA_T& b) { return a.X < b.X; });
    EXPECT_DOUBLE_EQ(curve.constBegin()->key, lowest->X);
    EXPECT_DOUBLE_EQ((curve.constEnd() - 1)->key, highest->X);
    EXPECT_EQ(c->FitIChartLineSeries1->active(), t.model == fit::TMODEL::DOUBLE);

    // The lines: the slits' formula lines as Fit 1 / Fit 2 write them, then
    // the choice, the results; the edge's model line under the choice.
    const std::vector<Tmain::TOverlayLine> text = w->OVERLAYTEXT();
    const QStringList results = fit::fitresult::RESULTLINES(res, QLocale());
    size_t at = 0;
    if (t.model == fit::TMODEL::EDGE) {
      EXPECT_FALSE(text[0].written);
      EXPECT_EQ(text[0].html, QString::fromUtf8(t.chosen));
      EXPECT_TRUE(text[1].html.startsWith(QStringLiteral("I(x) = I<sub>0</sub>/2")));
      at = 2;
    } else {
      const bool two = t.model == fit::TMODEL::DOUBLE;
      ASSERT_EQ(text.size(), (two ? 5u : 4u) + results.size());
      for (size_t k = 0; k < (two ? 4u : 3u); ++k) EXPECT_TRUE(text[k].written) << k;
      EXPECT_EQ(text[0].html.contains(QStringLiteral("cos")), two);
      EXPECT_TRUE(
          text[1].html.startsWith(QStringLiteral("I<sub>0</sub>=") + state::numtext::GENERAL(res.B[1], 3)));
      at = two ? 4 : 3;
      EXPECT_EQ(text[at].html, QString::fromUtf8(t.chosen));
      EXPECT_FALSE(text[at].written);
      ++at;
    }
    ASSERT_GE(text.size(), at + static_cast<size_t>(results.size()));
    for (int k = 0; k < results.size(); ++k) EXPECT_EQ(text[at + static_cast<size_t>(k)].html, results[k]);
    // The dialogues' own parameters are not taken over.
    EXPECT_FALSE(F.FIT1B || F.FIT2B);

    // The residuals of this fit under the chart.
    expectStrip(p.count, res.S, [&](double x) { return model(x, b); });

    // Save image: the picture with the strip and the CSV beside it.
    ++n;
    click(w->SaveimageButton);
    ASSERT_TRUE(dialogs.log.isEmpty()) << dialogs.log.join(QLatin1Char('\n')).toStdString();
    expectStripInPicture(QImage(picture(n)));
    const std::vector<QStringList> rows = csvRows(n);
    auto value = [&](const char* name) {
      for (const QStringList& row : rows)
        if (row.value(0) == QLatin1String(name)) return row.value(1);
      return QStringLiteral("(no row)");
    };
    EXPECT_EQ(value("model"), QString::fromUtf8(t.csvModel));
    EXPECT_EQ(value("file"), QString::fromLatin1(p.file));
    EXPECT_EQ(value("N").toInt(), p.count);
    if (qEnvironmentVariableIsSet("VELMA_KEEP_PICTURES"))
      w->grab().save(QStringLiteral("/tmp/autofit_%1.png").arg(n));

    // Fit Esc. (beside Fit 1) removes the fit, its lines and the strip; the
    // chart is laid out as before.
    ASSERT_TRUE(w->FitescButton->isVisible());
    click(w->FitescButton);
    EXPECT_EQ(w->autoResult(), nullptr);
    EXPECT_EQ(w->shownResult(), nullptr);
    EXPECT_TRUE(w->OVERLAYTEXT().empty());
    EXPECT_FALSE(c->FitIChartLineSeries->active() || c->FitIChartLineSeries1->active());
    EXPECT_FALSE(c->residualsShown());
    EXPECT_TRUE(w->FitescButton->isHidden());
    EXPECT_TRUE(geometry() == before);
    EXPECT_EQ(c->positionAxis()->label(), QStringLiteral("X [mm]"));
    EXPECT_TRUE(c->positionAxis()->tickLabels());
  }
}

// Noise, a constant, three samples: one line says that no pattern was found;
// no curve, no strip, no CSV beside a picture; Fit Esc. removes the line.
TEST_F(AutoFitUi, NoPatternIsALineAndNoCurve) {
  std::vector<state::DATA_T> noise, constant, three;
  uint32_t state = 12345;
  for (int k = 0; k < 800; ++k) {
    state = state * 1664525u + 1013904223u;
    const double x = -20 + 0.05 * k;
    noise.push_back({x, 3.0 + 0.4 * ((state >> 8) / 16777216.0 - 0.5), 0, 0, k + 1.0});
    constant.push_back({x, 7.5, 0, 0, k + 1.0});
  }
  for (int k = 0; k < 3; ++k) three.push_back({-1.0 + k, 10.0 + 5 * (k % 2), 0, 0, k + 1.0});
  int n = 0;
  for (const auto& [name, samples] :
       {std::pair<const char*, const std::vector<state::DATA_T>*>{"noise", &noise},
        {"constant", &constant},
        {"three samples", &three}}) {
    SCOPED_TRACE(name);
    w->RESETWORKFLOWS();
    w->LOADDRAW(*samples);
    altA();
    ASSERT_NE(w->autoResult(), nullptr);
    EXPECT_EQ(w->autoResult()->model, std::nullopt);
    EXPECT_TRUE(overlayHas(QStringLiteral("Auto fit: no diffraction pattern found")));
    EXPECT_FALSE(c->FitIChartLineSeries->active());
    EXPECT_FALSE(c->residualsShown());
    EXPECT_EQ(w->shownResult(), nullptr);
    click(w->SaveimageButton);
    ++n;
    EXPECT_TRUE(QFile::exists(picture(n)));
    EXPECT_FALSE(QFile::exists(picture(n, "csv")));
    ASSERT_TRUE(w->FitescButton->isVisible());
    click(w->FitescButton);
    EXPECT_TRUE(w->OVERLAYTEXT().empty());
  }
}

// Offered while a profile is shown and no run or pick dialogue goes on; a
// finished dialogue gives way to it, a new dialogue removes it, and so do
// ReLoad and Start.
TEST_F(AutoFitUi, OfferedWithAProfileOutsideRunsAndPickDialogues) {
  EXPECT_FALSE(w->AutofitButton->isEnabled()) << "no profile";
  altA();
  EXPECT_EQ(w->autoResult(), nullptr);

  const examples::TProfile& p = examples::DOUBLE_SLIT;
  load(p);
  EXPECT_TRUE(w->AutofitButton->isEnabled());

  // During each pick dialogue: disabled, Alt+A changes nothing.
  for (QPushButton* start : {w->FitButton, w->FitButton2, w->FresnelButton}) {
    SCOPED_TRACE(start->text().toStdString());
    click(start);
    EXPECT_FALSE(w->AutofitButton->isEnabled());
    const QString caption = start->text();
    altA();
    EXPECT_EQ(w->autoResult(), nullptr);
    EXPECT_EQ(start->text(), caption);
    w->RESETWORKFLOWS();
    EXPECT_TRUE(w->AutofitButton->isEnabled());
  }

  // A finished Fit 2 is replaced by the automatic fit.
  click(w->FitButton2);
  for (double x : {p.x0 - PI / p.k1, p.x0, p.x0 + PI / 2 / p.k2, p.x0 + PI / p.k1}) {
    c->ChartConstantLine1->setPosition(x);
    if (x == p.x0 - PI / p.k1) c->ChartConstantLine2->setPosition(p.x0 + PI / p.k1);
    click(w->FitButton2);
  }
  ASSERT_EQ(w->fit2Step(), Tmain::TFit2Step::Shown);
  EXPECT_TRUE(w->AutofitButton->isEnabled());
  click(w->AutofitButton);
  EXPECT_EQ(w->fit2Step(), Tmain::TFit2Step::Idle);
  EXPECT_FALSE(F.FIT2B);
  ASSERT_NE(w->autoResult(), nullptr);
  EXPECT_TRUE(w->FitescButton2->isHidden());

  // A new dialogue removes it at once.
  click(w->FitButton);
  EXPECT_EQ(w->autoResult(), nullptr);
  EXPECT_FALSE(c->residualsShown());
  EXPECT_EQ(w->FitButton->caption(), QStringLiteral("Select interval"));
  w->RESETWORKFLOWS();

  // ReLoad of another file removes it.
  altA();
  ASSERT_NE(w->autoResult(), nullptr);
  load(examples::SINGLE_SLIT);
  EXPECT_EQ(w->autoResult(), nullptr);
  EXPECT_FALSE(c->residualsShown());
  EXPECT_TRUE(w->OVERLAYTEXT().empty());

  // Start (a run begins): removed and not offered during the run.
  altA();
  ASSERT_NE(w->autoResult(), nullptr);
  w->StartButtonClick();
  ASSERT_TRUE(w->acquisition().RUNNING());
  EXPECT_EQ(w->autoResult(), nullptr);
  EXPECT_FALSE(w->AutofitButton->isEnabled());
  w->acquisition().SETSTATE(acquire::TState::Idle);
}

// The strip under every written fit: Fit 1, Fit 2 and the Fresnel edge fit
// (s from the fit), and the Fresnel match alone when the edge fit refuses
// (s the RMS of data − match); gone after each Esc, the chart as before.
TEST_F(AutoFitUi, ResidualStripWithEveryFit) {
  {
    SCOPED_TRACE("Fit 1");
    const examples::TProfile& p = examples::SINGLE_SLIT;
    load(p);
    const TGeometry before = geometry();
    const double L = PI / p.k1;
    click(w->FitButton);
    c->ChartConstantLine1->setPosition(p.x0 - 2 * L);
    c->ChartConstantLine2->setPosition(p.x0 + 2 * L);
    click(w->FitButton);
    EXPECT_FALSE(c->residualsShown()) << "not during the picks";
    c->ChartConstantLine1->setPosition(p.x0);
    click(w->FitButton);
    c->ChartConstantLine3->setPosition(p.I0 + p.A + 5);
    click(w->FitButton);
    c->ChartConstantLine1->setPosition(p.x0 + L);
    click(w->FitButton);
    ASSERT_EQ(w->fit1Step(), Tmain::TFit1Step::Shown);
    expectStrip(F.NN1 - F.NN0, w->shownResult()->S, [this](double x) { return F.REGFUNC(x, F.B); });
    click(w->SaveimageButton);
    expectStripInPicture(QImage(picture(1)));
    click(w->FitescButton);
    EXPECT_FALSE(c->residualsShown());
    EXPECT_TRUE(geometry() == before);
  }
  {
    SCOPED_TRACE("Fit 2");
    const examples::TProfile& p = examples::DOUBLE_SLIT;
    load(p);
    const TGeometry before = geometry();
    click(w->FitButton2);
    c->ChartConstantLine1->setPosition(p.x0 - PI / p.k1);
    c->ChartConstantLine2->setPosition(p.x0 + PI / p.k1);
    click(w->FitButton2);
    for (double x : {p.x0, p.x0 + PI / 2 / p.k2, p.x0 + PI / p.k1}) {
      c->ChartConstantLine1->setPosition(x);
      click(w->FitButton2);
    }
    ASSERT_EQ(w->fit2Step(), Tmain::TFit2Step::Shown);
    expectStrip(F.NN1 - F.NN0, w->shownResult()->S, [this](double x) { return F.REGFUNC(x, F.B); });
    click(w->FitescButton2);
    EXPECT_FALSE(c->residualsShown());
    EXPECT_TRUE(geometry() == before);
  }
  const examples::TProfile& p = examples::STRAIGHT_EDGE;
  auto fresnel = [&] {
    click(w->FresnelButton);
    c->ChartConstantLine1->setPosition(p.x0 + 1.2172 * p.vscale);
    click(w->FresnelButton);
    c->ChartConstantLine1->setPosition(p.x0 + 2.3445 * p.vscale);
    click(w->FresnelButton);
    c->ChartConstantLine1->setPosition(p.x0 - 10);
    click(w->FresnelButton);
    ASSERT_EQ(w->fresnelStep(), Tmain::TFresnelStep::Shown);
  };
  {
    SCOPED_TRACE("Fresnel edge fit");
    load(p);
    const TGeometry before = geometry();
    fresnel();
    const fit::fitresult::TRESULT* r = w->shownResult();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->valid);
    nlfit::TVECTOR b;
    nlfit::DIMVECTOR(b, 5);
    for (int k = 1; k <= 5; ++k) b[k] = r->B[k];
    const nlfit::TREGFUNC model = fit::fitcore::MODELFUNC(fit::TMODEL::EDGE, r->side);
    expectStrip(r->N, r->S, [&](double x) { return model(x, b); });
    click(w->FresnelescButton);
    EXPECT_FALSE(c->residualsShown());
    EXPECT_TRUE(geometry() == before);
  }
  {
    SCOPED_TRACE("Fresnel match alone");
    // Four samples in the X range: too few for the edge fit, which refuses.
    std::vector<state::DATA_T> few;
    for (int k = 0; k < 4; ++k) {
      const double x = p.x0 + 1.2172 * p.vscale + 0.6 * k;
      few.push_back({x, 20.0 + 3 * k, 0, 0, k + 1.0});
    }
    w->LOADDRAW(few);
    fresnel();
    ASSERT_NE(w->shownResult(), nullptr);
    ASSERT_FALSE(w->shownResult()->valid);
    ASSERT_TRUE(c->residualsShown());
    const QCPGraphDataContainer& data = *c->residualGraph()->data();
    ASSERT_GT(data.size(), 0);
    double sum = 0;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) sum += it->value * it->value;
    EXPECT_DOUBLE_EQ(c->residualS(), std::sqrt(sum / data.size()));
    click(w->FresnelescButton);
    EXPECT_FALSE(c->residualsShown());
  }
}

// The button and the room for a second one beside it (to x = 196) lie in the
// free strip above the chart in both modes, clear of every control, those
// shown only at times included (the link status with Reconnect).
TEST(AutoFitLayout, ButtonInTheFreeStripInBothModes) {
  for (bool evaluation : {true, false}) {
    SCOPED_TRACE(evaluation ? "evaluation mode" : "acquisition mode");
    TWindowFixture f(evaluation);
    Tmain* w = f.window;
    testsupport::PASTSTARTUP(w);
    for (QWidget* shownAtTimes : std::initializer_list<QWidget*>{w->LinkStatusLabel, w->ReconnectButton})
      shownAtTimes->show();
    EXPECT_TRUE(w->AutofitButton->isVisible());
    const QRect room = w->AutofitButton->geometry().united(QRect(96, 4, 101, 32));
    EXPECT_LT(room.bottom(), w->IChart->geometry().top());
    EXPECT_TRUE(w->form()->rect().contains(room));
    for (QObject* o : w->form()->children()) {
      auto* other = qobject_cast<QWidget*>(o);
      if (!other || other == w->AutofitButton || other == w->FitFolderButton || !other->isVisible()) continue;
      EXPECT_FALSE(room.intersects(other->geometry()))
          << "covers " << other->metaObject()->className() << " at " << other->x() << "," << other->y();
    }
  }
}

}  // namespace
