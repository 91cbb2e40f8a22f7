// Fit results in the window: the lines below the formula text, the
// experiment settings (kept across starts), the caption of an exported
// picture and the CSV written beside it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "csv_rows.h"
#include "example_params.h"
#include "files/imagename.h"
#include "fit/fitresult.h"
#include "fit/fitunit.h"
#include "nlfit/unlfit.h"
#include "scripted_dialogs.h"

using fit::fitunit::TFitState;
using testsupport::TScriptedDialogs;
using testsupport::TWindowFixture;

namespace {

constexpr double PI = 3.14159265358979323846;

QDateTime fixedNow;
QDateTime fixedClock() { return fixedNow; }

void clearSettings() {
  QSettings s(QStringLiteral("Velmarisonde"), QStringLiteral("Velmarisonde"));
  s.clear();
  s.sync();
}

class Results : public ::testing::Test {
 protected:
  static int fresh() {
    QLocale::setDefault(QLocale::c());
    clearSettings();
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
    M.IMAGEDIRECTORY = dir.path() + QStringLiteral("/");
    fixedNow = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 41));
    w->PICTURECLOCK = fixedClock;
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::system());
    clearSettings();
  }

  static void click(QWidget* b) { QTest::mouseClick(b, Qt::LeftButton); }
  static void type(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
  }

  void load(const examples::TProfile& p) {
    dialogs.openFiles.push_back(QStringLiteral(VELMA_EXAMPLES_DIR "/") + QString::fromLatin1(p.file));
    click(w->RedrawButton);
    ASSERT_EQ(M.DATANUM, p.count);
    dialogs.log.clear();
  }
  // The range as the user sets it with the edits (the fit placements follow it).
  void setRanges(double xlo, double xhi, double imax) {
    w->XminEdit->setNumber(std::round(xlo * 10) / 10);
    w->XmaxEdit->setNumber(std::round(xhi * 10) / 10);
    QTest::keyClick(w->XmaxEdit, Qt::Key_Return);
    w->IminEdit->setNumber(0);
    w->ImaxEdit->setNumber(imax);
    QTest::keyClick(w->ImaxEdit, Qt::Key_Return);
  }
  // Fit 1 with the lines put where the user would drag them.
  void fit1(double a, double b, double centre, double level, double minimum) {
    click(w->FitButton);
    c->ChartConstantLine1->setPosition(a);
    c->ChartConstantLine2->setPosition(b);
    click(w->FitButton);
    c->ChartConstantLine1->setPosition(centre);
    click(w->FitButton);
    c->ChartConstantLine3->setPosition(level);
    click(w->FitButton);
    c->ChartConstantLine1->setPosition(minimum);
    click(w->FitButton);
    ASSERT_EQ(w->FitButton->caption(), QStringLiteral("Fit 1"));
  }
  void fit2(double a, double b, double centre, double min1, double min2) {
    click(w->FitButton2);
    c->ChartConstantLine1->setPosition(a);
    c->ChartConstantLine2->setPosition(b);
    click(w->FitButton2);
    c->ChartConstantLine1->setPosition(centre);
    click(w->FitButton2);
    c->ChartConstantLine1->setPosition(min1);
    click(w->FitButton2);
    c->ChartConstantLine1->setPosition(min2);
    click(w->FitButton2);
    ASSERT_EQ(w->FitButton2->caption(), QStringLiteral("Fit 2"));
  }
  void fitDoubleSlit() {
    const examples::TProfile& p = examples::DOUBLE_SLIT;
    load(p);
    setRanges(p.x0 - 9, p.x0 + 13, 500);  // the curves stay low, below the text
    fit2(p.x0 - PI / p.k1, p.x0 + PI / p.k1, p.x0, p.x0 + PI / 2 / p.k2, p.x0 + PI / p.k1);
    ASSERT_EQ(F.FITERR, nlfit::OPTOK);
  }
  QString picture(int n) const { return dir.filePath(QStringLiteral("2024_3_5-9_7_%1_image.jpg").arg(n)); }
};

