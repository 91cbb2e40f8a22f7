// Acquisition end to end: the real main window, built in acquisition mode,
// finds the instrument simulator on a pseudo-terminal linked as COM3 in its
// ports folder, and the tests drive it through its buttons, its edits and its
// acquisition tick. What the program sent is read back from the simulator's
// command log; a marker line sent behind the program's commands tells when
// everything sent before it has arrived, so no test waits a fixed time.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "acquire/acquisition.h"
#include "app/tmain.h"
#include "files/measfile.h"
#include "fit/fitunit.h"
#include "link/comusb.h"
#include "scripted_dialogs.h"
#include "simharness.h"
#include "state/mainunit.h"
#include "state/numtext.h"

namespace {

using mainunit::CURDATA;
using mainunit::DATA_LIST;
using mainunit::DATA_T;
using mainunit::DATANUM;
using simharness::SimProcess;

const QString SAVEQUESTION = QStringLiteral("question:Save|Measurement is not saved! Save?");
const QString NOUSB = QStringLiteral("info:Cannot connect to USB");

// Scripted dialogs that also mark in the instrument's log the moment the save
// question is asked, so the order of question and commands can be checked.
class MarkingDialogs : public testsupport::TScriptedDialogs {
 public:
  bool Question(QWidget* parent, const QString& title, const QString& text) override {
    comusb::SENDUSB(QByteArrayLiteral("ASKED"));
    return TScriptedDialogs::Question(parent, title, text);
  }
};

std::vector<DATA_T> recorded() { return std::vector<DATA_T>(&DATA_LIST[1], &DATA_LIST[1] + DATANUM); }

// The four numbers a measurement file keeps.
bool sameInFile(const DATA_T& a, const DATA_T& b) {
  return a.MTIME == b.MTIME && a.X == b.X && a.I == b.I && a.RATE == b.RATE;
}

class AcqE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.path() + "/ports");
    QDir().mkpath(dir.path() + "/measures");
    // The program's folder is the temporary one: its ports/ holds the link.
    mainunit::EXEPATH = dir.path() + "/velmarisonde";
    comusb::SYSTEMDEVDIR = dir.path() + "/no-system-devices/";
    simharness::RESETPAUSES();
    comusb::PAUSE = simharness::TESTPAUSE;
    QLocale::setDefault(QLocale::c());
  }
  void TearDown() override {
    delete window;
    window = nullptr;
    delete app::connectform;
    app::connectform = nullptr;
    acquire::RESETREADER();
    comusb::CLOSEUSB();
    sim.reset();
    comusb::PAUSE = comusb::REALPAUSE;
    comusb::INSTALLDIR.clear();
    comusb::SYSTEMDEVDIR = QStringLiteral("/dev/");
    mainunit::EXEPATH.clear();
    mainunit::RESETSTATE();
    mainunit::EVAULB = true;
    QLocale::setDefault(QLocale::c());
  }

  void startSim(const QStringList& options) {
    sim = std::make_unique<SimProcess>();
    const QString log = dir.path() + "/commands.log";
    ASSERT_TRUE(sim->start(dir.path() + "/ports", QStringLiteral("COM3"), log, options));
    simharness::WATCHEDLOGS << log;
  }

  // Builds the main window in acquisition mode; its creation searches for the
  // instrument. The start-up timer (folder question) is stopped, and so is
  // the acquisition timer: the tests tick themselves unless they restart it.
  void openWindow() {
    mainunit::RESETSTATE();
    mainunit::EVAULB = false;
    testsupport::terminatedCode() = -1;
    app::TERMINATE = testsupport::recordTerminate;
    window = new Tmain;
    timerStartedAtCreation = window->Timer->isActive();
    window->Timer1->stop();
    window->Timer->stop();
    simharness::REALPOLLS = true;  // the lines of a frame are waited for as in the program
  }

  // One acquisition tick; true when it read a frame. The rate field, which
  // the program stores but never evaluates, carries a marker through the
  // tick: only a frame overwrites it.
  bool tick() {
    const double rate = CURDATA.RATE;
    CURDATA.RATE = std::numeric_limits<double>::quiet_NaN();
    window->TimerTimer();
    QCoreApplication::processEvents();
    if (std::isnan(CURDATA.RATE)) {
      CURDATA.RATE = rate;
      return false;
    }
    return true;
  }

  // Ticks until cond holds (checked before each tick); each tick is handed to
  // check. False after 20 s without it.
  bool tickUntil(const std::function<bool()>& cond, const std::function<void(bool frame)>& check = {}) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
      if (t.elapsed() > 20000) return false;
      const bool frame = tick();
      if (check) check(frame);
      if (!frame) QThread::msleep(1);  // nothing waiting: let the instrument talk
    }
    return true;
  }
  bool tickFrames(int n) {
    int frames = 0;
    return tickUntil([&] { return frames >= n; }, [&](bool frame) { frames += frame ? 1 : 0; });
  }

  // The command lines the instrument received since the last call, in order.
  // A marker sent now comes after everything the program sent before.
  QStringList sent() {
    const QString mark = QStringLiteral("MARK%1").arg(++marks);
    comusb::SENDUSB(mark.toLatin1());
    QElapsedTimer t;
    t.start();
    QStringList all = sim->logLines();
    while (!all.contains(mark)) {
      if (t.elapsed() > 10000) {
        ADD_FAILURE() << "the marker never reached the instrument";
        return all;
      }
      QThread::msleep(1);
      all = sim->logLines();
    }
    const int at = static_cast<int>(all.indexOf(mark));
    QStringList out = all.mid(seen, at - seen);
    seen = at + 1;
    return out;
  }

  // Starts a run after the first frame told where the stage is.
  void startRun() {
    ASSERT_TRUE(tickFrames(1));
    window->StartButton->click();
    ASSERT_TRUE(mainunit::RUNNING);
  }

  QTemporaryDir dir;
  MarkingDialogs dialogs;
  std::unique_ptr<SimProcess> sim;
  Tmain* window = nullptr;
  bool timerStartedAtCreation = false;
  int marks = 0;
  int seen = 0;
};

