// "Save image": picture names from the clock and the running counter, the
// JPEG itself, a folder that cannot be written, and the formula text in the
// exported picture. Export…: the chart as PDF, SVG and PNG for a report.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <optional>

#include "chart/chartexport.h"
#include "files/imagename.h"
#include "fit/fitunit.h"
#include "scripted_dialogs.h"

using testsupport::TScriptedDialogs;
using testsupport::TWindowFixture;

namespace {

QDateTime fixedNow;
QDateTime fixedClock() { return fixedNow; }

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    w = f.window;
    w->show();
    M.IMAGEDIRECTORY = tmp.path() + QStringLiteral("/");
    fixedNow = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 41));
    w->PICTURECLOCK = fixedClock;
  }
  QString file(const QString& name) const { return tmp.filePath(name); }

  QTemporaryDir tmp;
  TScriptedDialogs d;
  TWindowFixture f;
  Tmain* w = nullptr;
  state::TMeasurement& M = f.measurement;
};

TEST_F(Export, NamesComeFromTheClockAndTheCounter) {
  const struct {
    QDateTime now;
    int32_t imagenum;
    QStringList names;  // one per click
  } cases[] = {
      {QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)),
       0,
       {QStringLiteral("2024_3_5-9_7_1_image.jpg"), QStringLiteral("2024_3_5-9_7_2_image.jpg")}},
      {QDateTime(QDate(2025, 11, 12), QTime(10, 30, 59)),
       4,
       {QStringLiteral("2025_11_12-10_30_5_image.jpg")}},
      {QDateTime(QDate(2031, 12, 31), QTime(0, 0, 0)), 9, {QStringLiteral("2031_12_31-0_0_10_image.jpg")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.first().toStdString());
    fixedNow = c.now;
    M.IMAGENUM = c.imagenum;
    for (int i = 0; i < c.names.size(); ++i) QTest::mouseClick(w->SaveimageButton, Qt::LeftButton);
    EXPECT_EQ(M.IMAGENUM, c.imagenum + c.names.size());
    for (const QString& n : c.names) EXPECT_TRUE(QFile::exists(file(n))) << n.toStdString();
  }
  // One click, one file: nothing asked, nothing shown.
  EXPECT_TRUE(d.log.isEmpty());
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 4);
}

// Reads the start-of-frame header of a JPEG: marker, height, width, components.
struct FrameHeader {
  int marker = 0, height = 0, width = 0, components = 0;
};
FrameHeader frameHeader(const QByteArray& b) {
  FrameHeader h;
  int i = 2;  // after SOI
  while (i + 9 < b.size()) {
    if (static_cast<uchar>(b[i]) != 0xFF) return h;
    const int m = static_cast<uchar>(b[i + 1]);
    const int len = (static_cast<uchar>(b[i + 2]) << 8) | static_cast<uchar>(b[i + 3]);
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      h.marker = m;
      h.height = (static_cast<uchar>(b[i + 5]) << 8) | static_cast<uchar>(b[i + 6]);
      h.width = (static_cast<uchar>(b[i + 7]) << 8) | static_cast<uchar>(b[i + 8]);
      h.components = static_cast<uchar>(b[i + 9]);
      return h;
    }
    i += 2 + len;
  }
  return h;
}

TEST_F(Export, PictureIsABaselineColourJpegOfTheChart) {
  const QString taken = file(QStringLiteral("2024_3_5-9_7_1_image.jpg"));
  {
    QFile old(taken);  // an earlier file of the first name stays: the counter goes on
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("not a picture");
  }
  const QString name = file(QStringLiteral("2024_3_5-9_7_2_image.jpg"));
  M.DATANUM = 2;
  M.DATA_LIST[1] = {-20, 30, 0, 0, 1};
  M.DATA_LIST[2] = {20, 30, 0, 0, 2};
  w->REDRAW();
  w->SaveimageButtonClick();

  QFile earlier(taken);
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), QByteArray("not a picture"));
  QImageReader reader(name);
  EXPECT_EQ(reader.format(), QByteArray("jpeg"));
  EXPECT_EQ(reader.size(), QSize(696, 504));
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  EXPECT_FALSE(image.allGray());

  QFile raw(name);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const FrameHeader h = frameHeader(raw.readAll());
  EXPECT_EQ(h.marker, 0xC0) << "baseline";
  EXPECT_EQ(h.width, 696);
  EXPECT_EQ(h.height, 504);
  EXPECT_EQ(h.components, 3);
}