// Rows holding dark grey text (the results and the caption; the formula is
// blue, the warnings red) in the left part of the plot: the number of
// separate bands. A text row has many such pixels; a few come from sub- and
// superscripts and from the JPEG's colours around the blue text.
int greyBands(const QImage& image) {
  int count = 0, gap = 3;
  for (int y = 0; y < 380; ++y) {
    int grey = 0;
    for (int x = 80; x < 560; ++x) {
      const QColor p = image.pixelColor(x, y);
      const int spread = std::max({p.red(), p.green(), p.blue()}) - std::min({p.red(), p.green(), p.blue()});
      grey += qGray(p.rgb()) < 100 && spread < 40 ? 1 : 0;
    }
    if (grey >= 10) {
      if (gap >= 3) ++count;
      gap = 0;
    } else {
      ++gap;
    }
  }
  return count;
}

// The rows of a CSV file.
std::vector<QStringList> readCsv(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return testsupport::CSVROWS(QString::fromUtf8(f.readAll()));
}

QString csvValue(const std::vector<QStringList>& rows, const char* name, int column = 1) {
  for (const QStringList& r : rows)
    if (r.value(0) == QLatin1String(name)) return r.value(column);
  ADD_FAILURE() << "no row " << name;
  return QString();
}

TEST_F(Results, DoubleSlitResultOnTheChartInThePictureAndInTheCsv) {
  type(w->LambdaEdit, QStringLiteral("632.8"));
  type(w->DistanceEdit, QStringLiteral("1000"));
  EXPECT_EQ(w->LAMBDA(), 632.8);
  EXPECT_EQ(w->DISTANCE(), 1000.0);
  fitDoubleSlit();

  // The formula lines come first, exactly as before, in the title's font and
  // colour; the results, quality, b and g follow; nothing to warn about.
  const std::vector<Tmain::TOverlayLine> text = w->OVERLAYTEXT();
  const QStringList written = F.OVERLAYLINES();
  ASSERT_EQ(written.size(), 4);
  fit::fitresult::TRESULT r = F.RESULT;
  fit::fitresult::SETEXPERIMENT(r, 632.8, 1000);
  const QStringList results = fit::fitresult::RESULTLINES(r, QLocale());
  ASSERT_EQ(results.size(), 8);
  ASSERT_EQ(text.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    const Tmain::TOverlayLine& l = text[static_cast<size_t>(i)];
    EXPECT_EQ(l.written, i < 4);
    EXPECT_EQ(l.html, i < 4 ? written[i] : results[i - 4]);
    if (i < 4) {
      EXPECT_EQ(l.color, c->titleColor);
    }
  }
  EXPECT_TRUE(results[6].startsWith(QStringLiteral("b = ")));
  EXPECT_TRUE(results[7].startsWith(QStringLiteral("g = ")));
  const examples::TProfile& p = examples::DOUBLE_SLIT;
  EXPECT_NEAR(r.BW, 632.8e-6 * 1000 * p.k1 / PI * 1e3, 5 * r.SBW);
  EXPECT_NEAR(r.GS, 632.8e-6 * 1000 * p.k2 / PI * 1e3, 5 * r.SGS);

  // On screen: one band per result line; in the picture one more, the caption.
  const QImage screen = c->toPixmap(c->width(), c->height(), 1.0).toImage();
  if (qEnvironmentVariableIsSet("VELMA_KEEP_PICTURES"))
    screen.save(QStringLiteral("/tmp/results_screen.png"));
  const int shown = greyBands(screen);
  EXPECT_EQ(shown, 8);
  click(w->SaveimageButton);
  ASSERT_TRUE(dialogs.log.isEmpty()) << dialogs.log.join(QLatin1Char('\n')).toStdString();
  const QImage image(picture(1));
  ASSERT_FALSE(image.isNull());
  if (qEnvironmentVariableIsSet("VELMA_KEEP_PICTURES")) {
    QFile::remove(QStringLiteral("/tmp/results_export.jpg"));
    QFile::copy(picture(1), QStringLiteral("/tmp/results_export.jpg"));
  }
  EXPECT_EQ(greyBands(image), shown + 1);

  // The CSV beside it, same base name.
  const std::vector<QStringList> rows = readCsv(dir.filePath(QStringLiteral("2024_3_5-9_7_1_image.csv")));
  EXPECT_EQ(csvValue(rows, "file"), QStringLiteral("double_slit.txt"));
  EXPECT_EQ(csvValue(rows, "exported"), QStringLiteral("2024-03-05 09:07:41"));
  EXPECT_EQ(csvValue(rows, "model"), QStringLiteral("double slit"));
  EXPECT_EQ(csvValue(rows, "N").toInt(), F.NN1 - F.NN0);
  const char* params[6] = {"", "I0", "k1", "x0", "A", "k2"};
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(csvValue(rows, params[k]).toDouble(), F.B[k]) << params[k];
    EXPECT_EQ(csvValue(rows, params[k], 2).toDouble(), r.SIGMA[k]) << params[k];
  }
  EXPECT_EQ(csvValue(rows, "b").toDouble(), r.BW);
  EXPECT_EQ(csvValue(rows, "g").toDouble(), r.GS);
  EXPECT_EQ(csvValue(rows, "lambda").toDouble(), 632.8);
  EXPECT_EQ(csvValue(rows, "L").toDouble(), 1000.0);

  // After Fit Esc. no result is shown and a picture gets no CSV.
  click(w->FitescButton2);
  EXPECT_TRUE(w->OVERLAYTEXT().empty());
  click(w->SaveimageButton);
  EXPECT_TRUE(QFile::exists(picture(2)));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("2024_3_5-9_7_2_image.csv"))));
  EXPECT_EQ(greyBands(QImage(picture(2))), 1) << "the caption alone";
}