const QStringList STARTUPLINES = {"RESET", "START 0", "VEL 2", "GETDATA 1"};
// A fast stage and frame stream for runs: 20 mm/s, 50 frames/s, exact intensities.
const QStringList FAST = {"--rate", "50", "--time-scale", "10", "--noise", "0"};

TEST_F(AcqE2E, ConnectsAtStartUpAndTheTimerKeepsTheReadoutsCurrent) {
  startSim({"--rate", "20", "--start-x", "-12.34"});
  openWindow();
  EXPECT_TRUE(mainunit::CONNECTED);
  EXPECT_EQ(comusb::DEVICE, QString("COM3"));
  EXPECT_TRUE(timerStartedAtCreation);
  EXPECT_EQ(sent(), STARTUPLINES);

  window->Timer->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->XOut->text() == "X=-12.340mm"; }, 10000))
      << window->XOut->text().toStdString();
  EXPECT_EQ(window->Status->text(), QString("Status on"));
  EXPECT_EQ(window->MoveButton->Caption(), QString("Move"));
  EXPECT_EQ(window->IEdit->text(), acquire::ITEXT(CURDATA));
  EXPECT_GT(CURDATA.I, 0);
  EXPECT_EQ(CURDATA.RATE, 2.0);
  EXPECT_EQ(DATANUM, 0) << "no run, no samples";
  window->Timer->stop();
  EXPECT_TRUE(dialogs.log.isEmpty());
}

// A run: Start sends the run settings and the scan, frames with a time are
// recorded and plotted, frames without one only move the read-outs; Stop
// ends it; the saved file holds every sample and loads back the same.
TEST_F(AcqE2E, RunRecordsTimedFramesAndTheSavedFileLoadsBackTheSame) {
  startSim(FAST);
  openWindow();
  EXPECT_EQ(sent(), STARTUPLINES);
  window->StepsizeEdit->SetValue(1.0);  // the stage moves 0.4 mm per frame: most frames carry no time
  startRun();
  EXPECT_EQ(sent(), QStringList({"VEL 2.000", "STEPSIZE 1.000", "START 1", "MOV -200"}));
  EXPECT_EQ(window->StartButton->Caption(), QString("Stop"));
  EXPECT_TRUE(mainunit::SAVEREQUEST);
  EXPECT_EQ(DATANUM, 0);

  int untimed = 0;
  ASSERT_TRUE(tickUntil([] { return DATANUM >= 12; },
                        [&, before = DATANUM](bool frame) mutable {
                          if (frame && CURDATA.MTIME > 0) {
                            EXPECT_EQ(DATANUM, before + 1);
                            EXPECT_EQ(DATA_LIST[DATANUM].X, CURDATA.X);
                            EXPECT_EQ(DATA_LIST[DATANUM].MTIME, CURDATA.MTIME);
                          } else {
                            EXPECT_EQ(DATANUM, before);
                            untimed += frame ? 1 : 0;
                          }
                          if (frame) {
                            EXPECT_EQ(window->XOut->text(), acquire::XTEXT(CURDATA));
                            EXPECT_EQ(window->IEdit->text(), acquire::ITEXT(CURDATA));
                          }
                          before = DATANUM;
                        }));
  EXPECT_GT(untimed, 0);
  EXPECT_EQ(window->IChart->IChartLineSeries->Count(), DATANUM) << "every sample lies inside the ranges";
  for (int32_t i = 2; i <= DATANUM; ++i) {
    EXPECT_LT(DATA_LIST[i].X, DATA_LIST[i - 1].X) << i;
    EXPECT_GT(DATA_LIST[i].MTIME, DATA_LIST[i - 1].MTIME) << i;
  }

  window->StartButton->click();
  EXPECT_EQ(sent(), QStringList({"START 0", "HLD 0"}));
  EXPECT_FALSE(mainunit::RUNNING);
  EXPECT_EQ(window->StartButton->Caption(), QString("Start"));
  EXPECT_TRUE(mainunit::SAVEREQUEST);

  // Outside a run even timed frames only move the read-outs.
  const std::vector<DATA_T> run = recorded();
  comusb::SENDUSB(QByteArrayLiteral("START 1"));
  ASSERT_TRUE(tickUntil([] { return CURDATA.MTIME > 0; }));
  ASSERT_TRUE(tickFrames(3));
  comusb::SENDUSB(QByteArrayLiteral("START 0"));
  ASSERT_EQ(recorded().size(), run.size());

  const QString path = dir.path() + "/measures/run.txt";
  dialogs.saveFiles.push_back(path);
  window->SaveButton->click();
  EXPECT_FALSE(mainunit::SAVEREQUEST);
  std::vector<DATA_T> fromFile;
  const measfile::ReadResult r = measfile::READFILE(path, fromFile);
  ASSERT_TRUE(r.opened);
  ASSERT_EQ(fromFile.size(), run.size());
  for (size_t k = 0; k < run.size(); ++k) EXPECT_TRUE(sameInFile(fromFile[k], run[k])) << k;

  dialogs.openFiles.push_back(path);
  window->RedrawButton->click();
  EXPECT_FALSE(dialogs.log.contains(SAVEQUESTION)) << "saved: nothing to ask";
  ASSERT_EQ(recorded().size(), run.size());
  for (size_t k = 0; k < run.size(); ++k) EXPECT_TRUE(sameInFile(DATA_LIST[k + 1], run[k])) << k;
  EXPECT_EQ(window->IChart->IChartLineSeries->Count(), DATANUM);
}