// A restart begins the counter again; a picture saved in the same minute as
// one of the earlier start (or beside a CSV of it) never replaces it: the
// counter goes on to the first name whose picture and CSV are both free.
TEST_F(Export, PicturesOfTwoStartsInOneMinuteNeverReplaceOneAnother) {
  QTest::mouseClick(w->SaveimageButton, Qt::LeftButton);
  const QString first = file(QStringLiteral("2024_3_5-9_7_1_image.jpg"));
  ASSERT_TRUE(QFile::exists(first));
  QFile f1(first);
  ASSERT_TRUE(f1.open(QIODevice::ReadOnly));
  const QByteArray firstBytes = f1.readAll();
  f1.close();
  // A CSV left by the earlier start under the second name.
  {
    QFile csv(file(QStringLiteral("2024_3_5-9_7_2_image.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("earlier results");
  }
  // The restart: fresh program state (the counter from 0), a new window, the
  // same folder, the same minute.
  TWindowFixture next;
  state::TMeasurement& M2 = next.measurement;
  ASSERT_EQ(M2.IMAGENUM, 0);
  M2.IMAGEDIRECTORY = tmp.path() + QStringLiteral("/");
  next.window->PICTURECLOCK = fixedClock;
  fixedNow = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 58));
  QTest::mouseClick(next.window->SaveimageButton, Qt::LeftButton);
  EXPECT_TRUE(d.log.isEmpty()) << d.log.join(QStringLiteral("; ")).toStdString();
  EXPECT_EQ(M2.IMAGENUM, 3);
  EXPECT_TRUE(QFile::exists(file(QStringLiteral("2024_3_5-9_7_3_image.jpg"))));
  ASSERT_TRUE(f1.open(QIODevice::ReadOnly));
  EXPECT_EQ(f1.readAll(), firstBytes) << "the earlier picture is untouched";
  QFile csv(file(QStringLiteral("2024_3_5-9_7_2_image.csv")));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_EQ(csv.readAll(), QByteArray("earlier results"));
  // A free name is kept as it is: the next picture is number 4.
  QTest::mouseClick(next.window->SaveimageButton, Qt::LeftButton);
  EXPECT_TRUE(QFile::exists(file(QStringLiteral("2024_3_5-9_7_4_image.jpg"))));
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 4);
}

// A missing picture folder is created (also several levels deep).
TEST_F(Export, MissingFolderIsCreated) {
  M.IMAGEDIRECTORY = tmp.path() + QStringLiteral("/prints/term 2/");
  QTest::mouseClick(w->SaveimageButton, Qt::LeftButton);
  EXPECT_TRUE(d.log.isEmpty()) << d.log.join(QStringLiteral("; ")).toStdString();
  EXPECT_TRUE(QFile::exists(M.IMAGEDIRECTORY + QStringLiteral("2024_3_5-9_7_1_image.jpg")));
}