// The straight edge: the three picks of the match, then the least-squares
// fit from them; its curve over the match, its lines below the model line
// (λ from w with L filled in, L from w with only λ), its CSV rows beside a
// picture; Fresnel Esc. removes it all.
TEST_F(Results, StraightEdgeFittedAfterTheMatchWithLambdaFromW) {
  const examples::TProfile& p = examples::STRAIGHT_EDGE;
  // The example's w = 2.5 mm is √(λL/2) for a HeNe laser at this distance.
  const double L = std::round(2 * p.vscale * p.vscale / 632.8e-6 * 10) / 10;
  type(w->DistanceEdit, QString::number(L, 'f', 1));
  load(p);
  click(w->FresnelButton);
  c->ChartConstantLine1->setPosition(p.x0 + 1.2172 * p.vscale);  // first maximum
  click(w->FresnelButton);
  c->ChartConstantLine1->setPosition(p.x0 + 2.3445 * p.vscale);  // second maximum
  click(w->FresnelButton);
  c->ChartConstantLine1->setPosition(p.x0 - 10);  // deep in the shadow
  click(w->FresnelButton);
  ASSERT_EQ(w->fresnelStep(), Tmain::TFresnelStep::Shown);
  EXPECT_TRUE(c->FresnelChartLineSeries->active()) << "the match stays";
  EXPECT_TRUE(c->EdgeFitChartLineSeries->active());
  EXPECT_GT(c->EdgeFitChartLineSeries->count(), 100);

  ASSERT_NE(w->shownResult(), nullptr);
  fit::fitresult::TRESULT r = *w->shownResult();
  ASSERT_TRUE(r.valid);
  EXPECT_EQ(r.kind, fit::TMODEL::EDGE);
  EXPECT_EQ(r.side, 1);
  EXPECT_LE(std::fabs(r.B[2] - p.x0), 4 * r.SIGMA[2]);
  EXPECT_LE(std::fabs(r.B[3] - p.vscale), 4 * r.SIGMA[3]);
  fit::fitresult::SETEXPERIMENT(r, 0, L);
  EXPECT_LE(std::fabs(r.WLAMBDA - 632.8), 4 * r.SWLAMBDA) << r.WLAMBDA << " ± " << r.SWLAMBDA;

  // No written formula lines for the match: the model line, then the results.
  const std::vector<Tmain::TOverlayLine> text = w->OVERLAYTEXT();
  const QStringList results = fit::fitresult::RESULTLINES(r, QLocale());
  ASSERT_EQ(results.size(), 6);
  ASSERT_GE(text.size(), 8u);
  EXPECT_EQ(text[0].html, QStringLiteral("Straight edge, least squares:"));
  EXPECT_TRUE(text[1].html.endsWith(QStringLiteral("v = (x \u2212 edge)/w")));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(text[static_cast<size_t>(i + 2)].html, results[i]);
  EXPECT_TRUE(results[0].startsWith(QStringLiteral("edge = ")));
  EXPECT_TRUE(results[5].startsWith(QStringLiteral("\u03BB = 2w<sup>2</sup>/L = ")));

  // With only λ: L from w.
  type(w->DistanceEdit, QString());
  type(w->LambdaEdit, QStringLiteral("632.8"));
  EXPECT_TRUE(w->OVERLAYTEXT()[7].html.startsWith(QStringLiteral("L = 2w<sup>2</sup>/\u03BB = ")));

  if (qEnvironmentVariableIsSet("VELMA_KEEP_PICTURES"))
    w->grab().save(QStringLiteral("/tmp/edge_window.png"));
  click(w->SaveimageButton);
  ASSERT_TRUE(dialogs.log.isEmpty()) << dialogs.log.join(QLatin1Char('\n')).toStdString();
  const std::vector<QStringList> rows = readCsv(dir.filePath(QStringLiteral("2024_3_5-9_7_1_image.csv")));
  EXPECT_EQ(csvValue(rows, "model"), QStringLiteral("straight edge"));
  EXPECT_EQ(csvValue(rows, "edge").toDouble(), r.B[2]);
  EXPECT_EQ(csvValue(rows, "w", 2).toDouble(), r.SIGMA[3]);
  EXPECT_EQ(csvValue(rows, "side"), QStringLiteral("1"));
  EXPECT_NEAR(csvValue(rows, "L_w").toDouble(), L, 4 * csvValue(rows, "L_w", 2).toDouble());
  EXPECT_TRUE(csvValue(rows, "k1").isEmpty());

  click(w->FresnelescButton);
  EXPECT_FALSE(c->EdgeFitChartLineSeries->active());
  EXPECT_EQ(w->shownResult(), nullptr);
  EXPECT_TRUE(w->OVERLAYTEXT().empty());
}