TEST_F(AcqE2E, HomingRunsIntoTheNegativeStopWhichBecomesMinus100) {
  startSim({"--rate", "50", "--time-scale", "100", "--noise", "0"});
  openWindow();
  sent();
  window->InitposButton->click();
  EXPECT_EQ(sent(), QStringList({"VEL 2", "MOV -300"}));
  EXPECT_TRUE(mainunit::RESETB);
  EXPECT_EQ(window->InitposButton->Color(), controls::clRed);

  // While homing, Start, Move, Rate and Stepsize do nothing.
  window->StartButton->click();
  window->MoveButton->click();
  window->RateButton->click();
  window->StepsizeButton->click();
  EXPECT_TRUE(sent().isEmpty());
  EXPECT_FALSE(mainunit::RUNNING);
  EXPECT_EQ(window->StartButton->Caption(), QString("Start"));

  ASSERT_TRUE(tickUntil([] { return !mainunit::RESETB; }));
  EXPECT_EQ(CURDATA.STATUS, 2.0);
  EXPECT_EQ(CURDATA.X, -150.0) << "the simulator's stop before it is renamed";
  EXPECT_EQ(sent(), QStringList({"SPS -100", "HLD 0"}));
  EXPECT_EQ(window->InitposButton->Color(), controls::clSilver);
  EXPECT_EQ(window->Status->text(), QString("Status -out"));

  ASSERT_TRUE(tickUntil([] { return CURDATA.X == -100.0; }));
  EXPECT_EQ(window->XOut->text(), QString("X=-100.000mm"));
  // Further frames at the stop (status 2) send nothing without a homing drive.
  ASSERT_TRUE(tickFrames(5));
  EXPECT_EQ(CURDATA.STATUS, 2.0);
  EXPECT_TRUE(sent().isEmpty());
  EXPECT_EQ(window->MoveButton->Caption(), QString("Move"));
}

TEST_F(AcqE2E, InitPositionTwiceCancelsTheHomingDrive) {
  startSim({"--rate", "50"});  // 2 mm/s: the stop is more than a minute away
  openWindow();
  sent();
  window->InitposButton->click();
  window->InitposButton->click();
  EXPECT_EQ(sent(), QStringList({"VEL 2", "MOV -300", "HLD 1"}));
  EXPECT_FALSE(mainunit::RESETB);
  EXPECT_EQ(window->InitposButton->Color(), controls::clSilver);
  ASSERT_TRUE(tickFrames(3));
  EXPECT_TRUE(sent().isEmpty());
  EXPECT_FALSE(mainunit::RESETB);
}

struct LocaleCase {
  const char* name;
  QLocale locale;
  QStringList move, moveFar;
};
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class MoveE2E : public AcqE2E, public ::testing::WithParamInterface<LocaleCase> {};

// The same button starts a movement while the stage is idle and halts it
// while it moves; the caption follows the status. The simulator moving at all
// shows that it understood the command, in either decimal separator.
TEST_P(MoveE2E, MoveStartsWhileIdleAndHaltsWhileMoving) {
  startSim({"--rate", "50"});
  openWindow();
  sent();
  QLocale::setDefault(GetParam().locale);
  ASSERT_TRUE(tickFrames(1));
  ASSERT_EQ(CURDATA.STATUS, 1.0);
  EXPECT_EQ(window->MoveButton->Caption(), QString("Move"));

  window->RateEdit->SetValue(0.5);
  window->MoveEdit->SetValue(5);
  window->MoveButton->click();
  EXPECT_EQ(sent(), GetParam().move);
  EXPECT_EQ(window->MoveButton->Caption(), QString("Move"));
  ASSERT_TRUE(tickUntil([] { return CURDATA.STATUS == 0 && CURDATA.X > 0.05; }));
  EXPECT_EQ(window->MoveButton->Caption(), QString("Stop"));

  window->MoveButton->click();
  EXPECT_EQ(sent(), QStringList({"HLD 1"}));
  EXPECT_EQ(window->MoveButton->Caption(), QString("Move"));
  ASSERT_TRUE(tickUntil([] { return CURDATA.STATUS == 1; }));
  EXPECT_EQ(window->MoveButton->Caption(), QString("Move"));
  EXPECT_GT(CURDATA.X, 0.05);
  EXPECT_LT(CURDATA.X, 5);

  window->MoveEdit->SetValue(-250);
  window->MoveButton->click();
  EXPECT_EQ(sent(), GetParam().moveFar);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, MoveE2E,
    ::testing::Values(
        LocaleCase{"Point", QLocale::c(), {"VEL 0.500", "MOV 5.000"}, {"VEL 0.500", "MOV -250.000"}},
        LocaleCase{"Comma",
                   QLocale(QLocale::German, QLocale::Germany),
                   {"VEL 0,500", "MOV 5,000"},
                   {"VEL 0,500", "MOV -250,000"}}),
    [](const ::testing::TestParamInfo<LocaleCase>& i) { return std::string(i.param.name); });

// Typed numbers as the instrument receives them: "," and "." are both the
// decimal separator in either locale; a text that is refused sends nothing,
// neither from its own Enter nor from a button that would take it.
struct TypedCase {
  const char* name;
  QLocale locale;
  QString sep;  // the locale's separator in the commands
};
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }
class TypedE2E : public AcqE2E, public ::testing::WithParamInterface<TypedCase> {
 protected:
  static void typeInto(QWidget* w, const QString& text) {
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, text);
  }
};