// A folder that cannot be created (a file stands in its way).
TEST_F(Export, UnwritableFolderIsReportedAndTheCounterStaysRaised) {
  {
    QFile blocker(file(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  M.IMAGEDIRECTORY = tmp.path() + QStringLiteral("/blocker/prints/");
  QTest::mouseClick(w->SaveimageButton, Qt::LeftButton);
  const QString name = M.IMAGEDIRECTORY + QStringLiteral("2024_3_5-9_7_1_image.jpg");
  ASSERT_EQ(d.log.size(), 1);
  EXPECT_TRUE(d.log[0].startsWith(QStringLiteral("error:"))) << d.log[0].toStdString();
  EXPECT_TRUE(d.log[0].contains(QStringLiteral("Cannot write ") + name)) << d.log[0].toStdString();
  EXPECT_TRUE(d.log[0].contains(QString::fromLocal8Bit(std::strerror(ENOTDIR)))) << d.log[0].toStdString();
  EXPECT_EQ(M.IMAGENUM, 1);
  EXPECT_EQ(testsupport::terminatedCode(), -1);

  // The program carries on; the next picture gets the next number.
  M.IMAGEDIRECTORY = tmp.path() + QStringLiteral("/");
  QTest::mouseClick(w->SaveimageButton, Qt::LeftButton);
  EXPECT_EQ(d.log.size(), 1);
  EXPECT_TRUE(QFile::exists(file(QStringLiteral("2024_3_5-9_7_2_image.jpg"))));
}

// Dark pixels in a box of the picture.
int darkPixels(const QImage& image, const QRect& box) {
  int n = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) n += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
  return n;
}

TEST_F(Export, PictureShowsTheLabelsAtBothEndsOfTheXAxis) {
  const struct { double xmin, xmax; } cases[] = {{-100, 100}, {-105, 105}, {-20, 180}};
  chart::TIChart* c = w->IChart;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.xmax);
    c->setXMin(k.xmin);
    c->setXMax(k.xmax);
    c->replot();
    const QVector<double> ticks = c->positionAxis()->tickVector();
    ASSERT_FALSE(ticks.isEmpty());
    M.IMAGENUM = 0;
    w->SaveimageButtonClick();
    // Each restart of the counter goes on past the pictures written before.
    const QImage image(file(QStringLiteral("2024_3_5-9_7_%1_image.jpg").arg(M.IMAGENUM)));
    ASSERT_FALSE(image.isNull());
    // The label text lies a few pixels below the axis line, centred on its mark.
    const int top = c->axisRect()->bottom() + 6;
    for (double t : {ticks.first(), ticks.last()}) {
      const int x = qRound(c->positionAxis()->coordToPixel(t));
      EXPECT_GT(darkPixels(image, QRect(x - 8, top, 17, 14)), 5) << "label of " << t;
    }
  }
}

// Strongly blue pixels (the formula text) in the upper left part of the plot.
int bluePixels(const QImage& image) {
  int n = 0;
  for (int y = 5; y < 130; ++y)
    for (int x = 60; x < 450; ++x) {
      const QColor p = image.pixelColor(x, y);
      if (p.blue() > 160 && p.red() < 110 && p.green() < 110) ++n;
    }
  return n;
}

TEST_F(Export, PictureCarriesTheFormulaTextOfAShownFit) {
  w->fitState().B[1] = 40;
  w->fitState().B[2] = 0.62;
  w->fitState().B[3] = 4.2;
  w->fitState().B[4] = 1.5;
  w->fitState().B[5] = 0.62;
  w->fitState().FIT1B = true;
  w->fitState().FITERR = 0;
  w->IChart->FitIChartLineSeries->clear();  // only the text can be blue
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "fit shown" : "fit hidden");
    w->IChart->FitIChartLineSeries->setActive(shown);
    M.IMAGENUM = 0;
    w->SaveimageButtonClick();
    // Each restart of the counter goes on past the pictures written before.
    const QImage image(file(QStringLiteral("2024_3_5-9_7_%1_image.jpg").arg(M.IMAGENUM)));
    ASSERT_FALSE(image.isNull());
    if (shown)
      EXPECT_GT(bluePixels(image), 50);
    else
      EXPECT_EQ(bluePixels(image), 0);
  }
}