// A result belongs to its finished fit: a new dialogue removes the result
// lines at once (its picks write start values, which no fit produced), a
// picture saved during the dialogue gets no CSV, and the next finished fit
// brings lines and CSV back.
TEST_F(Results, ANewDialogueShowsNoResultUntilItsFitEnds) {
  fitDoubleSlit();
  const auto resultLines = [this] {
    int n = 0;
    for (const Tmain::TOverlayLine& l : w->OVERLAYTEXT()) n += l.written ? 0 : 1;
    return n;
  };
  ASSERT_EQ(resultLines(), 6);  // no λ, L: no b, g
  const examples::TProfile& p = examples::DOUBLE_SLIT;
  click(w->FitButton2);
  EXPECT_EQ(resultLines(), 0);
  c->ChartConstantLine1->setPosition(p.x0 - PI / p.k1);
  c->ChartConstantLine2->setPosition(p.x0 + PI / p.k1);
  click(w->FitButton2);
  c->ChartConstantLine1->setPosition(p.x0);
  click(w->FitButton2);
  c->ChartConstantLine1->setPosition(p.x0 + PI / 2 / p.k2);
  click(w->FitButton2);  // "Select min1": the background goes into B
  EXPECT_EQ(resultLines(), 0);
  click(w->SaveimageButton);
  ASSERT_TRUE(dialogs.log.isEmpty()) << dialogs.log.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(QFile::exists(picture(1)));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("2024_3_5-9_7_1_image.csv"))));
  c->ChartConstantLine1->setPosition(p.x0 + PI / p.k1);
  click(w->FitButton2);  // "Select min2": the fit
  ASSERT_EQ(F.FITERR, nlfit::OPTOK);
  EXPECT_EQ(resultLines(), 6);
  click(w->SaveimageButton);
  const std::vector<QStringList> rows = readCsv(dir.filePath(QStringLiteral("2024_3_5-9_7_2_image.csv")));
  EXPECT_EQ(csvValue(rows, "A").toDouble(), F.B[4]);
}