TEST_P(TypedE2E, WhatIsTypedIsWhatIsSent) {
  startSim({"--rate", "50"});
  openWindow();
  window->show();
  sent();
  QLocale::setDefault(GetParam().locale);
  ASSERT_TRUE(tickFrames(1));
  ASSERT_EQ(CURDATA.STATUS, 1.0);
  const QString sep = GetParam().sep;
  auto n = [&](const char* s) { return QString::fromLatin1(s).replace(QLatin1Char('.'), sep); };
  const struct {
    const char* typed;
    QStringList sent;  // Move clicked after typing into the Move edit
  } moves[] = {
      {"12,5", {n("VEL 2.000"), n("MOV 12.500")}},
      {"12.5", {n("VEL 2.000"), n("MOV 12.500")}},
      {"-0,25", {n("VEL 2.000"), n("MOV -0.250")}},
      {"1.000,5", {}},
      {"1e9", {}},
      {"250,01", {}},
      {"", {}},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.typed);
    typeInto(window->MoveEdit, QString::fromLatin1(m.typed));
    QTest::keyClick(window->MoveEdit, Qt::Key_Return);  // sends nothing by itself
    window->MoveButton->click();
    EXPECT_EQ(sent(), m.sent);
    EXPECT_EQ(window->MoveEdit->REFUSAL().isEmpty(), !m.sent.isEmpty());
    if (!m.sent.isEmpty()) {
      // Halt the motion it began.
      ASSERT_TRUE(tickUntil([] { return CURDATA.STATUS == 0; }));
      window->MoveButton->click();
      EXPECT_EQ(sent(), QStringList({"HLD 1"}));
      ASSERT_TRUE(tickUntil([] { return CURDATA.STATUS == 1; }));
    }
  }
  // Rate and Stepsize send with Enter, and with their buttons.
  typeInto(window->RateEdit, QStringLiteral("0,5"));
  QTest::keyClick(window->RateEdit, Qt::Key_Return);
  EXPECT_EQ(sent(), QStringList({n("VEL 0.500")}));
  typeInto(window->StepsizeEdit, QStringLiteral("0.25"));
  QTest::keyClick(window->StepsizeEdit, Qt::Key_Return);
  EXPECT_EQ(sent(), QStringList({n("STEPSIZE 0.250")}));
  typeInto(window->RateEdit, QStringLiteral("5"));  // above 2 mm/s
  QTest::keyClick(window->RateEdit, Qt::Key_Return);
  window->RateButton->click();
  EXPECT_EQ(sent(), QStringList());
  EXPECT_EQ(window->RateEdit->Value(), 0.5) << "the refused text is not replaced by another number";
  // A run does not start from a refused rate either.
  window->StartButton->click();
  EXPECT_FALSE(mainunit::RUNNING);
  EXPECT_EQ(sent(), QStringList());
  typeInto(window->StepsizeEdit, QStringLiteral("1.000,5"));
  window->StepsizeButton->click();
  EXPECT_EQ(sent(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Locales, TypedE2E,
    ::testing::Values(TypedCase{"Point", QLocale::c(), "."},
                      TypedCase{"Comma", QLocale(QLocale::German, QLocale::Germany), ","}),
    [](const ::testing::TestParamInfo<TypedCase>& i) { return std::string(i.param.name); });

TEST_F(AcqE2E, DuringARunStageControlsAndReloadAreRefused) {
  startSim(FAST);
  openWindow();
  sent();
  startRun();
  sent();
  QTest::keyClick(window->RateEdit, Qt::Key_Return);
  QTest::keyClick(window->StepsizeEdit, Qt::Key_Return);
  QTest::mouseClick(window->RateEdit, Qt::LeftButton);
  QTest::mouseClick(window->StepsizeEdit, Qt::LeftButton);
  window->RateButton->click();
  window->StepsizeButton->click();
  window->MoveButton->click();
  window->InitposButton->click();
  window->RedrawButton->click();
  EXPECT_TRUE(sent().isEmpty());
  EXPECT_TRUE(dialogs.log.isEmpty()) << "ReLoad asks nothing during a run";
  EXPECT_FALSE(mainunit::RESETB);
  EXPECT_EQ(window->InitposButton->Color(), controls::clSilver);
  EXPECT_TRUE(mainunit::RUNNING);

  window->StartButton->click();
  EXPECT_EQ(sent(), QStringList({"START 0", "HLD 0"}));
  QTest::keyClick(window->RateEdit, Qt::Key_Return);
  EXPECT_EQ(sent(), QStringList({"VEL 2.000"})) << "the same key once the run is over";
}

struct DirectionCase {
  const char* startX;
  double x;
  const char* mov;
};

class ScanDirection : public AcqE2E, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(ScanDirection, TowardsTheFarEndOnTheOtherSideOfZero) {
  startSim({"--rate", "50", "--start-x", GetParam().startX});
  openWindow();
  sent();
  startRun();
  EXPECT_EQ(CURDATA.X, GetParam().x);
  EXPECT_EQ(sent(), QStringList({"VEL 2.000", "STEPSIZE 0.100", "START 1", GetParam().mov}));
}

INSTANTIATE_TEST_SUITE_P(Simulator, ScanDirection,
                         ::testing::Values(DirectionCase{"0", 0.0, "MOV -200"},
                                           DirectionCase{"0.001", 0.001, "MOV -200"},
                                           DirectionCase{"-0.001", -0.001, "MOV 200"},
                                           DirectionCase{"-5", -5.0, "MOV 200"}));

// Without an instrument: the message once, then the acquisition stays silent
// while loading, fitting and a run without samples still work.
TEST_F(AcqE2E, WithoutAnInstrumentTheMessageComesOnceAndFilesAndFitsStillWork) {
  openWindow();
  EXPECT_FALSE(mainunit::CONNECTED);
  EXPECT_TRUE(timerStartedAtCreation) << "the first tick reports the failure";
  EXPECT_LE(comusb::SERIALHANDLER, 0);
  EXPECT_EQ(simharness::ONES, 0) << "no port to probe, no waiting";
  EXPECT_TRUE(simharness::LONGS.isEmpty());
  EXPECT_TRUE(dialogs.log.isEmpty()) << "nothing is shown during the creation";

  window->Timer->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.log.contains(NOUSB); }, 10000));
  window->Timer->stop();
  for (int k = 0; k < 5; ++k) window->TimerTimer();
  EXPECT_EQ(dialogs.log.count(NOUSB), 1);
  EXPECT_TRUE(mainunit::NOTCONNECTED);

  window->StartButton->click();
  window->TimerTimer();
  window->StartButton->click();
  EXPECT_EQ(DATANUM, 0);
  EXPECT_FALSE(mainunit::RUNNING);

  dialogs.questions.push_back(false);  // the empty run counts as unsaved
  dialogs.openFiles.push_back(EXAMPLES_DIR "/single_slit.txt");
  window->RedrawButton->click();
  EXPECT_EQ(DATANUM, 2001);
  EXPECT_EQ(window->IChart->IChartLineSeries->Count(), 2001);
  for (int k = 0; k < 5; ++k) window->FitButton->click();  // interval, centre, maximum, first minimum
  EXPECT_TRUE(window->IChart->FitIChartLineSeries->Active());
  EXPECT_GT(window->IChart->FitIChartLineSeries->Count(), 0);

  // A new run clears the fit and the samples (nothing unsaved after a load).
  const int asked = static_cast<int>(dialogs.log.count(SAVEQUESTION));
  window->StartButton->click();
  EXPECT_EQ(dialogs.log.count(SAVEQUESTION), asked);
  EXPECT_TRUE(mainunit::RUNNING);
  EXPECT_EQ(DATANUM, 0);
  EXPECT_FALSE(window->IChart->FitIChartLineSeries->Active());
  EXPECT_EQ(window->IChart->IChartLineSeries->Count(), 0);
  EXPECT_FALSE(fitunit::FIT1B);
  EXPECT_EQ(window->FitButton->Caption(), QString("Fit 1"));
  EXPECT_EQ(dialogs.log.count(NOUSB), 1);
}