// Export… on a profile with its Auto fit: the dialog offers the measurement
// folder and the profile's name; PDF and SVG keep the result lines as text
// and the curve as vectors; PNG is as large as the asked resolution says.
class ExportChart : public Export {
 protected:
  void SetUp() override {
    Export::SetUp();
    TScriptedDialogs open;
    w->OPENMEASUREMENT(QStringLiteral(VELMA_EXAMPLES_DIR "/double_slit.txt"));
    w->AutofitButtonClick();
    ASSERT_NE(w->autoResult(), nullptr);
  }
  // A program's standard output, or nothing when it is not installed.
  static std::optional<QString> run(const QString& program, const QStringList& args) {
    if (QStandardPaths::findExecutable(program).isEmpty()) return std::nullopt;
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  // Exports through the menu's action with scripted answers.
  QStringList exportAs(const QString& name, std::optional<int> dpi = std::nullopt) {
    TScriptedDialogs d;
    d.exportFiles.push_back(name);
    if (dpi) d.numbers.push_back(*dpi);
    w->menu().exportChart->trigger();
    return d.log;
  }
};

TEST_F(ExportChart, PdfKeepsTheResultLinesAsText) {
  const QString pdf = file(QStringLiteral("report.pdf"));
  const QStringList asked = exportAs(pdf);
  ASSERT_FALSE(asked.isEmpty());
  EXPECT_EQ(asked[0], QStringLiteral("export:") + M.IMAGEDIRECTORY + QStringLiteral("double_slit.pdf"));
  ASSERT_EQ(asked.size(), 1) << asked.join(QLatin1Char('\n')).toStdString();
  ASSERT_TRUE(QFile::exists(pdf));
  const std::optional<QString> info = run(QStringLiteral("pdfinfo"), {pdf});
  const std::optional<QString> text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  if (!info || !text) GTEST_SKIP() << "pdfinfo and pdftotext (poppler-utils) are not installed";
  EXPECT_TRUE(info->contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info->toStdString();
  // The page is the chart's size: 696 x 504 px at 96 dpi = 522 x 378 pt.
  EXPECT_TRUE(info->contains(QStringLiteral("522 x 378 pts"))) << info->toStdString();
  // (pdftotext gives "fi" as its ligature, so the words after it are looked for.)
  EXPECT_TRUE(text->contains(QStringLiteral("double slit (chosen from the data)"))) << text->toStdString();
  EXPECT_TRUE(text->contains(QStringLiteral("R2 = 0.99"))) << text->toStdString();
  EXPECT_TRUE(text->contains(QStringLiteral("double_slit.txt"))) << "the caption";
  EXPECT_TRUE(text->contains(QStringLiteral("X [mm]"))) << "the axis title";
}

TEST_F(ExportChart, SvgHasTextElementsAndTheCurveAsLines) {
  const QString svg = file(QStringLiteral("report.svg"));
  exportAs(svg);
  QFile f(svg);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString xml = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(xml.contains(QStringLiteral("<text"))) << "text stays text";
  EXPECT_TRUE(xml.contains(QStringLiteral("Auto fit: double slit")));
  // The fitted curve is one line through many points, not a picture.
  EXPECT_FALSE(xml.contains(QStringLiteral("<image")));
  const QRegularExpression line(QStringLiteral("<(polyline|path)[^>]*(points|d)=\"([^\"]*)\""));
  int longest = 0;
  for (auto it = line.globalMatch(xml); it.hasNext();)
    longest = std::max(longest, static_cast<int>(it.next().captured(3).count(QLatin1Char(','))));
  EXPECT_GT(longest, 500);
}

TEST_F(ExportChart, PngHasTheAskedResolution) {
  const struct {
    std::optional<int> dpi;  // answered; none: the question cancelled
    QSize pixels;
  } cases[] = {{300, {2175, 1575}}, {150, {1088, 788}}, {std::nullopt, {}}};
  int n = 0;
  for (const auto& c : cases) {
    const QString png = file(QStringLiteral("report%1.png").arg(++n));
    const QStringList asked = exportAs(png, c.dpi);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[1].startsWith(QStringLiteral("number:Export|Resolution of the PNG picture [dpi]:|")));
    if (!c.dpi) {
      EXPECT_FALSE(QFile::exists(png)) << "cancelled: nothing written";
      continue;
    }
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), c.pixels);
    EXPECT_EQ(image.size(), chart::chartexport::PNGSIZE(w->IChart->size(), *c.dpi));
    EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, *c.dpi, 0.5);
    EXPECT_FALSE(image.allGray());
  }
  // The last resolution is offered next time.
  const QStringList asked = exportAs(file(QStringLiteral("again.png")), 300);
  ASSERT_EQ(asked.size(), 2);
  EXPECT_TRUE(asked[1].contains(QStringLiteral("|150 (30 to 600)"))) << asked[1].toStdString();
}

TEST_F(ExportChart, AFolderThatCannotBeWrittenIsSaid) {
  const QStringList asked = exportAs(QStringLiteral("/nonexistent-velmarisonde-test/report.pdf"));
  ASSERT_EQ(asked.size(), 2);
  EXPECT_TRUE(asked[1].startsWith(QStringLiteral("error:Export|"))) << asked[1].toStdString();
  EXPECT_TRUE(asked[1].contains(QStringLiteral("/nonexistent-velmarisonde-test/report.pdf")));
}

}  // namespace