// Fit 1 on an example with five clicks and no line moved: the fit runs on the
// default placements (centre at 0 mm, maximum line at the sample there), and
// the chart must say that the result cannot be trusted.
// Fit 1 of the single-slit example as loaded: the result lines do not hide
// the peak and its fringes. The block goes where it covers the fewest
// samples (here beside the peak, with L₁ under k₁), on screen and in the
// picture alike; the formula stays where it always was.
TEST_F(Results, ResultLinesLeaveTheDataInView) {
  const examples::TProfile& p = examples::SINGLE_SLIT;
  load(p);
  const double zero = PI / p.k1;
  fit1(p.x0 - 2 * zero, p.x0 + 2 * zero, p.x0, p.I0 + p.A + 5, p.x0 + zero);
  ASSERT_EQ(F.FITERR, nlfit::OPTOK);
  c->replot();
  const QRect block = w->resultBlockRect();
  ASSERT_FALSE(block.isEmpty());
  int covered = 0;
  for (int32_t i = 1; i <= M.DATANUM; ++i) {
    const QPoint at(static_cast<int>(std::lround(c->positionAxis()->coordToPixel(M.DATA_LIST[i].X))),
                    static_cast<int>(std::lround(c->intensityAxis()->coordToPixel(M.DATA_LIST[i].I))));
    covered += block.contains(at) ? 1 : 0;
  }
  EXPECT_LE(covered, M.DATANUM / 50) << "of " << M.DATANUM << " samples";
  // Under the formula, as before, the block would have hidden the peak.
  const int peakPixel = static_cast<int>(std::lround(c->positionAxis()->coordToPixel(p.x0)));
  EXPECT_FALSE(block.left() < peakPixel && peakPixel < block.right()) << "the block lies over the peak";
  // The picture (its caption one line more) keeps it off the peak too.
  click(w->SaveimageButton);
  const QRect inPicture = w->resultBlockRect();
  EXPECT_FALSE(inPicture.left() < peakPixel && peakPixel < inPicture.right())
      << "the block lies over the peak";
}

TEST_F(Results, UndraggedFitOneIsFlagged) {
  load(examples::SINGLE_SLIT);
  setRanges(-100, 100, 50);
  click(w->FitButton);
  click(w->FitButton);
  click(w->FitButton);
  click(w->FitButton);
  click(w->FitButton);
  ASSERT_EQ(w->FitButton->caption(), QStringLiteral("Fit 1"));
  bool warned = false;
  for (const Tmain::TOverlayLine& l : w->OVERLAYTEXT())
    warned = warned || l.html.startsWith(QStringLiteral("Warning:"));
  EXPECT_TRUE(warned);
}

// Rows holding the warnings' dark red: the number of separate bands and the
// rightmost such pixel.
struct RedText {
  int bands = 0;
  int right = -1;
};
RedText redText(const QImage& image) {
  RedText r;
  int gap = 3;
  for (int y = 0; y < image.height(); ++y) {
    int red = 0;
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      if (p.red() >= 120 && p.green() <= 70 && p.blue() <= 70) {
        ++red;
        r.right = std::max(r.right, x);
      }
    }
    if (red >= 3) {
      if (gap >= 3) ++r.bands;
      gap = 0;
    } else {
      ++gap;
    }
  }
  return r;
}