// The instrument falls silent for good in the middle of a frame during a run:
// the tick gives up after one patience, the partial frame moves the read-outs
// only, every recorded sample stays and is saved, and the following ticks
// find nothing waiting and return at once.
TEST_F(AcqE2E, SilenceInTheMiddleOfAFrameCostsOnePatienceAndLosesNothing) {
  QStringList options = FAST;
  options << "--fault"
          << "silent-mid"
          << "--fault-every"
          << "50";
  startSim(options);
  openWindow();
  sent();
  window->StartButton->click();  // at once: the silence comes with the 50th frame
  EXPECT_EQ(sent(), QStringList({"VEL 2.000", "STEPSIZE 0.100", "START 1", "MOV -200"}));

  std::vector<DATA_T> before;
  bool silenced = false;
  long longest = 0;
  ASSERT_TRUE(tickUntil([&] { return silenced; },
                        [&, polls = simharness::ONES](bool) mutable {
                          const long spent = simharness::ONES - polls;
                          longest = std::max(longest, spent);
                          if (spent > acquire::FRAMEPOLLS) silenced = true;
                          if (!silenced) before = recorded();
                          polls = simharness::ONES;
                        }));
  EXPECT_LE(longest, 2 * acquire::FRAMEPOLLS) << "about a second at most";
  ASSERT_GE(before.size(), 3u) << "samples were recorded before the silence";
  EXPECT_EQ(CURDATA.RATE, 0.0);
  EXPECT_EQ(CURDATA.STATUS, 0.0);
  EXPECT_EQ(CURDATA.MTIME, 0.0);
  EXPECT_LT(CURDATA.X, 0.0) << "the lines that came were stored";
  EXPECT_GT(CURDATA.I, 0.0);
  EXPECT_EQ(window->XOut->text(), acquire::XTEXT(CURDATA));
  EXPECT_EQ(window->Status->text(), QString("Status off"));

  const long polls = simharness::ONES;
  for (int k = 0; k < 5; ++k) EXPECT_FALSE(tick());
  EXPECT_EQ(simharness::ONES, polls) << "nothing waiting: no pause";

  ASSERT_EQ(recorded().size(), before.size());
  for (size_t k = 0; k < before.size(); ++k) EXPECT_TRUE(sameInFile(DATA_LIST[k + 1], before[k])) << k;
  window->StartButton->click();
  EXPECT_EQ(sent(), QStringList({"START 0", "HLD 0"})) << "a silent instrument still listens";
  const QString path = dir.path() + "/measures/silent.txt";
  dialogs.saveFiles.push_back(path);
  window->SaveButton->click();
  std::vector<DATA_T> fromFile;
  ASSERT_TRUE(measfile::READFILE(path, fromFile).opened);
  ASSERT_EQ(fromFile.size(), before.size());
  for (size_t k = 0; k < before.size(); ++k) EXPECT_TRUE(sameInFile(fromFile[k], before[k])) << k;
}

TEST_F(AcqE2E, TickWithNothingWaitingChangesNothingAndDoesNotPause) {
  startSim({"--rate", "0.05"});  // the first frame comes 20 s after the start-up
  openWindow();
  EXPECT_EQ(sent(), STARTUPLINES);
  CURDATA = {1.5, 2.5, 3.5, 1, 4.5};
  window->XOut->setText("X=keep");
  window->IEdit->setText("I=keep");
  window->Status->setText("Status keep");
  for (const bool running : {false, true}) {
    mainunit::RUNNING = running;
    const long polls = simharness::ONES;
    for (int k = 0; k < 10; ++k) EXPECT_FALSE(tick());
    EXPECT_EQ(simharness::ONES, polls) << running;
    EXPECT_EQ(CURDATA.X, 1.5);
    EXPECT_EQ(CURDATA.I, 2.5);
    EXPECT_EQ(CURDATA.STATUS, 1.0);
    EXPECT_EQ(CURDATA.MTIME, 4.5);
    EXPECT_EQ(DATANUM, 0);
    EXPECT_EQ(window->XOut->text(), QString("X=keep"));
    EXPECT_EQ(window->IEdit->text(), QString("I=keep"));
    EXPECT_EQ(window->Status->text(), QString("Status keep"));
  }
}

struct QuitCase {
  const char* name;
  bool closeBox;
  std::deque<bool> answers;
  bool chooseFile;
  bool ends;
};
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitE2E : public AcqE2E, public ::testing::WithParamInterface<QuitCase> {};

