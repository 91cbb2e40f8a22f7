// The main window's measurement-file buttons: the save question before Quit,
// closing the window and ReLoad; the Save button; ReLoad with its display
// reset, its messages and the ranges it gives the chart.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "fit/fitunit.h"
#include "scripted_dialogs.h"

using state::DATA_T;
using testsupport::TScriptedDialogs;
using testsupport::TWindowFixture;

namespace {

const QString QUESTION = QStringLiteral("question:Save|Measurement is not saved! Save?");

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<cannot open>");
  return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

// Three samples whose lines are known by heart.
void storeThreeSamples(state::TMeasurement& M) {
  M.DATANUM = 3;
  M.DATA_LIST[1] = {-12.25, 3.1, 0, 0, 1.5};
  M.DATA_LIST[2] = {0.5, 40, 0.1, 0, 2};
  M.DATA_LIST[3] = {12.25, 7.125, 0.1, 0, 2.5};
}
const QByteArray THREESAMPLEFILE =
    "Time                X             I            Rate\r\n"
    "      1.500000    -12.250000      3.100000      0.000000\r\n"
    "      2.000000      0.500000     40.000000      0.100000\r\n"
    "      2.500000     12.250000      7.125000      0.100000\r\n";

int countPrefix(const QStringList& log, const QString& prefix) {
  int n = 0;
  for (const QString& s : log) n += s.startsWith(prefix) ? 1 : 0;
  return n;
}

// A window on fresh state whose program folder is /opt/velma/, a measurement
// folder chosen elsewhere, and a temporary folder for the files.
class FilesUi : public ::testing::Test {
 protected:
  void SetUp() override {
    M.EXEPATH = QStringLiteral("/opt/velma/velmarisonde");
    fixture = std::make_unique<TWindowFixture>(M);
    w = fixture->window;
    w->show();
    ASSERT_TRUE(tmp.isValid());
    M.SAVEDIRECTORY = tmp.path() + QStringLiteral("/");
  }
  void TearDown() override {
    fixture.reset();
    w = nullptr;
  }
  QString file(const char* name) const { return tmp.filePath(QString::fromLatin1(name)); }