// A warning longer than the chart is wide wraps onto a second row inside the
// chart instead of running off its right edge.
TEST_F(Results, ALongWarningWrapsInsideTheChart) {
  const examples::TProfile& p = examples::SINGLE_SLIT;
  load(p);
  const double L = PI / p.k1;
  setRanges(p.x0 - 3 * L, p.x0 + 3 * L, 500);
  // The maximum line far below the peak: many samples are cut to it.
  fit1(p.x0 - 1.5 * L, p.x0 + 1.5 * L, p.x0, 0.6 * p.I0, p.x0 + L);
  std::vector<QString> warnings;
  for (const Tmain::TOverlayLine& l : w->OVERLAYTEXT())
    if (l.html.startsWith(QStringLiteral("Warning:"))) warnings.push_back(l.html);
  // The cut samples are said, and the model no longer describes the cut top
  // (the residuals say so too).
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(warnings[0].contains(QStringLiteral("the model does not describe the data")))
      << warnings[0].toStdString();
  EXPECT_TRUE(warnings[1].contains(QStringLiteral("were cut to it"))) << warnings[1].toStdString();
  // The curves drawn in red stay below the text: only the text's rows count.
  c->FitIChartLineSeries->clear();
  const QImage screen = c->toPixmap(c->width(), c->height(), 1.0).toImage();
  if (qEnvironmentVariableIsSet("VELMA_KEEP_PICTURES")) screen.save(QStringLiteral("/tmp/results_wrap.png"));
  const RedText red = redText(screen.copy(0, 0, screen.width(), c->axisRect()->top() + 200));
  // Each warning wraps onto a second row (the rows of one warning and the
  // next lie close: at least two bands of red text).
  EXPECT_GE(red.bands, 2);
  EXPECT_LT(red.right, c->width() - 5);
}

TEST_F(Results, AFailedCsvWriteIsReportedLikeAFailedSave) {
  const examples::TProfile& p = examples::SINGLE_SLIT;
  load(p);
  const double L = PI / p.k1;
  setRanges(p.x0 - 3 * L, p.x0 + 3 * L, 500);
  fit1(p.x0 - 1.5 * L, p.x0 + 1.5 * L, p.x0, 60, p.x0 + L);
  ASSERT_EQ(F.FITERR, nlfit::OPTOK);
  // The CSV's name is a link into a folder that does not exist: the name is
  // free, the picture is written, the CSV not.
  const QString csv = dir.filePath(QStringLiteral("2024_3_5-9_7_1_image.csv"));
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("no such folder/results.csv")), csv));
  click(w->SaveimageButton);
  EXPECT_TRUE(QFile::exists(picture(1)));
  ASSERT_EQ(dialogs.log.size(), 1);
  EXPECT_TRUE(dialogs.log[0].startsWith(QStringLiteral("error:Save image|Cannot write ") + csv +
                                        QStringLiteral(": ")))
      << dialogs.log[0].toStdString();
}

// A wavelength outside its physical limits gives no slit width or
// separation; the text on the chart says why instead.
TEST_F(Results, ASettingOutsideItsLimitsGivesNoSlitWidthAndSaysWhy) {
  type(w->LambdaEdit, QStringLiteral("632,8"));  // a comma in a point locale
  type(w->DistanceEdit, QStringLiteral("1000"));
  fitDoubleSlit();
  auto lines = [&] {
    QStringList out;
    for (const Tmain::TOverlayLine& l : w->OVERLAYTEXT()) out << l.html;
    return out.join(QLatin1Char('\n'));
  };
  EXPECT_TRUE(lines().contains(QStringLiteral("(slit width)"))) << lines().toStdString();
  EXPECT_TRUE(lines().contains(QStringLiteral("(slit separation)")));
  type(w->LambdaEdit, QStringLiteral("6328"));
  EXPECT_FALSE(lines().contains(QStringLiteral("(slit width)"))) << lines().toStdString();
  EXPECT_FALSE(lines().contains(QStringLiteral("(slit separation)")));
  EXPECT_TRUE(lines().contains(QStringLiteral("No b, g: Laser \u03BB: 6328 is outside 200 to 2000 nm")))
      << lines().toStdString();
}