// Quitting during a run with unsaved samples: the save question first, then
// the stop commands, then the exit with code 0 — unless Yes was followed by a
// cancelled save, which keeps the program, the run and the samples.
TEST_P(QuitE2E, SaveQuestionThenStopCommandsThenExit) {
  const QuitCase& c = GetParam();
  startSim(FAST);
  openWindow();
  sent();
  startRun();
  sent();
  ASSERT_TRUE(tickUntil([] { return DATANUM >= 3; }));
  const std::vector<DATA_T> run = recorded();
  const QString path = dir.path() + "/measures/quit.txt";
  dialogs.questions = c.answers;
  if (c.chooseFile) dialogs.saveFiles.push_back(path);

  if (c.closeBox) {
    window->show();
    window->close();
  } else {
    window->QuitButton->click();
  }
  EXPECT_EQ(dialogs.log.count(SAVEQUESTION), 1);
  if (c.ends) {
    EXPECT_EQ(testsupport::terminatedCode(), 0);
    EXPECT_EQ(sent(), QStringList({"ASKED", "START 0", "GETDATA 0", "HLD 0"}));
  } else {
    EXPECT_EQ(testsupport::terminatedCode(), -1);
    EXPECT_EQ(sent(), QStringList({"ASKED"}));
    EXPECT_TRUE(mainunit::RUNNING);
    EXPECT_TRUE(mainunit::SAVEREQUEST);
  }
  EXPECT_EQ(QFile::exists(path), c.chooseFile);
  if (c.chooseFile) {
    std::vector<DATA_T> fromFile;
    ASSERT_TRUE(measfile::READFILE(path, fromFile).opened);
    ASSERT_EQ(fromFile.size(), run.size());
    for (size_t k = 0; k < run.size(); ++k) EXPECT_TRUE(sameInFile(fromFile[k], run[k])) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Simulator, QuitE2E,
                         ::testing::Values(QuitCase{"QuitNo", false, {false}, false, true},
                                           QuitCase{"QuitYesSaved", false, {true}, true, true},
                                           QuitCase{"QuitYesCancelled", false, {true}, false, false},
                                           QuitCase{"CloseBoxNo", true, {false}, false, true}),
                         [](const ::testing::TestParamInfo<QuitCase>& i) {
                           return std::string(i.param.name);
                         });

struct RestartCase {
  const char* name;
  bool yes;
  bool chooseFile;
  bool starts;
};
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class RestartE2E : public AcqE2E, public ::testing::WithParamInterface<RestartCase> {};

// Start after a stopped run that was not saved: the save question comes
// before any command; Yes with a cancelled save sends nothing, keeps the
// samples and asks again at the next Start.
TEST_P(RestartE2E, StartWithUnsavedSamplesAsksFirst) {
  const RestartCase& c = GetParam();
  startSim(FAST);
  openWindow();
  sent();
  startRun();
  ASSERT_TRUE(tickUntil([] { return DATANUM >= 3; }));
  window->StartButton->click();  // Stop
  ASSERT_LT(CURDATA.X, 0.0);     // so the next scan goes towards +200
  sent();
  const std::vector<DATA_T> run = recorded();
  const QString path = dir.path() + "/measures/restart.txt";
  dialogs.questions.push_back(c.yes);
  if (c.chooseFile) dialogs.saveFiles.push_back(path);

  window->StartButton->click();
  EXPECT_EQ(dialogs.log.count(SAVEQUESTION), 1);
  const QStringList runStart = {"VEL 2.000", "STEPSIZE 0.100", "START 1", "MOV 200"};
  if (c.starts) {
    EXPECT_EQ(sent(), QStringList({"ASKED"}) + runStart);
    EXPECT_TRUE(mainunit::RUNNING);
    EXPECT_EQ(DATANUM, 0);
    EXPECT_TRUE(mainunit::SAVEREQUEST);
    return;
  }
  EXPECT_EQ(sent(), QStringList({"ASKED"}));
  EXPECT_FALSE(mainunit::RUNNING);
  EXPECT_EQ(window->StartButton->Caption(), QString("Start"));
  EXPECT_TRUE(mainunit::SAVEREQUEST);
  ASSERT_EQ(recorded().size(), run.size());
  for (size_t k = 0; k < run.size(); ++k) EXPECT_TRUE(sameInFile(DATA_LIST[k + 1], run[k])) << k;

  // The samples are still unsaved: the next Start asks again.
  dialogs.questions.push_back(false);
  window->StartButton->click();
  EXPECT_EQ(dialogs.log.count(SAVEQUESTION), 2);
  EXPECT_EQ(sent(), QStringList({"ASKED"}) + runStart);
  EXPECT_TRUE(mainunit::RUNNING);
}

INSTANTIATE_TEST_SUITE_P(Simulator, RestartE2E,
                         ::testing::Values(RestartCase{"No", false, false, true},
                                           RestartCase{"YesSaved", true, true, true},
                                           RestartCase{"YesCancelled", true, false, false}),
                         [](const ::testing::TestParamInfo<RestartCase>& i) {
                           return std::string(i.param.name);
                         });

// Exact frames from a substitute port: what each one does to the read-outs,
// the status text, the Move caption and the end of a homing drive.
TEST_F(AcqE2E, ReadoutsStatusTextAndMoveCaptionFollowEachFrame) {
  openWindow();  // no instrument: the frames come from the substitute
  mainunit::CONNECTED = true;
  QByteArray in, written;
  int pos = 0;
  comusb::SETFAKEPORT(
      [&](char& ch) {
        if (pos >= in.size()) return 0;
        ch = in[pos++];
        return 1;
      },
      [&](const QByteArray& b) { written += b; });

  const struct {
    const char* x;
    const char* status;
    bool running;
    bool homing;
    const char* xout;
    const char* statusText;
    const char* caption;
    const char* sends;
  } steps[] = {
      {"-12.34", "1", false, false, "X=-12.340mm", "Status on", "Move", ""},
      {"5", "0", false, false, "X=5.000mm", "Status off", "Stop", ""},
      {"5", "7", false, false, "X=5.000mm", "Status off", "Move", ""},  // 7: text unchanged
      {"-150", "2", false, false, "X=-150.000mm", "Status -out", "Move", ""},
      {"150", "3", false, false, "X=150.000mm", "Status out", "Move", ""},
      {"1", "0", true, false, "X=1.000mm", "Status off", "Move", ""},  // during a run 0 keeps the caption
      {"2", "1x", false, false, "X=2.000mm", "Status off", "Stop", ""},
      {"-150", "2", false, true, "X=-150.000mm", "Status -out", "Move", "SPS -100\nHLD 0\n"},
  };
  for (const auto& s : steps) {
    mainunit::RUNNING = s.running;
    if (s.homing) window->INITPOS();
    written.clear();
    in += "Data\r\n" + QByteArray(s.x) + "\r\n3.1\r\n2.000\r\n" + s.status + "\r\n0\r\nEnd\r\n";
    window->TimerTimer();
    EXPECT_EQ(pos, in.size()) << s.x << " " << s.status;
    EXPECT_EQ(window->XOut->text(), QString(s.xout));
    EXPECT_EQ(window->IEdit->text(), QString("I=3.100mV"));
    EXPECT_EQ(window->Status->text(), QString(s.statusText)) << s.status;
    EXPECT_EQ(window->MoveButton->Caption(), QString(s.caption)) << s.status;
    EXPECT_EQ(written, QByteArray(s.sends)) << s.status;
    EXPECT_FALSE(mainunit::RESETB);
  }
  EXPECT_EQ(window->InitposButton->Color(), controls::clSilver);
  EXPECT_TRUE(dialogs.log.isEmpty()) << "connected: no message";
}

// ---------------------------------------------------------------------------
// Spoiled streams end to end: the simulator spoils frames of the record as
// told and logs every frame it sends; the run must hold exactly the frames
// that arrived whole, in order, the window must show how many were dropped,
// and the saved file must hold the same samples.

// One data frame from the simulator's frame log.
struct SentFrame {
  long number = 0;
  QStringList texts;  // X, I, rate, status, time as sent
  QString fault;      // "-" when the frame was not spoiled on purpose
  bool spoiled() const { return fault == "nan" || fault == "cut" || fault == "silent-mid"; }
  double value(int k) const { return numtext::REPLYVALUE(texts[k].toStdString()); }
  DATA_T sample() const { return {value(0), value(1), value(2), value(3), value(4)}; }
};

std::vector<SentFrame> readFrameLog(const QString& path) {
  std::vector<SentFrame> frames;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return frames;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QStringList p = QString::fromLatin1(line).split(' ');
    if (p.size() != 7) continue;
    frames.push_back({p[0].toLong(), p.mid(1, 5), p[6]});
  }
  return frames;
}