  QTemporaryDir tmp;
  state::TMeasurement M;
  std::unique_ptr<TWindowFixture> fixture;
  Tmain* w = nullptr;
  TScriptedDialogs d;
};

// ----- the save question in front of Quit, closing the window and ReLoad -----

enum class Target { Cancel, Good, MissingFolder, DeviceFull };

QString targetPath(const QTemporaryDir& tmp, Target t) {
  switch (t) {
    case Target::Cancel: return QString();
    case Target::Good: return tmp.filePath(QStringLiteral("saved.txt"));
    case Target::MissingFolder: return tmp.filePath(QStringLiteral("no such folder/saved.txt"));
    case Target::DeviceFull: return QStringLiteral("/dev/full");
  }
  return QString();
}

const char* reasonOf(Target t) {
  switch (t) {
    case Target::MissingFolder: return std::strerror(ENOENT);
    case Target::DeviceFull: return std::strerror(ENOSPC);
    default: return "";
  }
}

enum class Action { Quit, Close, ReLoad };

struct QuestionCase {
  const char* name;
  bool unsaved;  // SAVEREQUEST before the action
  bool yes;      // answer to the question
  Target target;
  bool goesOn;  // the action continues (program ends / open dialog shown)
  bool unsavedAfter;
};

const QuestionCase QUESTIONCASES[] = {
    {"nothing unsaved: no question", false, false, Target::Cancel, true, false},
    {"No: goes on without a file", true, false, Target::Cancel, true, false},
    {"Yes, save cancelled: stays", true, true, Target::Cancel, false, true},
    {"Yes, saved: goes on", true, true, Target::Good, true, false},
    {"Yes, folder missing: stays", true, true, Target::MissingFolder, false, true},
    {"Yes, disk full: stays", true, true, Target::DeviceFull, false, true},
};

TEST_F(FilesUi, SaveQuestionDecidesWhetherTheActionGoesOn) {
  const struct {
    Action action;
    const char* name;
  } actions[] = {{Action::Quit, "Quit"}, {Action::Close, "close box"}, {Action::ReLoad, "ReLoad"}};
  for (const auto& a : actions) {
    for (const QuestionCase& c : QUESTIONCASES) {
      SCOPED_TRACE(std::string(a.name) + ": " + c.name);
      storeThreeSamples(M);
      M.SAVEREQUEST = c.unsaved;
      d.log.clear();
      d.questions = {c.yes};
      const QString target = targetPath(tmp, c.target);
      d.saveFiles = {target};
      QFile::remove(tmp.filePath(QStringLiteral("saved.txt")));
      testsupport::terminatedCode() = -1;

      switch (a.action) {
        case Action::Quit: QTest::mouseClick(w->QuitButton, Qt::LeftButton); break;
        case Action::Close: w->close(); break;
        case Action::ReLoad: QTest::mouseClick(w->RedrawButton, Qt::LeftButton); break;
      }

      QStringList expected;
      if (c.unsaved) expected << QUESTION;
      if (c.unsaved && c.yes) expected << QStringLiteral("save:/opt/velma/measures/");
      const bool failed = c.target == Target::MissingFolder || c.target == Target::DeviceFull;
      if (c.unsaved && c.yes && failed) {
        // One message naming the file and the system's reason.
        ASSERT_GE(d.log.size(), 3);
        EXPECT_TRUE(d.log[2].startsWith(QStringLiteral("error:"))) << d.log[2].toStdString();
        EXPECT_TRUE(d.log[2].contains(target)) << d.log[2].toStdString();
        EXPECT_TRUE(d.log[2].contains(QString::fromLocal8Bit(reasonOf(c.target)))) << d.log[2].toStdString();
        expected << d.log[2];
      }
      if (a.action == Action::ReLoad && c.goesOn) expected << QStringLiteral("open:") + M.SAVEDIRECTORY;
      EXPECT_EQ(d.log, expected);
      EXPECT_EQ(countPrefix(d.log, QStringLiteral("error:")), failed && c.unsaved && c.yes ? 1 : 0);
      if (a.action != Action::ReLoad) {
        EXPECT_EQ(testsupport::terminatedCode(), c.goesOn ? 0 : -1);
      }
      EXPECT_EQ(M.SAVEREQUEST, c.unsavedAfter);
      EXPECT_EQ(QFile::exists(tmp.filePath(QStringLiteral("saved.txt"))), c.target == Target::Good && c.yes);
      if (c.target == Target::Good && c.yes) {
        EXPECT_EQ(readAll(target), THREESAMPLEFILE);
      }
      // The samples themselves are never touched by the question.
      EXPECT_EQ(M.DATANUM, 3);
    }
  }
}

TEST_F(FilesUi, SaveButtonClearsTheFlagUnlessTheWriteFails) {
  const struct {
    const char* name;
    bool unsavedBefore;
    Target target;
    bool unsavedAfter;
  } cases[] = {
      {"cancelled", true, Target::Cancel, false},
      {"saved", true, Target::Good, false},
      {"saved, nothing pending", false, Target::Good, false},
      {"folder missing", true, Target::MissingFolder, true},
      {"disk full", true, Target::DeviceFull, true},
      {"disk full, nothing pending", false, Target::DeviceFull, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storeThreeSamples(M);
    M.SAVEREQUEST = c.unsavedBefore;
    M.SAVEFILE = QStringLiteral("earlier.txt");
    d.log.clear();
    d.saveFiles = {targetPath(tmp, c.target)};
    QFile::remove(tmp.filePath(QStringLiteral("saved.txt")));

    QTest::mouseClick(w->SaveButton, Qt::LeftButton);

    // No question: the button saves at once, from the start-up folder.
    ASSERT_GE(d.log.size(), 1);
    EXPECT_EQ(d.log[0], QStringLiteral("save:/opt/velma/measures/"));
    EXPECT_EQ(M.SAVEREQUEST, c.unsavedAfter);
    const bool failed = c.target == Target::MissingFolder || c.target == Target::DeviceFull;
    EXPECT_EQ(d.log.size(), failed ? 2 : 1);
    if (failed) {
      EXPECT_TRUE(d.log.last().contains(QString::fromLocal8Bit(reasonOf(c.target))));
    }
    if (c.target == Target::Good) {
      EXPECT_EQ(readAll(file("saved.txt")), THREESAMPLEFILE);
    }
    EXPECT_EQ(M.SAVEFILE,
              c.target == Target::Cancel ? QStringLiteral("earlier.txt") : targetPath(tmp, c.target));
  }
}

TEST_F(FilesUi, SaveReloadSaveIsByteIdentical) {
  const QString example = QStringLiteral(VELMA_EXAMPLES_DIR "/single_slit_falling.txt");
  d.openFiles = {example};
  QTest::mouseClick(w->RedrawButton, Qt::LeftButton);
  ASSERT_EQ(d.log, QStringList{QStringLiteral("open:") + M.SAVEDIRECTORY}) << "a whole file gives no message";
  ASSERT_EQ(M.DATANUM, 2001);  // every line of the file is a sample
  const std::vector<DATA_T> first(&M.DATA_LIST[1], &M.DATA_LIST[M.DATANUM + 1]);

  d.saveFiles = {file("a.txt"), file("b.txt")};
  w->SaveButtonClick();
  EXPECT_EQ(readAll(file("a.txt")), readAll(example)) << "the example is written back as it was";

  d.openFiles = {file("a.txt")};
  QTest::mouseClick(w->RedrawButton, Qt::LeftButton);
  ASSERT_EQ(M.DATANUM, 2001);
  for (int32_t i = 1; i <= M.DATANUM; ++i) {
    const DATA_T& a = first[static_cast<size_t>(i - 1)];
    const DATA_T& b = M.DATA_LIST[i];
    ASSERT_TRUE(a.X == b.X && a.I == b.I && a.RATE == b.RATE && a.MTIME == b.MTIME && a.STATUS == b.STATUS)
        << "entry " << i;
  }
  // Loading changes neither the last file name nor the flag.
  EXPECT_EQ(M.SAVEFILE, file("a.txt"));
  EXPECT_FALSE(M.SAVEREQUEST);

  w->SaveButtonClick();
  EXPECT_EQ(readAll(file("b.txt")), readAll(file("a.txt")));
}

TEST_F(FilesUi, ReloadDoesNothingDuringARun) {
  storeThreeSamples(M);
  w->acquisition().SETSTATE(acquire::TState::Running);
  M.SAVEREQUEST = true;
  writeBytes(file("m.txt"), THREESAMPLEFILE);
  d.questions = {false};
  d.openFiles = {file("m.txt")};
  QTest::mouseClick(w->RedrawButton, Qt::LeftButton);
  EXPECT_TRUE(d.log.isEmpty());
  EXPECT_TRUE(M.SAVEREQUEST);
  EXPECT_EQ(M.DATA_LIST[2].I, 40);
  w->acquisition().SETSTATE(acquire::TState::Idle);
}

// Puts the window into the state an earlier measurement leaves behind.
void dirtyDisplay(Tmain* w, bool fresnelActive) {
  chart::TIChart* c = w->IChart;
  for (chart::TConstantLine* l :
       {c->ChartConstantLine1, c->ChartConstantLine2, c->ChartConstantLine3, c->MarkerConstantLine})
    l->setActive(true);
  c->FitIChartLineSeries->setActive(true);
  c->FitIChartLineSeries1->setActive(true);
  c->FresnelChartLineSeries->setActive(fresnelActive);
  c->FresnelChartLineSeries->add(1, 1);
  c->FresnelChartLineSeries->add(2, 2);
  for (QWidget* b : {static_cast<QWidget*>(w->FitescButton), static_cast<QWidget*>(w->FitescButton2),
                     static_cast<QWidget*>(w->FresnelescButton)})
    b->show();
  w->FitButton->setCaption(QStringLiteral("Select maxpos"));
  w->FitButton2->setCaption(QStringLiteral("Select min1"));
  w->FresnelButton->setCaption(QStringLiteral("Select bg."));
  for (app::controls::TCDButton* b : {w->FitButton, w->FitButton2, w->FresnelButton})
    b->setColor(app::controls::clRed);
  w->getposButton->hide();
  w->fitState().FIT1B = w->fitState().FIT2B = w->fitState().FRESNELB = true;
}

// Everything that belonged to the earlier measurement goes, the Fresnel curve
// included: it was matched to the earlier profile.
TEST_F(FilesUi, ReloadResetsTheDisplayAndTheFresnelCurve) {
  writeBytes(file("m.txt"), THREESAMPLEFILE);
  for (bool fresnel : {true, false}) {
    SCOPED_TRACE(fresnel ? "Fresnel curve shown" : "Fresnel curve hidden");
    dirtyDisplay(w, fresnel);
    // A cancelled open dialog stops before anything is reset.
    d.openFiles = {QString()};
    w->RedrawButtonClick();
    EXPECT_TRUE(w->IChart->FitIChartLineSeries->active());
    EXPECT_TRUE(w->fitState().FIT1B);

    d.openFiles = {file("m.txt")};
    w->RedrawButtonClick();
    chart::TIChart* c = w->IChart;
    for (chart::TConstantLine* l :
         {c->ChartConstantLine1, c->ChartConstantLine2, c->ChartConstantLine3, c->MarkerConstantLine})
      EXPECT_FALSE(l->active());
    EXPECT_FALSE(c->FitIChartLineSeries->active());
    EXPECT_FALSE(c->FitIChartLineSeries1->active());
    EXPECT_FALSE(c->FresnelChartLineSeries->active());
    EXPECT_EQ(c->FresnelChartLineSeries->count(), 0);
    // A redraw (any range change) does not bring it back.
    w->REDRAW();
    EXPECT_FALSE(c->FresnelChartLineSeries->active());
    EXPECT_EQ(c->FresnelChartLineSeries->count(), 0);
    EXPECT_FALSE(w->FitescButton->isVisible());
    EXPECT_FALSE(w->FitescButton2->isVisible());
    EXPECT_FALSE(w->FresnelescButton->isVisible());
    EXPECT_EQ(w->FitButton->caption(), QStringLiteral("Fit 1"));
    EXPECT_EQ(w->FitButton2->caption(), QStringLiteral("Fit 2"));
    EXPECT_EQ(w->FresnelButton->caption(), QStringLiteral("Fresnel"));
    for (app::controls::TCDButton* b : {w->FitButton, w->FitButton2, w->FresnelButton})
      EXPECT_EQ(b->Color(), app::controls::clSilver);
    EXPECT_TRUE(w->getposButton->isVisible());
    EXPECT_FALSE(w->fitState().FIT1B);
    EXPECT_FALSE(w->fitState().FIT2B);
    EXPECT_FALSE(w->fitState().FRESNELB);
    EXPECT_EQ(M.DATANUM, 3);
  }
}

// Starting a run empties and hides the Fresnel curve as well, and ends its
// workflow (flag off, Esc button hidden).
TEST_F(FilesUi, RunStartRemovesTheFresnelCurve) {
  storeThreeSamples(M);
  dirtyDisplay(w, true);
  chart::TIChart* c = w->IChart;
  ASSERT_EQ(c->FresnelChartLineSeries->count(), 2);
  w->StartButtonClick();
  ASSERT_TRUE(w->acquisition().RUNNING());
  EXPECT_FALSE(c->FresnelChartLineSeries->active());
  EXPECT_EQ(c->FresnelChartLineSeries->count(), 0);
  EXPECT_FALSE(w->fitState().FRESNELB);
  EXPECT_TRUE(w->FresnelescButton->isHidden());
  w->REDRAW();
  EXPECT_EQ(c->FresnelChartLineSeries->count(), 0);
  w->StartButtonClick();  // Stop
  EXPECT_FALSE(w->acquisition().RUNNING());
  M.SAVEREQUEST = false;
}

TEST_F(FilesUi, FileThatCannotBeOpenedLeavesTheMeasurement) {
  storeThreeSamples(M);
  w->REDRAW();
  const int shown = w->IChart->IChartLineSeries->count();
  const double xmax = w->IChart->xMax(), imax = w->IChart->iMax();
  QDir(tmp.path()).mkdir(QStringLiteral("folder"));
  const struct {
    QString name;
    QString reason;
  } cases[] = {{file("missing.txt"), QString::fromLocal8Bit(std::strerror(ENOENT))},
               {file("folder"), QString()}};
  for (const auto& c : cases) {
    const QString& name = c.name;
    SCOPED_TRACE(name.toStdString());
    d.log.clear();
    d.openFiles = {name};
    w->RedrawButtonClick();
    ASSERT_EQ(d.log.size(), 2);
    EXPECT_TRUE(d.log[1].startsWith(QStringLiteral("error:"))) << d.log[1].toStdString();
    EXPECT_TRUE(d.log[1].contains(name));
    EXPECT_TRUE(d.log[1].contains(c.reason)) << d.log[1].toStdString();
    EXPECT_EQ(M.DATANUM, 3);
    EXPECT_EQ(M.DATA_LIST[1].X, -12.25);
    EXPECT_EQ(M.DATA_LIST[3].MTIME, 2.5);
    EXPECT_EQ(w->IChart->IChartLineSeries->count(), shown);
    EXPECT_EQ(w->IChart->xMax(), xmax);
    EXPECT_EQ(w->IChart->iMax(), imax);
  }
}

QByteArray manySamples(int n) {
  QByteArray b = "Time                X             I            Rate\r\n";
  for (int i = 1; i <= n; ++i)
    b += QByteArray::number(i) + " " + QByteArray::number(i % 200 - 100) + " 1 0\r\n";
  return b;
}

TEST_F(FilesUi, LoadingTellsWhatWasRead) {
  const struct {
    const char* name;
    QByteArray content;
    int32_t count;
    QStringList inMessage;  // empty: no message at all
  } cases[] = {
      {"whole file", THREESAMPLEFILE, 3, {}},
      {"whole file without header text", QByteArray("\r\n1 2 3 4\r\n5 6 7 8"), 2, {}},
      {"word in line 4",
       QByteArray("h\r\n1 2 3 4\r\n5 6 7 8\r\nabc 1 2 3\r\n9 9 9 9\r\n"),
       2,
       {QStringLiteral("2 samples loaded"), QStringLiteral("line 4")}},
      {"file ends inside a sample",
       QByteArray("h\r\n1 2 3 4\r\n5 6\r\n"),
       1,
       {QStringLiteral("1 sample loaded"), QStringLiteral("line 3")}},
      {"too long", manySamples(20001), 20000, {QStringLiteral("20000")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storeThreeSamples(M);
    M.DATA_LIST[5] = {7, 7, 7, 7, 7};
    writeBytes(file("m.txt"), c.content);
    d.log.clear();
    d.openFiles = {file("m.txt")};
    w->RedrawButtonClick();
    EXPECT_EQ(M.DATANUM, c.count);
    EXPECT_EQ(w->IChart->IChartLineSeries->count(), c.count);
    ASSERT_EQ(d.log.size(), c.inMessage.isEmpty() ? 1 : 2) << d.log.join(QLatin1Char('\n')).toStdString();
    if (c.inMessage.isEmpty()) continue;
    EXPECT_TRUE(d.log[1].contains(file("m.txt"))) << d.log[1].toStdString();
    for (const QString& part : c.inMessage) EXPECT_TRUE(d.log[1].contains(part)) << d.log[1].toStdString();
  }
  // The samples before the bad line are the ones of the file.
  writeBytes(file("m.txt"), "h\r\n1 2 3 4\r\n5 6 7 8\r\nabc 1 2 3\r\n");
  d.openFiles = {file("m.txt")};
  w->RedrawButtonClick();
  ASSERT_EQ(M.DATANUM, 2);
  EXPECT_EQ(M.DATA_LIST[2].MTIME, 5);
  EXPECT_EQ(M.DATA_LIST[2].X, 6);
  EXPECT_EQ(M.DATA_LIST[2].I, 7);
  EXPECT_EQ(M.DATA_LIST[2].RATE, 8);
}

// A file that yields no sample at all leaves the profile on screen, its
// ranges and its fit as they were; the message says why nothing was loaded.
TEST_F(FilesUi, FileWithoutSamplesLeavesTheProfileAndItsFit) {
  const struct {
    const char* name;
    QByteArray content;
    const char* why;
  } cases[] = {
      {"empty", QByteArray(), "the file is empty"},
      {"header only", QByteArray("Time                X             I            Rate\r\n"),
       "nothing follows its first line"},
      {"header and blank lines", QByteArray("Time\r\n\r\n  \r\n"), "nothing follows its first line"},
      {"unreadable from the first sample", QByteArray("h\r\n1 2 x3 4\r\n5 6 7 8\r\n"),
       "line 2 could not be read"},
      {"binary",
       QByteArray("\x7f"
                  "ELF\x02\x01\x01\x00\x00\x00\x00\x00\r\n\x01\x02",
                  16),
       "not a plain text file"},
      {"UTF-16", QByteArray(), "not a plain text file"},  // its bytes are made below
  };
  // A measurement as UTF-16 text (little endian, with its byte order mark).
  QByteArray utf16("\xff\xfe");
  for (const QChar ch : QStringLiteral("Time X I Rate\r\n1 2 3 4\r\n5 6 7 8\r\n")) {
    utf16.append(static_cast<char>(ch.unicode() & 0xff));
    utf16.append(static_cast<char>(ch.unicode() >> 8));
  }
  d.openFiles = {QStringLiteral(VELMA_EXAMPLES_DIR "/single_slit.txt")};
  w->RedrawButtonClick();
  const int32_t n = M.DATANUM;
  ASSERT_GT(n, 1000);
  const DATA_T last = M.DATA_LIST[n];
  // A finished Fit 1 on it, with its curve.
  w->fitState().FIT1B = true;
  w->IChart->FitIChartLineSeries->setActive(true);
  w->IChart->FitIChartLineSeries->add(1, 2);
  const double xmin = w->IChart->xMin(), xmax = w->IChart->xMax(), imax = w->IChart->iMax();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(file("m.txt"), QByteArray(c.name) == "UTF-16" ? utf16 : c.content);
    d.log.clear();
    d.openFiles = {file("m.txt")};
    w->RedrawButtonClick();
    ASSERT_EQ(d.log.size(), 2) << d.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(d.log[1].startsWith(QStringLiteral("info:"))) << d.log[1].toStdString();
    EXPECT_TRUE(d.log[1].contains(file("m.txt") + QStringLiteral(" holds no readable samples: ")))
        << d.log[1].toStdString();
    EXPECT_TRUE(d.log[1].contains(QString::fromLatin1(c.why))) << d.log[1].toStdString();
    EXPECT_TRUE(d.log[1].contains(QStringLiteral("The profile on screen stays as it was.")));
    EXPECT_EQ(M.DATANUM, n);
    EXPECT_EQ(M.DATA_LIST[n].X, last.X);
    EXPECT_EQ(M.DATA_LIST[n].I, last.I);
    EXPECT_EQ(w->IChart->IChartLineSeries->count(), n);
    EXPECT_EQ(w->IChart->xMin(), xmin);
    EXPECT_EQ(w->IChart->xMax(), xmax);
    EXPECT_EQ(w->IChart->iMax(), imax);
    EXPECT_TRUE(w->fitState().FIT1B);
    EXPECT_TRUE(w->IChart->FitIChartLineSeries->active());
    EXPECT_EQ(w->IChart->FitIChartLineSeries->count(), 1);
    EXPECT_EQ(w->measurementFile, QStringLiteral("single_slit.txt"));
  }
}

// ----- ranges after loading ---------------------------------------------------

QByteArray sampleFile(const std::vector<std::pair<double, double>>& xi) {
  QByteArray b = "Time                X             I            Rate\r\n";
  double t = 0;
  for (const auto& p : xi)
    b += QByteArray::number(t += 0.5) + " " + QByteArray::number(p.first, 'f', 6) + " " +
         QByteArray::number(p.second, 'f', 6) + " 0.1\r\n";
  return b;
}

// Both X ends come from the smallest and the largest X, each moved out by
// 2.5 % of the span, whichever way the stage moved (a record without span:
// 1 mm either side); the axis equals its edits (the previous file's left end
// is gone) and every sample lies inside.
TEST_F(FilesUi, LoadedFileShowsEverySample) {
  const struct {
    const char* name;
    std::vector<std::pair<double, double>> xi;  // X, I of entries 1..n
    double xminEdit, xmaxEdit, imaxEdit, iaxisMax;
    bool allInside;
  } cases[] = {
      // Rising from negative to positive: the written numbers. The largest
      // intensity is the newest sample: it counts.
      {"-100 to 100", {{-100, 2}, {-50, 8}, {0, 30}, {50, 8}, {100, 42}}, -105, 105, 42, 44.1, true},
      {"falling X", {{20, 1}, {0, 12}, {-20, 3}}, -21, 21, 12, 12.6, true},
      {"all positive", {{2, 1}, {10, 12}, {22, 3}}, 1.5, 22.5, 12, 12.6, true},
      {"all positive, falling", {{22, 1}, {10, 12}, {2, 3}}, 1.5, 22.5, 12, 12.6, true},
      {"all negative", {{-22, 1}, {-10, 12}, {-2, 3}}, -22.5, -1.5, 12, 12.6, true},
      // Far from zero the margin stays a margin, not 40 % of the chart.
      {"far positive", {{150, 1}, {155, 12}, {160, 3}}, 149.75, 160.25, 12, 12.6, true},
      // Starting at zero: room on the left too, for a fit interval there.
      {"starting at zero", {{0, 1}, {25, 12}, {50, 3}}, -1.25, 51.25, 12, 12.6, true},
      {"one sample", {{5, 10}}, 4, 6, 10, 10.5, true},
      {"one sample at 0", {{0, 10}}, -1, 1, 10, 10.5, true},
      {"no span", {{7, 10}, {7, 11}}, 6, 8, 11, 11.55, true},
      // The edits' limits cap the ends; samples beyond them stay outside.
      {"edits limited", {{-250, 1500}, {0, 3}, {250, 2}}, -200, 200, 1000, 1575, false},
  };
  for (bool evaluation : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (evaluation ? " (evaluation)" : " (acquisition)"));
      M.EVAULB = evaluation;
      M.CURDATA = {1, 1, 1, 1, 1};
      // What an earlier file left: a left end the new one must not keep.
      w->IChart->setXMin(-7);
      w->IChart->setXMax(-6);
      w->IminEdit->setNumber(3);
      writeBytes(file("m.txt"), sampleFile(c.xi));
      d.openFiles = {file("m.txt")};
      w->RedrawButtonClick();
      const int32_t n = static_cast<int32_t>(c.xi.size());
      ASSERT_EQ(M.DATANUM, n);
      chart::TIChart* ch = w->IChart;
      EXPECT_NEAR(w->XminEdit->number(), c.xminEdit, 1e-6);
      EXPECT_NEAR(w->XmaxEdit->number(), c.xmaxEdit, 1e-6);
      EXPECT_EQ(ch->xMin(), w->XminEdit->number());
      EXPECT_EQ(ch->xMax(), w->XmaxEdit->number());
      EXPECT_EQ(ch->iMin(), 0);
      EXPECT_DOUBLE_EQ(ch->iMax(), c.iaxisMax);
      EXPECT_DOUBLE_EQ(w->ImaxEdit->number(), c.imaxEdit);
      EXPECT_EQ(w->IminEdit->number(), 0);
      if (c.allInside) {
        for (const auto& p : c.xi) EXPECT_TRUE(ch->inRanges(p.first, p.second)) << p.first;
      }
      // Every sample is in the series, the ones outside the ranges too.
      EXPECT_EQ(ch->IChartLineSeries->count(), n);
      if (evaluation) {
        EXPECT_EQ(M.CURDATA.X, c.xi.back().first);
        EXPECT_EQ(M.CURDATA.I, c.xi.back().second);
        EXPECT_EQ(M.CURDATA.MTIME, 0.5 * n);
      } else {
        EXPECT_EQ(M.CURDATA.X, 1);
      }
    }
  }
  M.EVAULB = true;
}

// The falling-X example is on the chart right after loading: its samples are
// drawn inside the plot, none left out.
TEST_F(FilesUi, FallingExampleIsVisibleAfterLoading) {
  d.openFiles = {QStringLiteral(VELMA_EXAMPLES_DIR "/single_slit_falling.txt")};
  w->RedrawButtonClick();
  ASSERT_GT(M.DATANUM, 1000);
  ASSERT_GT(M.DATA_LIST[1].X, M.DATA_LIST[M.DATANUM].X) << "a record with falling X";
  int inside = 0;
  for (int32_t i = 1; i <= M.DATANUM; ++i)
    inside += w->IChart->inRanges(M.DATA_LIST[i].X, M.DATA_LIST[i].I) ? 1 : 0;
  EXPECT_EQ(inside, M.DATANUM);
}

}  // namespace