// The sensor's aperture, typed like λ and L: Fit 2 and Auto fit average
// their models over it, the lines name it, and a refused text fits a point
// sensor with the box marked.
TEST_F(Results, TheSensorApertureIsFittedThroughAndNamed) {
  auto lines = [&] {
    QStringList out;
    for (const Tmain::TOverlayLine& l : w->OVERLAYTEXT()) out << l.html;
    return out.join(QLatin1Char('\n'));
  };
  type(w->ApertureEdit, QStringLiteral("0,05"));
  EXPECT_EQ(w->APERTURE(), 0.05);
  fitDoubleSlit();
  EXPECT_EQ(F.RESULT.APERTURE, 0.05);
  EXPECT_EQ(F.B[0], 0.05);
  EXPECT_TRUE(lines().contains(QStringLiteral("Sensor aperture 0.0500 mm"))) << lines().toStdString();
  // The residuals are those of the averaged model (its s, not the point model's).
  click(w->FitescButton2);
  click(w->AutofitButton);
  ASSERT_NE(w->autoResult(), nullptr);
  EXPECT_EQ(w->autoResult()->fit.result.APERTURE, 0.05);
  EXPECT_TRUE(lines().contains(QStringLiteral("Sensor aperture 0.0500 mm"))) << lines().toStdString();
  // Outside 0.001 to 10 mm: no aperture, the box says why.
  type(w->ApertureEdit, QStringLiteral("25"));
  EXPECT_EQ(w->APERTURE(), 0.0);
  click(w->AutofitButton);
  EXPECT_EQ(w->autoResult()->fit.result.APERTURE, 0.0);
  EXPECT_FALSE(lines().contains(QStringLiteral("Sensor aperture 0"))) << lines().toStdString();
  EXPECT_TRUE(lines().contains(QStringLiteral("No sensor aperture: 25 is outside 0.001 to 10 mm")) &&
              lines().contains(QStringLiteral("(fitted as a point sensor)")))
      << lines().toStdString();
  w->ApertureEdit->clearFocus();
  EXPECT_TRUE(w->ApertureEdit->toolTip().contains(QStringLiteral("outside")))
      << w->ApertureEdit->toolTip().toStdString();
  // Kept for the next start.
  type(w->ApertureEdit, QStringLiteral("0.2"));
  TWindowFixture next;
  EXPECT_EQ(next.window->APERTURE(), 0.2);
}

TEST_F(Results, SettingsAreKeptAcrossStartsOutsideTheUsersFolder) {
  // The test run's settings never lie in the user's home.
  const QSettings probe(QStringLiteral("Velmarisonde"), QStringLiteral("Velmarisonde"));
  EXPECT_FALSE(probe.fileName().startsWith(QDir::homePath())) << probe.fileName().toStdString();

  EXPECT_TRUE(w->LambdaEdit->text().isEmpty());
  EXPECT_EQ(w->LAMBDA(), 0.0);
  type(w->LambdaEdit, QStringLiteral("632.8"));
  type(w->DistanceEdit, QStringLiteral("1000"));
  {
    TWindowFixture next;
    EXPECT_EQ(next.window->LambdaEdit->text(), QStringLiteral("632.8"));
    EXPECT_EQ(next.window->DistanceEdit->text(), QStringLiteral("1000"));
    EXPECT_EQ(next.window->LAMBDA(), 632.8);
  }
  // Emptied or 0: not set, and not set at the next start either.
  type(w->LambdaEdit, QString());
  type(w->DistanceEdit, QStringLiteral("0"));
  EXPECT_EQ(w->DISTANCE(), 0.0);
  TWindowFixture next;
  EXPECT_TRUE(next.window->LambdaEdit->text().isEmpty());
  EXPECT_TRUE(next.window->DistanceEdit->text().isEmpty());
}

}  // namespace