bool sameSample(const DATA_T& a, const DATA_T& b) {
  return a.X == b.X && a.I == b.I && a.RATE == b.RATE && a.STATUS == b.STATUS && a.MTIME == b.MTIME;
}

struct FaultCase {
  const char* name;
  QStringList options;  // fault options of the simulator
  bool longSilence;     // the silence lasts long enough to be said
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultE2E : public AcqE2E, public ::testing::WithParamInterface<FaultCase> {};

const QRegularExpression SILENCETEXT(
    QStringLiteral("^no data from the instrument since \\d\\d:\\d\\d:\\d\\d"));

TEST_P(FaultE2E, RecordsExactlyTheWholeFramesAndShowsTheDroppedCount) {
  const FaultCase& c = GetParam();
  const QString frameLog = dir.path() + "/frames.log";
  startSim(FAST + c.options + QStringList{"--faults-while-recording", "--frame-log", frameLog});
  openWindow();
  sent();
  startRun();
  constexpr int32_t WANTED = 40;
  QStringList texts;  // the status texts shown during the run, in order
  ASSERT_TRUE(tickUntil([] { return DATANUM >= WANTED; },
                        [&](bool) {
                          const QString t = window->LinkStatusLabel->isHidden()
                                                ? QString()
                                                : window->LinkStatusLabel->text();
                          if (texts.isEmpty() || texts.last() != t) texts << t;
                        }))
      << DATANUM;

  // The reference: the frames the simulator sent, up to the one recorded last.
  const std::vector<SentFrame> all = readFrameLog(frameLog);
  std::vector<SentFrame> timedWhole;
  for (const SentFrame& f : all)
    if (!f.spoiled() && f.value(4) > 0) timedWhole.push_back(f);
  ASSERT_GE(timedWhole.size(), static_cast<size_t>(WANTED));
  for (int32_t k = 0; k < WANTED; ++k)
    EXPECT_TRUE(sameSample(DATA_LIST[k + 1], timedWhole[k].sample()))
        << "sample " << k + 1 << " against sent frame " << timedWhole[k].number << ": "
        << timedWhole[k].texts.join(' ').toStdString();
  const long last = timedWhole[WANTED - 1].number;
  int spoiledSent = 0, faults = 0, sentSamples = 0;
  for (const SentFrame& f : all) {
    if (f.number > last) break;
    spoiledSent += f.spoiled() ? 1 : 0;
    faults += f.fault != "-" ? 1 : 0;
    sentSamples += f.value(4) > 0 || f.spoiled() ? 1 : 0;
  }
  EXPECT_EQ(acquire::DROPPED, spoiledSent);
  if (!c.options.isEmpty() && c.options.first() == "--fault") {
    EXPECT_GT(faults, 0) << "faults were met";
  }
  std::printf("[ fault table ] %s: samples sent %d, recorded %d, dropped %d (faults injected %d)\n", c.name,
              sentSamples, DATANUM, acquire::DROPPED, faults);

  // The window: the count (when there is one) in the status text, no dialog.
  const QString shown = window->LinkStatusLabel->text();
  if (spoiledSent == 0) {
    EXPECT_TRUE(window->LinkStatusLabel->isHidden()) << shown.toStdString();
  } else {
    EXPECT_FALSE(window->LinkStatusLabel->isHidden());
    const QString count = spoiledSent == 1
                              ? QStringLiteral("1 unreadable frame dropped")
                              : QString::number(spoiledSent) + QStringLiteral(" unreadable frames dropped");
    EXPECT_EQ(shown, count) << "frames arrive: no word of silence";
  }
  const auto saidSilence = std::any_of(texts.begin(), texts.end(),
                                       [](const QString& t) { return SILENCETEXT.match(t).hasMatch(); });
  if (c.longSilence) {
    EXPECT_TRUE(saidSilence) << texts.join(" | ").toStdString();
  }
  EXPECT_TRUE(dialogs.log.isEmpty()) << "no dialog during the run";

  // The saved file holds the same samples.
  window->StartButton->click();
  const QString path = dir.path() + "/measures/faults.txt";
  dialogs.saveFiles.push_back(path);
  window->SaveButton->click();
  std::vector<DATA_T> fromFile;
  ASSERT_TRUE(measfile::READFILE(path, fromFile).opened);
  ASSERT_EQ(fromFile.size(), static_cast<size_t>(DATANUM));
  for (size_t k = 0; k < fromFile.size(); ++k)
    EXPECT_TRUE(sameInFile(fromFile[k], timedWhole[k].sample())) << k;

  // A new run starts a new count.
  dialogs.questions.push_back(false);
  window->StartButton->click();
  EXPECT_EQ(acquire::DROPPED, 0);
  EXPECT_TRUE(window->LinkStatusLabel->isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    Simulator, FaultE2E,
    ::testing::Values(
        FaultCase{"NanField", {"--fault", "nan", "--fault-every", "4"}, false},
        FaultCase{"GarbageLineBetweenFrames", {"--fault", "garbage", "--fault-every", "3"}, false},
        FaultCase{"NanAndGarbage", {"--fault", "nan,garbage", "--fault-every", "3"}, false},
        FaultCase{"CutFrame", {"--fault", "cut", "--fault-every", "4"}, false},
        FaultCase{"LongLine", {"--fault", "long", "--fault-every", "3"}, false},
        FaultCase{
            "SilenceMidFrame", {"--fault", "silent-mid", "--fault-every", "7", "--silence-ms", "200"}, false},
        FaultCase{"SilenceForSecondsThenFrames",
                  {"--fault", "silent-mid", "--fault-every", "25", "--silence-ms", "3500"},
                  true},
        FaultCase{"CrLf", {"--eol", "crlf"}, false}, FaultCase{"Lf", {"--eol", "lf"}, false}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

// A silent instrument is said only while frames are expected: during a run,
// a homing drive or a stage motion; the text goes when frames come again.
TEST_F(AcqE2E, SilenceIsSaidOnlyWhileFramesAreExpected) {
  startSim({"--rate", "50", "--fault", "silent-mid", "--fault-every", "40", "--silence-ms", "3000"});
  openWindow();
  sent();
  // Idle stage: the 40th frame stops after its intensity line (the rate
  // stays 0) and the instrument is silent for 3 s; that is not said.
  bool said = false;
  ASSERT_TRUE(tickFrames(1));
  ASSERT_EQ(CURDATA.RATE, 2.0);
  ASSERT_TRUE(tickUntil([&] { return said || CURDATA.RATE == 0; },
                        [&](bool) { said = !window->LinkStatusLabel->isHidden(); }));
  QElapsedTimer quiet;
  quiet.start();
  while (quiet.elapsed() < 2500 && !said) {
    tick();
    said = !window->LinkStatusLabel->isHidden();
    QThread::msleep(5);
  }
  EXPECT_FALSE(said) << window->LinkStatusLabel->text().toStdString();

  // Homing: expected frames that do not come are said, then the text goes.
  ASSERT_TRUE(tickFrames(1));
  window->InitposButton->click();
  ASSERT_TRUE(tickUntil([&] {
    return SILENCETEXT.match(window->LinkStatusLabel->text()).hasMatch() &&
           !window->LinkStatusLabel->isHidden();
  }));
  ASSERT_TRUE(tickUntil([&] { return window->LinkStatusLabel->isHidden(); }));
  EXPECT_TRUE(mainunit::RESETB);
  EXPECT_TRUE(dialogs.log.isEmpty());
}

// The Connecting window names each port as the search reaches it, painted
// while the search blocks, and the search itself keeps its order: a wrong
// greeting on COM3, a silent COM2, the instrument on COM1; COM4 is not tried.
TEST_F(AcqE2E, ConnectingWindowNamesEachPortOfTheSearch) {
  SimProcess wrong, silent;
  const QString wrongLog = dir.path() + "/com3.log", silentLog = dir.path() + "/com2.log";
  ASSERT_TRUE(wrong.start(dir.path() + "/ports", "COM3", wrongLog, {"--greeting", "Hello"}));
  ASSERT_TRUE(silent.start(dir.path() + "/ports", "COM2", silentLog, {"--silent"}));
  simharness::WATCHEDLOGS << wrongLog << silentLog;
  sim = std::make_unique<SimProcess>();
  const QString log = dir.path() + "/commands.log";
  ASSERT_TRUE(sim->start(dir.path() + "/ports", "COM1", log));
  simharness::WATCHEDLOGS << log;

  app::connectform = new Tconnectform;
  app::connectform->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app::connectform));
  // Every paint of the window's text, as painted (repeats folded).
  struct PaintLog : QObject {
    QStringList painted;
    bool eventFilter(QObject* o, QEvent* e) override {
      const auto* label = qobject_cast<QLabel*>(o);
      if (label != nullptr && e->type() == QEvent::Paint &&
          (painted.isEmpty() || painted.last() != label->text()))
        painted << label->text();
      return false;
    }
  } paints;
  QLabel* const label = app::connectform->SearchLabel;
  label->installEventFilter(&paints);

  openWindow();
  label->removeEventFilter(&paints);
  EXPECT_TRUE(mainunit::CONNECTED);
  EXPECT_EQ(comusb::DEVICE, QString("COM1"));
  EXPECT_EQ(paints.painted, QStringList({"Looking for the instrument on COM3\n3 more ports to try after it",
                                         "Looking for the instrument on COM2\n2 more ports to try after it",
                                         "Looking for the instrument on COM1\n1 more port to try after it",
                                         "Instrument found on COM1"}));
  // The search as before: three probes, the silent one at full length.
  ASSERT_EQ(simharness::LONGS.size(), 6);
  // LONGS: settle and pause after RESET of COM3, COM2, COM1.
  EXPECT_LT(simharness::LONGS[2].onesBefore - simharness::LONGS[1].onesBefore, 1000)
      << "wrong greeting: at once";
  EXPECT_EQ(simharness::LONGS[3].onesBefore - simharness::LONGS[2].onesBefore, 1001) << "the drain";
  EXPECT_EQ(simharness::LONGS[4].onesBefore - simharness::LONGS[3].onesBefore, 100001)
      << "silent: the full wait";
  EXPECT_EQ(wrong.logLines(), QStringList({"RESET"}));
  EXPECT_EQ(silent.logLines(), QStringList({"RESET"}));
  EXPECT_EQ(sent(), STARTUPLINES);

  // The first tick hides the window.
  tick();
  EXPECT_TRUE(app::connectform->isHidden());
}

// Without an instrument every port is named and the search ends in its
// plain result.
TEST_F(AcqE2E, ConnectingWindowSaysWhenNoInstrumentWasFound) {
  app::connectform = new Tconnectform;
  openWindow();
  EXPECT_FALSE(mainunit::CONNECTED);
  EXPECT_EQ(app::connectform->SearchLabel->text(), QString("No instrument found"));
  app::connectform->SHOWSEARCH("COM4", 0);
  EXPECT_EQ(app::connectform->SearchLabel->text(),
            QString("Looking for the instrument on COM4\nlast port to try"));
}

}  // namespace
