// Acquisition end to end: the real main window, built in acquisition mode,
// finds the instrument simulator on a pseudo-terminal linked as COM3 in its
// ports folder, and the tests drive it through its buttons, its edits and its
// acquisition tick. What the program sent is read back from the simulator's
// command log; a marker line sent behind the program's commands tells when
// everything sent before it has arrived, so no test waits a fixed time.
#include <gtest/gtest.h>
#include <signal.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cmath>
#include <ctime>
#include <deque>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "acquire/acquisition.h"
#include "acquire/journal.h"
#include "app/tmain.h"
#include "chart_marks.h"
#include "files/measfile.h"
#include "files/profilerange.h"
#include "fit/fitunit.h"
#include "link/comusb.h"
#include "scripted_dialogs.h"
#include "simharness.h"
#include "state/measurement.h"
#include "state/numtext.h"

namespace {

using simharness::SimProcess;
using state::DATA_T;

const QString SAVEQUESTION = QStringLiteral("question:Save|Measurement is not saved! Save?");
const QString NOUSB = QStringLiteral("info:Cannot connect to USB");

// Scripted dialogs that also mark in the instrument's log the moment the save
// question is asked, so the order of question and commands can be checked.
class MarkingDialogs : public testsupport::TScriptedDialogs {
 public:
  bool question(QWidget* parent, const QString& title, const QString& text) override {
    link->SENDUSB(QByteArrayLiteral("ASKED"));
    return TScriptedDialogs::question(parent, title, text);
  }
  velma::link::comusb::TComUsb* link = nullptr;  // the window's link
};

// The four numbers a measurement file keeps.
bool sameInFile(const DATA_T& a, const DATA_T& b) {
  return a.MTIME == b.MTIME && a.X == b.X && a.I == b.I && a.RATE == b.RATE;
}

class AcqE2E : public ::testing::Test, public state::TMeasurement {
 protected:
  // The samples recorded so far.
  std::vector<DATA_T> recorded() const { return std::vector<DATA_T>(&DATA_LIST[1], &DATA_LIST[1] + DATANUM); }

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.path() + "/ports");
    QDir().mkpath(dir.path() + "/measures");
    // The program's folder is the temporary one: its ports/ holds the link.
    EXEPATH = dir.path() + "/velmarisonde";
    dialogs.link = &link;
    link.SYSTEMDEVDIR = dir.path() + "/no-system-devices/";
    simharness::RESETPAUSES();
    link.PAUSE = simharness::TESTPAUSE;
    QLocale::setDefault(QLocale::c());
  }
  void TearDown() override {
    delete window;
    window = nullptr;
    delete connectform;
    connectform = nullptr;
    link.CLOSEUSB();
    sim.reset();
    link.PAUSE = velma::link::comusb::REALPAUSE;
    link.INSTALLDIR.clear();
    link.SYSTEMDEVDIR = QStringLiteral("/dev/");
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
    RESETSTATE();
    EVAULB = false;
    testsupport::terminatedCode() = -1;
    window = new Tmain(*this, forward, connectform, &link);
    window->TERMINATE = testsupport::recordTerminate;
    timerStartedAtCreation = window->Timer->isActive();
    window->StartupTimer->stop();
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
    link.SENDUSB(mark.toLatin1());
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

  // The n command lines the instrument received since the last sent(), once
  // the program has closed the port (no marker can follow them then).
  QStringList sentBeforeClose(int n) {
    EXPECT_TRUE(sim->waitForLogLines(seen + n)) << "the commands never reached the instrument";
    QStringList out = sim->logLines().mid(seen);
    seen += static_cast<int>(out.size());
    return out;
  }

  // Another program (the next user's) can open the instrument's port: this
  // process no longer holds it or its lock file.
  bool portFree() const {
    QSerialPort other(dir.path() + "/ports/COM3");  // the name the window opened
    const bool opened = other.open(QIODevice::ReadWrite);
    other.close();
    return opened;
  }

  // Starts a run after the first frame told where the stage is.
  void startRun() {
    ASSERT_TRUE(tickFrames(1));
    window->StartButton->click();
    ASSERT_TRUE(RUNNING());
  }

  // The state of the window's acquisition controller.
  bool RUNNING() const { return window->acquisition().RUNNING(); }
  bool RESETB() const { return window->acquisition().RESETB(); }
  int32_t DROPPED() const { return window->acquisition().reader().DROPPED; }

  QTemporaryDir dir;
  // The link the window reaches the instrument over.
  velma::link::comusb::TComUsb link;
  MarkingDialogs dialogs;
  std::unique_ptr<SimProcess> sim;
  Tmain* window = nullptr;
  // The Connecting window a test shows before the window is built (nullptr: none).
  Tconnectform* connectform = nullptr;
  // The window asks through the scripted dialogs the test makes.
  testsupport::TForwardDialogs forward;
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
  EXPECT_TRUE(CONNECTED);
  EXPECT_EQ(link.DEVICE, QString("COM3"));
  EXPECT_TRUE(timerStartedAtCreation);
  EXPECT_EQ(sent(), STARTUPLINES);

  window->Timer->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->XOut->text() == "X=-12.340mm"; }, 10000))
      << window->XOut->text().toStdString();
  EXPECT_EQ(window->Status->text(), QString("Status on"));
  EXPECT_EQ(window->MoveButton->caption(), QString("Move"));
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
  window->StepsizeEdit->setNumber(1.0);  // the stage moves 0.4 mm per frame: most frames carry no time
  startRun();
  EXPECT_EQ(sent(), QStringList({"VEL 2.000", "STEPSIZE 1.000", "START 1", "MOV -200"}));
  EXPECT_EQ(window->StartButton->caption(), QString("Stop"));
  EXPECT_TRUE(SAVEREQUEST);
  EXPECT_EQ(DATANUM, 0);

  int untimed = 0;
  ASSERT_TRUE(tickUntil([this] { return DATANUM >= 12; },
                        [&, before = DATANUM](bool frame) mutable {
                          // A tick reads every frame waiting; the last one read is CURDATA.
                          if (frame && CURDATA.MTIME > 0) {
                            EXPECT_GT(DATANUM, before);
                            EXPECT_EQ(DATA_LIST[DATANUM].X, CURDATA.X);
                            EXPECT_EQ(DATA_LIST[DATANUM].MTIME, CURDATA.MTIME);
                          } else {
                            EXPECT_GE(DATANUM, before);
                            untimed += frame ? 1 : 0;
                          }
                          if (frame) {
                            EXPECT_EQ(window->XOut->text(), acquire::XTEXT(CURDATA));
                            EXPECT_EQ(window->IEdit->text(), acquire::ITEXT(CURDATA));
                          }
                          before = DATANUM;
                        }));
  EXPECT_GT(untimed, 0);
  EXPECT_EQ(window->IChart->IChartLineSeries->count(), DATANUM) << "every sample lies inside the ranges";
  for (int32_t i = 2; i <= DATANUM; ++i) {
    EXPECT_LT(DATA_LIST[i].X, DATA_LIST[i - 1].X) << i;
    EXPECT_GT(DATA_LIST[i].MTIME, DATA_LIST[i - 1].MTIME) << i;
  }

  window->StartButton->click();
  EXPECT_EQ(sent(), QStringList({"START 0", "HLD 0"}));
  EXPECT_FALSE(RUNNING());
  EXPECT_EQ(window->StartButton->caption(), QString("Start"));
  EXPECT_TRUE(SAVEREQUEST);

  // Outside a run even timed frames only move the read-outs.
  const std::vector<DATA_T> run = recorded();
  link.SENDUSB(QByteArrayLiteral("START 1"));
  ASSERT_TRUE(tickUntil([this] { return CURDATA.MTIME > 0; }));
  ASSERT_TRUE(tickFrames(3));
  link.SENDUSB(QByteArrayLiteral("START 0"));
  ASSERT_EQ(recorded().size(), run.size());

  const QString path = dir.path() + "/measures/run.txt";
  dialogs.saveFiles.push_back(path);
  window->SaveButton->click();
  EXPECT_FALSE(SAVEREQUEST);
  std::vector<DATA_T> fromFile;
  const files::measfile::TReadResult r = files::measfile::READFILE(path, fromFile);
  ASSERT_TRUE(r.opened);
  ASSERT_EQ(fromFile.size(), run.size());
  for (size_t k = 0; k < run.size(); ++k) EXPECT_TRUE(sameInFile(fromFile[k], run[k])) << k;

  dialogs.openFiles.push_back(path);
  window->RedrawButton->click();
  EXPECT_FALSE(dialogs.log.contains(SAVEQUESTION)) << "saved: nothing to ask";
  ASSERT_EQ(recorded().size(), run.size());
  for (size_t k = 0; k < run.size(); ++k) EXPECT_TRUE(sameInFile(DATA_LIST[k + 1], run[k])) << k;
  EXPECT_EQ(window->IChart->IChartLineSeries->count(), DATANUM);
}

TEST_F(AcqE2E, HomingRunsIntoTheNegativeStopWhichBecomesMinus100) {
  startSim({"--rate", "50", "--time-scale", "100", "--noise", "0"});
  openWindow();
  sent();
  window->InitposButton->click();
  EXPECT_EQ(sent(), QStringList({"VEL 2", "MOV -300"}));
  EXPECT_TRUE(RESETB());
  EXPECT_EQ(window->InitposButton->Color(), app::controls::clRed);

  // While homing, Start, Move, Rate and Stepsize do nothing.
  window->StartButton->click();
  window->MoveButton->click();
  window->RateButton->click();
  window->StepsizeButton->click();
  EXPECT_TRUE(sent().isEmpty());
  EXPECT_FALSE(RUNNING());
  EXPECT_EQ(window->StartButton->caption(), QString("Start"));

  ASSERT_TRUE(tickUntil([this] { return !RESETB(); }));
  EXPECT_EQ(CURDATA.STATUS, 2.0);
  EXPECT_EQ(CURDATA.X, -150.0) << "the simulator's stop before it is renamed";
  EXPECT_EQ(sent(), QStringList({"SPS -100", "HLD 0"}));
  EXPECT_EQ(window->InitposButton->Color(), app::controls::clSilver);
  EXPECT_EQ(window->Status->text(), QString("Status -out"));

  ASSERT_TRUE(tickUntil([this] { return CURDATA.X == -100.0; }));
  EXPECT_EQ(window->XOut->text(), QString("X=-100.000mm"));
  // Further frames at the stop (status 2) send nothing without a homing drive.
  ASSERT_TRUE(tickFrames(5));
  EXPECT_EQ(CURDATA.STATUS, 2.0);
  EXPECT_TRUE(sent().isEmpty());
  EXPECT_EQ(window->MoveButton->caption(), QString("Move"));
}

TEST_F(AcqE2E, InitPositionTwiceCancelsTheHomingDrive) {
  startSim({"--rate", "50"});  // 2 mm/s: the stop is more than a minute away
  openWindow();
  sent();
  window->InitposButton->click();
  window->InitposButton->click();
  EXPECT_EQ(sent(), QStringList({"VEL 2", "MOV -300", "HLD 1"}));
  EXPECT_FALSE(RESETB());
  EXPECT_EQ(window->InitposButton->Color(), app::controls::clSilver);
  ASSERT_TRUE(tickFrames(3));
  EXPECT_TRUE(sent().isEmpty());
  EXPECT_FALSE(RESETB());
}

// The chart's axes as a lab first sees them, with the instrument found while
// the window was built, and through a homing drive, a move and a run: every
// drawing shows the start-up marks.
TEST_F(AcqE2E, ChartShowsTheStartMarksFromTheFirstPaintOn) {
  startSim(FAST);
  openWindow();
  ASSERT_TRUE(CONNECTED);
  testsupport::TDrawnMarks drawn(window->IChart);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  QApplication::processEvents();
  drawn.ExpectStartMarks("first paint");

  window->InitposButton->click();
  ASSERT_TRUE(tickUntil([this] { return !RESETB(); }));
  drawn.ExpectStartMarks("after homing", false);

  window->MoveEdit->setNumber(-20);
  window->MoveButton->click();
  ASSERT_TRUE(tickFrames(5));
  drawn.ExpectStartMarks("during a move", false);

  startRun();
  ASSERT_TRUE(tickUntil([this] { return DATANUM >= 5; }));
  QApplication::processEvents();
  drawn.ExpectStartMarks("during a run");
}

// After Stop the run is shown whole, with the ranges a loaded file of the
// same samples gets: the stage may have gone anywhere during it.
TEST_F(AcqE2E, AStoppedRunIsShownWhole) {
  startSim(FAST);
  openWindow();
  startRun();
  ASSERT_TRUE(tickUntil([this] { return DATANUM >= 12; }));
  window->StartButton->click();  // Stop
  ASSERT_FALSE(RUNNING());
  const std::vector<DATA_T> run = recorded();
  const files::profilerange::TRANGE r = files::profilerange::RANGE(run);
  EXPECT_NEAR(window->XminEdit->number(), r.xlo, 1e-6);
  EXPECT_NEAR(window->XmaxEdit->number(), r.xhi, 1e-6);
  EXPECT_EQ(window->IChart->xMin(), window->XminEdit->number());
  EXPECT_EQ(window->IChart->xMax(), window->XmaxEdit->number());
  EXPECT_NEAR(window->ImaxEdit->number(), r.imax, 1e-6);
  EXPECT_EQ(window->IChart->IChartLineSeries->count(), DATANUM) << "every sample still drawn";
  EXPECT_TRUE(SAVEREQUEST) << "still a live measurement, unsaved";

  // The stopped run's tail (frames recorded before "START 0") may still
  // come; the run stays shown whole with it.
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(tickUntil([&t] { return t.elapsed() > acquire::STOPTAILMS + 100; }));
  const files::profilerange::TRANGE after = files::profilerange::RANGE(recorded());
  EXPECT_NEAR(window->XminEdit->number(), after.xlo, 1e-6);
  EXPECT_NEAR(window->XmaxEdit->number(), after.xhi, 1e-6);
  EXPECT_EQ(window->IChart->IChartLineSeries->count(), DATANUM);
}

// A run that recorded nothing leaves nothing to save: Start, ReLoad and Quit
// go on without the save question.
class EmptyRunE2E : public AcqE2E, public ::testing::WithParamInterface<const char*> {};

TEST_P(EmptyRunE2E, AsksNothingAfterARunWithoutSamples) {
  const std::string action = GetParam();
  startSim(FAST);
  openWindow();
  ASSERT_TRUE(tickFrames(1));
  // The instrument is held before it hears "START 1": every frame waiting
  // was sent before the run and has no time, so the run records nothing,
  // however slowly the clicks come.
  ASSERT_TRUE(sim->freeze());
  window->StartButton->click();
  ASSERT_TRUE(RUNNING());
  window->StartButton->click();  // Stop
  ASSERT_TRUE(sim->thaw());
  ASSERT_EQ(DATANUM, 0);
  if (action == "Start") {
    window->StartButton->click();
    EXPECT_TRUE(RUNNING());
  } else if (action == "ReLoad") {
    window->RedrawButton->click();  // the open dialog is cancelled
  } else {
    window->QuitButton->click();
    EXPECT_EQ(testsupport::terminatedCode(), 0);
  }
  EXPECT_EQ(dialogs.log.count(SAVEQUESTION), 0) << dialogs.log.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Simulator, EmptyRunE2E, ::testing::Values("Start", "ReLoad", "Quit"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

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
  EXPECT_EQ(window->MoveButton->caption(), QString("Move"));

  window->RateEdit->setNumber(0.5);
  window->MoveEdit->setNumber(5);
  window->MoveButton->click();
  EXPECT_EQ(sent(), GetParam().move);
  EXPECT_EQ(window->MoveButton->caption(), QString("Move"));
  ASSERT_TRUE(tickUntil([this] { return CURDATA.STATUS == 0 && CURDATA.X > 0.05; }));
  EXPECT_EQ(window->MoveButton->caption(), QString("Stop"));

  window->MoveButton->click();
  EXPECT_EQ(sent(), QStringList({"HLD 1"}));
  EXPECT_EQ(window->MoveButton->caption(), QString("Move"));
  ASSERT_TRUE(tickUntil([this] { return CURDATA.STATUS == 1; }));
  EXPECT_EQ(window->MoveButton->caption(), QString("Move"));
  EXPECT_GT(CURDATA.X, 0.05);
  EXPECT_LT(CURDATA.X, 5);

  window->MoveEdit->setNumber(-250);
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
      ASSERT_TRUE(tickUntil([this] { return CURDATA.STATUS == 0; }));
      window->MoveButton->click();
      EXPECT_EQ(sent(), QStringList({"HLD 1"}));
      ASSERT_TRUE(tickUntil([this] { return CURDATA.STATUS == 1; }));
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
  EXPECT_EQ(window->RateEdit->number(), 0.5) << "the refused text is not replaced by another number";
  // A run does not start from a refused rate either.
  window->StartButton->click();
  EXPECT_FALSE(RUNNING());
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
  EXPECT_FALSE(RESETB());
  EXPECT_EQ(window->InitposButton->Color(), app::controls::clSilver);
  EXPECT_TRUE(RUNNING());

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

// Without an instrument: the message once, the controls that need one
// disabled (as after a lost link) with Reconnect offered, and loading and
// fitting still work.
TEST_F(AcqE2E, WithoutAnInstrumentTheMessageComesOnceAndFilesAndFitsStillWork) {
  openWindow();
  EXPECT_FALSE(CONNECTED);
  EXPECT_TRUE(timerStartedAtCreation) << "the first tick reports the failure";
  EXPECT_LE(link.SERIALHANDLER, 0);
  EXPECT_EQ(simharness::ONES, 0) << "no port to probe, no waiting";
  EXPECT_TRUE(simharness::LONGS.isEmpty());
  EXPECT_TRUE(dialogs.log.isEmpty()) << "nothing is shown during the creation";

  window->Timer->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.log.contains(NOUSB); }, 10000));
  window->Timer->stop();
  for (int k = 0; k < 5; ++k) window->TimerTimer();
  EXPECT_EQ(dialogs.log.count(NOUSB), 1);
  EXPECT_TRUE(NOTCONNECTED);

  for (QWidget* w : std::initializer_list<QWidget*>{
           window->StartButton, window->InitposButton, window->RateButton, window->MoveButton,
           window->StepsizeButton, window->RateEdit, window->MoveEdit, window->StepsizeEdit})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_FALSE(window->ReconnectButton->isHidden());
  window->StartButton->click();
  window->TimerTimer();
  EXPECT_FALSE(RUNNING()) << "no run without an instrument";
  EXPECT_EQ(window->StartButton->caption(), QString("Start"));
  EXPECT_EQ(DATANUM, 0);

  dialogs.openFiles.push_back(EXAMPLES_DIR "/single_slit.txt");
  window->RedrawButton->click();
  EXPECT_EQ(DATANUM, 2001);
  EXPECT_EQ(window->IChart->IChartLineSeries->count(), 2001);
  for (int k = 0; k < 5; ++k) window->FitButton->click();  // interval, centre, maximum, first minimum
  EXPECT_TRUE(window->IChart->FitIChartLineSeries->active());
  EXPECT_GT(window->IChart->FitIChartLineSeries->count(), 0);
  EXPECT_EQ(dialogs.log.count(SAVEQUESTION), 0) << "nothing was recorded, nothing to lose";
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
  ASSERT_TRUE(files::measfile::READFILE(path, fromFile).opened);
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
    window->acquisition().SETSTATE(running ? acquire::TState::Running : acquire::TState::Idle);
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
  ASSERT_TRUE(tickUntil([this] { return DATANUM >= 3; }));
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
    EXPECT_EQ(sentBeforeClose(4), QStringList({"ASKED", "START 0", "GETDATA 0", "HLD 0"}));
    // The port and its lock went with the program: the next user gets the instrument.
    EXPECT_LE(link.SERIALHANDLER, 0);
    EXPECT_TRUE(portFree());
  } else {
    EXPECT_EQ(testsupport::terminatedCode(), -1);
    EXPECT_EQ(sent(), QStringList({"ASKED"}));
    EXPECT_TRUE(RUNNING());
    EXPECT_TRUE(SAVEREQUEST);
  }
  EXPECT_EQ(QFile::exists(path), c.chooseFile);
  if (c.chooseFile) {
    std::vector<DATA_T> fromFile;
    ASSERT_TRUE(files::measfile::READFILE(path, fromFile).opened);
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

// SIGTERM (logout, shutdown), SIGHUP (the terminal went) and SIGINT (Ctrl+C)
// during a run: nobody can answer the save question, so nothing is asked;
// the stop commands go out, the port and its lock are closed, and the
// unsaved run stays in its journal, offered at the next start.
class SignalE2E : public AcqE2E, public ::testing::WithParamInterface<int> {};

TEST_P(SignalE2E, EndsThroughTheShutdownAndKeepsTheRunsJournal) {
  startSim(FAST);
  openWindow();
  startRun();
  ASSERT_TRUE(tickUntil([this] { return DATANUM >= 3; }));
  sent();
  const QString journalPath = window->journal.path();
  ASSERT_FALSE(journalPath.isEmpty());
  EXPECT_FALSE(portFree()) << "the window holds the port while it runs";

  window->endOnSignal(GetParam());
  EXPECT_EQ(testsupport::terminatedCode(), 128 + GetParam());
  EXPECT_EQ(dialogs.log.count(SAVEQUESTION), 0);
  EXPECT_EQ(sentBeforeClose(3), QStringList({"START 0", "GETDATA 0", "HLD 0"}));
  EXPECT_LE(link.SERIALHANDLER, 0);
  EXPECT_TRUE(portFree());
  EXPECT_TRUE(QFile::exists(journalPath)) << "the unsaved run is kept for the next start";
}

INSTANTIATE_TEST_SUITE_P(Simulator, SignalE2E, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(i.param == SIGTERM  ? "Term"
                                              : i.param == SIGHUP ? "Hangup"
                                                                  : "Interrupt");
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
  ASSERT_TRUE(tickUntil([this] { return DATANUM >= 3; }));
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
    EXPECT_TRUE(RUNNING());
    EXPECT_EQ(DATANUM, 0);
    EXPECT_TRUE(SAVEREQUEST);
    return;
  }
  EXPECT_EQ(sent(), QStringList({"ASKED"}));
  EXPECT_FALSE(RUNNING());
  EXPECT_EQ(window->StartButton->caption(), QString("Start"));
  EXPECT_TRUE(SAVEREQUEST);
  ASSERT_EQ(recorded().size(), run.size());
  for (size_t k = 0; k < run.size(); ++k) EXPECT_TRUE(sameInFile(DATA_LIST[k + 1], run[k])) << k;

  // The samples are still unsaved: the next Start asks again.
  dialogs.questions.push_back(false);
  window->StartButton->click();
  EXPECT_EQ(dialogs.log.count(SAVEQUESTION), 2);
  EXPECT_EQ(sent(), QStringList({"ASKED"}) + runStart);
  EXPECT_TRUE(RUNNING());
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
  CONNECTED = true;
  QByteArray in, written;
  int pos = 0;
  link.SETFAKEPORT(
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
    window->acquisition().SETSTATE(s.running ? acquire::TState::Running : acquire::TState::Idle);
    if (s.homing) window->INITPOS();
    written.clear();
    in += "Data\r\n" + QByteArray(s.x) + "\r\n3.1\r\n2.000\r\n" + s.status + "\r\n0\r\nEnd\r\n";
    window->TimerTimer();
    EXPECT_EQ(pos, in.size()) << s.x << " " << s.status;
    EXPECT_EQ(window->XOut->text(), QString(s.xout));
    EXPECT_EQ(window->IEdit->text(), QString("I=3.100mV"));
    EXPECT_EQ(window->Status->text(), QString(s.statusText)) << s.status;
    EXPECT_EQ(window->MoveButton->caption(), QString(s.caption)) << s.status;
    EXPECT_EQ(written, QByteArray(s.sends)) << s.status;
    EXPECT_FALSE(RESETB());
  }
  EXPECT_EQ(window->InitposButton->Color(), app::controls::clSilver);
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
  double value(int k) const { return state::numtext::REPLYVALUE(texts[k].toStdString()); }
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
  ASSERT_TRUE(tickUntil([this] { return DATANUM >= WANTED; },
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
  EXPECT_EQ(DROPPED(), spoiledSent);
  if (!c.options.isEmpty() && c.options.first() == "--fault") {
    EXPECT_GT(faults, 0) << "faults were met";
  }
  std::printf("[ fault table ] %s: samples sent %d, recorded %d, dropped %d (faults injected %d)\n", c.name,
              sentSamples, DATANUM, DROPPED(), faults);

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
  ASSERT_TRUE(files::measfile::READFILE(path, fromFile).opened);
  ASSERT_EQ(fromFile.size(), static_cast<size_t>(DATANUM));
  ASSERT_LE(fromFile.size(), timedWhole.size()) << "more samples saved than whole frames sent";
  for (size_t k = 0; k < fromFile.size(); ++k)
    EXPECT_TRUE(sameInFile(fromFile[k], timedWhole[k].sample())) << k;

  // A new run starts a new count.
  dialogs.questions.push_back(false);
  window->StartButton->click();
  EXPECT_EQ(DROPPED(), 0);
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
  EXPECT_TRUE(RESETB());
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

  connectform = new Tconnectform;
  connectform->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(connectform));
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
  QLabel* const label = connectform->SearchLabel;
  label->installEventFilter(&paints);

  openWindow();
  label->removeEventFilter(&paints);
  EXPECT_TRUE(CONNECTED);
  EXPECT_EQ(link.DEVICE, QString("COM1"));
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
  EXPECT_TRUE(connectform->isHidden());
}

// Without an instrument every port is named and the search ends in its
// plain result.
TEST_F(AcqE2E, ConnectingWindowSaysWhenNoInstrumentWasFound) {
  connectform = new Tconnectform;
  openWindow();
  EXPECT_FALSE(CONNECTED);
  EXPECT_EQ(connectform->SearchLabel->text(), QString("No instrument found"));
  connectform->SHOWSEARCH("COM4", 0);
  EXPECT_EQ(connectform->SearchLabel->text(),
            QString("Looking for the instrument on COM4\nlast port to try"));
}

// ---------------------------------------------------------------------------
// Faults a teaching lab meets every week: a pulled cable, a crash, a fast
// instrument, a save in the middle of a run, a full list, an instrument left
// streaming, a port that stays silent. Each test compares what the program
// kept with the frames the simulator logged, and prints its row of the fault
// table: frames sent, recorded by the instrument (time above 0), saved (or
// restored) and lost.

// The frames of the log with a time above 0, in order, and whether their
// values reached the program unspoiled.
std::vector<SentFrame> timedFrames(const QString& frameLog) {
  std::vector<SentFrame> timed;
  for (const SentFrame& f : readFrameLog(frameLog))
    if (!f.spoiled() && f.value(4) > 0) timed.push_back(f);
  return timed;
}

void faultRow(const char* fault, size_t sent, size_t recorded, size_t saved) {
  std::printf("[ fault table ] %s: frames sent %zu, recorded by the instrument %zu, saved %zu, lost %zu\n",
              fault, sent, recorded, saved, recorded >= saved ? recorded - saved : 0);
}

// Process CPU time in seconds.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct LostCase {
  const char* name;
  bool run, homing;
};
void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }

class LostLinkE2E : public AcqE2E, public ::testing::WithParamInterface<LostCase> {};

// The cable is pulled during a run, a homing drive or while idle: the window
// says so, the port is closed (no busy loop: the process's CPU time over 2 s
// stays small), a run ends with its samples (every recorded frame, unsaved),
// a drive ends, the instrument controls are disabled, and Reconnect brings
// everything back once the instrument is there again.
TEST_P(LostLinkE2E, SaidSurvivedAndReconnected) {
  const LostCase& c = GetParam();
  const QString frameLog = dir.path() + "/frames.log";
  startSim({"--rate", "50", "--time-scale", "10", "--noise", "0", "--frame-log", frameLog});
  openWindow();
  sent();
  if (c.run) {
    startRun();
    ASSERT_TRUE(tickUntil([this] { return DATANUM >= 20; }));
  } else if (c.homing) {
    window->InitposButton->click();
    ASSERT_TRUE(tickFrames(3));
    ASSERT_TRUE(RESETB());
  } else {
    ASSERT_TRUE(tickFrames(3));
  }
  sent();
  ASSERT_TRUE(sim->hangUp());
  ASSERT_TRUE(tickUntil([this] { return !CONNECTED; }));

  EXPECT_FALSE(window->LinkStatusLabel->isHidden());
  EXPECT_TRUE(window->LinkStatusLabel->text().startsWith("Instrument disconnected"))
      << window->LinkStatusLabel->text().toStdString();
  EXPECT_FALSE(window->LinkStatusLabel->text().contains("No instrument found"));
  EXPECT_FALSE(window->ReconnectButton->isHidden());
  EXPECT_LE(link.SERIALHANDLER, 0) << "the port is closed";
  EXPECT_FALSE(RUNNING());
  EXPECT_FALSE(RESETB());
  EXPECT_EQ(window->StartButton->caption(), QString("Start"));
  EXPECT_EQ(window->MoveButton->caption(), QString("Move"));
  EXPECT_EQ(window->InitposButton->Color(), app::controls::clSilver);
  for (QWidget* w : {static_cast<QWidget*>(window->StartButton), static_cast<QWidget*>(window->InitposButton),
                     static_cast<QWidget*>(window->MoveButton), static_cast<QWidget*>(window->RateButton),
                     static_cast<QWidget*>(window->StepsizeButton)})
    EXPECT_FALSE(w->isEnabled());
  EXPECT_TRUE(dialogs.log.isEmpty()) << "said in the window, no dialog";

  const std::vector<SentFrame> timed = timedFrames(frameLog);
  if (c.run) {
    EXPECT_TRUE(SAVEREQUEST);
    ASSERT_EQ(static_cast<size_t>(DATANUM), timed.size()) << "every frame recorded before the hang-up";
    for (int32_t k = 0; k < DATANUM; ++k) EXPECT_TRUE(sameSample(DATA_LIST[k + 1], timed[k].sample())) << k;
    faultRow("cable pulled during a run", readFrameLog(frameLog).size(), timed.size(),
             static_cast<size_t>(DATANUM));
  } else {
    EXPECT_EQ(DATANUM, 0);
  }

  // No busy loop on the dead port: the poll goes on as usual.
  window->Timer->start();
  const double cpu0 = cpuSeconds();
  QTest::qWait(2000);
  const double cpu = cpuSeconds() - cpu0;
  window->Timer->stop();
  EXPECT_LT(cpu, 0.4) << "CPU seconds in 2 s";

  // Reconnect while the instrument is still away: nothing found, still said.
  window->ReconnectButton->click();
  EXPECT_FALSE(CONNECTED);
  EXPECT_TRUE(window->LinkStatusLabel->text().startsWith("Instrument disconnected"));
  EXPECT_TRUE(window->LinkStatusLabel->text().contains("No instrument found"))
      << "a Reconnect that found nothing says so: " << window->LinkStatusLabel->text().toStdString();
  EXPECT_TRUE(window->isEnabled());

  // The instrument is plugged in again: Reconnect finds it and works as after a start.
  ASSERT_TRUE(sim->plugIn());
  window->ReconnectButton->click();
  EXPECT_TRUE(CONNECTED);
  EXPECT_FALSE(NOTCONNECTED);
  EXPECT_TRUE(window->ReconnectButton->isHidden());
  EXPECT_TRUE(window->LinkStatusLabel->isHidden()) << window->LinkStatusLabel->text().toStdString();
  EXPECT_TRUE(window->StartButton->isEnabled());
  EXPECT_EQ(sent(), STARTUPLINES);
  ASSERT_TRUE(tickFrames(2));
  window->MoveEdit->setNumber(3);
  window->MoveButton->click();
  EXPECT_EQ(sent(), QStringList({"VEL 2.000", "MOV 3.000"}));
  if (c.run) {
    const QString path = dir.path() + "/measures/lost.txt";
    dialogs.saveFiles.push_back(path);
    window->SaveButton->click();
    std::vector<DATA_T> fromFile;
    ASSERT_TRUE(files::measfile::READFILE(path, fromFile).opened);
    ASSERT_EQ(fromFile.size(), timed.size());
    for (size_t k = 0; k < fromFile.size(); ++k) EXPECT_TRUE(sameInFile(fromFile[k], timed[k].sample())) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Simulator, LostLinkE2E,
                         ::testing::Values(LostCase{"DuringARun", true, false},
                                           LostCase{"DuringHoming", false, true},
                                           LostCase{"WhileIdle", false, false}),
                         [](const ::testing::TestParamInfo<LostCase>& i) {
                           return std::string(i.param.name);
                         });

// Run by KilledRunIsRestoredAtTheNextStart in a child process (it skips
// itself otherwise): records a run against the parent's simulator and prints
// how many samples its journal holds after each tick, until it is killed.
TEST_F(AcqE2E, CrashChildRecordsUntilKilled) {
  const QString parentDir = qEnvironmentVariable("VELMA_CRASH_CHILD_DIR");
  if (parentDir.isEmpty()) GTEST_SKIP() << "run by the crash test";
  EXEPATH = parentDir + "/velmarisonde";
  simharness::WATCHEDLOGS << parentDir + "/commands.log";
  openWindow();
  ASSERT_TRUE(CONNECTED);
  window->journal.setFolder(parentDir + "/state");
  startRun();
  for (;;) {
    tick();
    std::printf("JOURNALLED %d\n", DATANUM);
    std::fflush(stdout);
    QThread::msleep(5);
  }
}

// The program is killed in the middle of a run (SIGKILL: no chance to save
// anything). At the next start the run is offered back; it holds every
// sample the journal had been handed before the kill, equal to the frames
// the instrument recorded. The instrument was left streaming, and the next
// start connects at the first try.
TEST_F(AcqE2E, KilledRunIsRestoredAtTheNextStart) {
  const QString frameLog = dir.path() + "/frames.log";
  startSim(FAST + QStringList{"--frame-log", frameLog});
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VELMA_CRASH_CHILD_DIR", dir.path());
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=AcqE2E.CrashChildRecordsUntilKilled"});
  ASSERT_TRUE(child.waitForStarted(10000));
  QByteArray out;
  int journalled = 0;
  const QRegularExpression count(QStringLiteral("JOURNALLED (\\d+)\n"));
  QElapsedTimer t;
  t.start();
  while (journalled < 60 && t.elapsed() < 20000) {
    child.waitForReadyRead(100);
    out += child.readAllStandardOutput();
    for (auto m = count.globalMatch(QString::fromLatin1(out)); m.hasNext();)
      journalled = std::max(journalled, m.next().captured(1).toInt());
  }
  ASSERT_GE(journalled, 60) << out.toStdString();
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished(10000));
  out += child.readAllStandardOutput();
  for (auto m = count.globalMatch(QString::fromLatin1(out)); m.hasNext();)
    journalled = std::max(journalled, m.next().captured(1).toInt());

  openWindow();
  EXPECT_TRUE(CONNECTED) << "the streaming instrument is found at the first start";
  window->journal.setFolder(dir.path() + "/state");
  dialogs.questions.push_back(true);
  window->StartupTimerTimer();
  const QRegularExpression offer(QStringLiteral(
      "^question:Restore\\|An unsaved run of \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d with (\\d+) samples "
      "was found\\. Restore it\\?$"));
  QRegularExpressionMatch asked;
  for (const QString& l : dialogs.log)
    if (offer.match(l).hasMatch()) asked = offer.match(l);
  ASSERT_TRUE(asked.hasMatch()) << dialogs.log.join('\n').toStdString();
  EXPECT_EQ(asked.captured(1).toInt(), DATANUM);
  EXPECT_GE(DATANUM, journalled) << "every sample journalled before the kill";
  const std::vector<SentFrame> timed = timedFrames(frameLog);
  ASSERT_LE(static_cast<size_t>(DATANUM), timed.size());
  for (int32_t k = 0; k < DATANUM; ++k) EXPECT_TRUE(sameSample(DATA_LIST[k + 1], timed[k].sample())) << k;
  EXPECT_TRUE(SAVEREQUEST) << "restored as an unsaved measurement";
  EXPECT_TRUE(window->measurementFile.isEmpty());
  EXPECT_EQ(window->IChart->IChartLineSeries->count(), DATANUM);
  // The instrument recorded on after the kill: the reference is what the
  // killed program had taken in by its last report.
  size_t sentBeforeKill = 0;
  for (const SentFrame& f : readFrameLog(frameLog))
    sentBeforeKill += f.number <= timed[journalled - 1].number ? 1 : 0;
  faultRow("program killed mid-run (restored)", sentBeforeKill, static_cast<size_t>(journalled),
           static_cast<size_t>(DATANUM));

  // Answered No at Quit: the journal goes; nothing is offered at the next start.
  dialogs.questions.push_back(false);
  window->QuitButton->click();
  EXPECT_EQ(testsupport::terminatedCode(), 0);
  EXPECT_TRUE(QDir(dir.path() + "/state").entryList({"*.journal"}, QDir::Files).isEmpty());
}

// 50 frames a second, arriving in bursts of five, a step finer than the
// stage moves between frames: every frame carries a time. The window's own 100 ms poll
// keeps up, and the frames recorded before "START 0" still come in after
// Stop: the saved file holds every frame the instrument recorded.
TEST_F(AcqE2E, FastInstrumentEveryRecordedFrameIsSaved) {
  const QString frameLog = dir.path() + "/frames.log";
  startSim({"--rate", "50", "--burst", "5", "--noise", "0", "--frame-log", frameLog});
  openWindow();
  sent();
  window->StepsizeEdit->setNumber(0.01);
  startRun();
  window->Timer->start();
  ASSERT_TRUE(QTest::qWaitFor([this] { return DATANUM >= 150; }, 20000));
  window->StartButton->click();  // Stop
  QTest::qWait(1500);            // the frames on their way
  window->Timer->stop();
  const QString path = dir.path() + "/measures/fast.txt";
  dialogs.saveFiles.push_back(path);
  window->SaveButton->click();
  std::vector<DATA_T> fromFile;
  ASSERT_TRUE(files::measfile::READFILE(path, fromFile).opened);
  const std::vector<SentFrame> timed = timedFrames(frameLog);
  ASSERT_EQ(fromFile.size(), timed.size()) << "saved against recorded by the instrument";
  for (size_t k = 0; k < fromFile.size(); ++k) EXPECT_TRUE(sameInFile(fromFile[k], timed[k].sample())) << k;
  faultRow("50 frames/s in bursts of 5", readFrameLog(frameLog).size(), timed.size(), fromFile.size());
}

// Save in the middle of a run: the samples recorded after it are unsaved
// again, so Quit asks; saving then writes every recorded frame.
TEST_F(AcqE2E, SaveDuringARunThenQuitAsks) {
  const QString frameLog = dir.path() + "/frames.log";
  startSim(FAST + QStringList{"--frame-log", frameLog});
  openWindow();
  sent();
  startRun();
  ASSERT_TRUE(tickUntil([this] { return DATANUM >= 5; }));
  dialogs.saveFiles.push_back(dir.path() + "/measures/early.txt");
  window->SaveButton->click();
  EXPECT_FALSE(SAVEREQUEST);
  const int32_t atSave = DATANUM;
  ASSERT_TRUE(tickUntil([&] { return DATANUM >= atSave + 10; }));
  EXPECT_TRUE(SAVEREQUEST) << "samples after the save are not saved";
  window->StartButton->click();  // Stop
  ASSERT_TRUE(tickFrames(5));

  const QString path = dir.path() + "/measures/quit.txt";
  dialogs.questions.push_back(true);
  dialogs.saveFiles.push_back(path);
  window->QuitButton->click();
  EXPECT_EQ(dialogs.log.count(SAVEQUESTION), 1);
  EXPECT_EQ(testsupport::terminatedCode(), 0);
  std::vector<DATA_T> fromFile;
  ASSERT_TRUE(files::measfile::READFILE(path, fromFile).opened);
  const std::vector<SentFrame> timed = timedFrames(frameLog);
  ASSERT_EQ(fromFile.size(), timed.size());
  for (size_t k = 0; k < fromFile.size(); ++k) EXPECT_TRUE(sameInFile(fromFile[k], timed[k].sample())) << k;
  faultRow("save during a run, then Quit", readFrameLog(frameLog).size(), timed.size(), fromFile.size());
}

// The list fills up during a run: the run stops with the stop commands, the
// window says why, and no sample is overwritten.
TEST_F(AcqE2E, FullListStopsTheRunAndSaysSo) {
  const QString frameLog = dir.path() + "/frames.log";
  startSim(FAST + QStringList{"--frame-log", frameLog});
  openWindow();
  sent();
  startRun();
  sent();
  // The run has recorded all but the last five samples the list takes.
  DATANUM = state::RUNCAPACITY - 5;
  for (int32_t k = 1; k <= DATANUM; ++k) DATA_LIST[k] = {-1.0 * k, 1, 2, 0, 0.001 * k};
  ASSERT_TRUE(tickUntil([this] { return !RUNNING(); }));
  EXPECT_EQ(DATANUM, state::RUNCAPACITY);
  EXPECT_EQ(sent(), QStringList({"START 0", "HLD 0"}));
  EXPECT_EQ(window->StartButton->caption(), QString("Start"));
  EXPECT_EQ(window->LinkStatusLabel->text(),
            QString("Run stopped: the profile holds its maximum of 19999 samples"));
  EXPECT_FALSE(window->LinkStatusLabel->isHidden());
  const std::vector<SentFrame> timed = timedFrames(frameLog);
  ASSERT_GE(timed.size(), 5u);
  for (int32_t k = 0; k < 5; ++k)
    EXPECT_TRUE(sameSample(DATA_LIST[state::RUNCAPACITY - 4 + k], timed[k].sample())) << k;
  EXPECT_EQ(DATA_LIST[state::RUNCAPACITY - 5].X, -(state::RUNCAPACITY - 5.0));
  ASSERT_TRUE(tickFrames(5));
  EXPECT_EQ(DATANUM, state::RUNCAPACITY);
  EXPECT_TRUE(dialogs.log.isEmpty());

  // The next run starts afresh and the text goes.
  dialogs.questions.push_back(false);
  window->StartButton->click();
  EXPECT_TRUE(window->LinkStatusLabel->isHidden());
}

// An instrument that a program left streaming (fast or slow) is found at the
// first start: the drain waits for a quiet line and the greeting is taken
// among the lines that follow "RESET".
TEST_F(AcqE2E, StreamingInstrumentIsFoundAtTheFirstStart) {
  for (const char* rate : {"50", "5"}) {
    startSim({"--streaming", "--rate", rate});
    openWindow();
    EXPECT_TRUE(CONNECTED) << rate;
    EXPECT_EQ(sent(), STARTUPLINES);
    ASSERT_TRUE(tickFrames(2));
    delete window;
    window = nullptr;
    link.CLOSEUSB();
    sim.reset();
    seen = 0;
    QFile::remove(dir.path() + "/commands.log");
    simharness::RESETPAUSES();
  }
}

// Cancel in the Connecting window ends a search that a silent port would
// make last two minutes; the program goes on as without an instrument, and
// Reconnect finds the instrument later.
TEST_F(AcqE2E, CancelEndsTheSearchThenReconnectFindsTheInstrument) {
  SimProcess silent;
  const QString silentLog = dir.path() + "/com3.log";
  ASSERT_TRUE(silent.start(dir.path() + "/ports", "COM3", silentLog, {"--silent"}));
  simharness::WATCHEDLOGS << silentLog;
  connectform = new Tconnectform;
  connectform->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(connectform));
  // Pressed as soon as the search lets events through.
  QTimer::singleShot(0, connectform->CancelButton, [this] { connectform->CancelButton->click(); });
  openWindow();
  EXPECT_FALSE(CONNECTED);
  EXPECT_LT(simharness::ONES, velma::link::comusb::GREETINGPOLLS) << "not the full wait of a silent port";
  EXPECT_EQ(connectform->SearchLabel->text(), QString("No instrument found"));

  window->TimerTimer();
  EXPECT_EQ(dialogs.log, QStringList({NOUSB}));
  EXPECT_TRUE(connectform->isHidden());
  EXPECT_FALSE(window->ReconnectButton->isHidden());

  sim = std::make_unique<SimProcess>();
  const QString log = dir.path() + "/commands.log";
  ASSERT_TRUE(sim->start(dir.path() + "/ports", "COM2", log));
  simharness::WATCHEDLOGS << log;
  simharness::REALPOLLS = false;  // the silent COM3 is tried again first
  window->ReconnectButton->click();
  simharness::REALPOLLS = true;
  EXPECT_TRUE(CONNECTED);
  EXPECT_EQ(link.DEVICE, QString("COM2"));
  EXPECT_TRUE(window->ReconnectButton->isHidden());
  EXPECT_EQ(sent(), STARTUPLINES);
  ASSERT_TRUE(tickFrames(1));
  EXPECT_EQ(dialogs.log, QStringList({NOUSB})) << "no second message";
}

// The controller restarts by itself in the middle of a run (its greeting
// arrives within the stream): the run ends with every sample recorded before,
// the window says so, the start-up commands go out again, and the next Start
// records again.
TEST_F(AcqE2E, ARestartedInstrumentEndsTheRunAndWorksAgain) {
  const QString frameLog = dir.path() + "/frames.log";
  QStringList options = FAST;
  options << "--reboot-after"
          << "40"
          << "--frame-log" << frameLog;
  startSim(options);
  openWindow();
  startRun();
  sent();
  ASSERT_TRUE(tickUntil([this] { return !RUNNING(); }));
  EXPECT_TRUE(window->LinkStatusLabel->text().contains("The instrument restarted"))
      << window->LinkStatusLabel->text().toStdString();
  EXPECT_TRUE(SAVEREQUEST);
  const std::vector<SentFrame> timed = timedFrames(frameLog);
  ASSERT_EQ(static_cast<size_t>(DATANUM), timed.size()) << "every frame recorded before the restart";
  for (int32_t k = 0; k < DATANUM; ++k) EXPECT_TRUE(sameSample(DATA_LIST[k + 1], timed[k].sample())) << k;
  faultRow("controller restarted mid-run", readFrameLog(frameLog).size(), timed.size(),
           static_cast<size_t>(DATANUM));
  EXPECT_EQ(sent(), QStringList({"START 0", "VEL 2", "GETDATA 1"})) << "the start-up commands again";
  EXPECT_EQ(window->StartButton->caption(), QString("Start"));
  EXPECT_TRUE(CONNECTED);

  // The program goes on working: a new run records.
  dialogs.questions.push_back(false);  // the run before is not saved
  ASSERT_TRUE(tickFrames(1));
  window->StartButton->click();
  ASSERT_TRUE(RUNNING());
  ASSERT_TRUE(tickUntil([this] { return DATANUM >= 5; }));
  EXPECT_FALSE(window->LinkStatusLabel->text().contains("The instrument restarted"));
}

// The journal cannot be written when a run starts (its folder cannot be
// made): the window says at once that the run is not protected, and once the
// folder can be made the journal gets every sample and the window says so.
TEST_F(AcqE2E, AJournalThatCannotBeWrittenIsSaidAtOnce) {
  startSim(FAST);
  openWindow();
  QFile blocker(dir.path() + "/state");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should go
  blocker.close();
  window->journal.setFolder(dir.path() + "/state/velmarisonde");
  startRun();
  EXPECT_TRUE(
      window->LinkStatusLabel->text().startsWith("The run is not protected against a crash: the folder"))
      << window->LinkStatusLabel->text().toStdString();
  EXPECT_FALSE(window->LinkStatusLabel->isHidden());
  ASSERT_TRUE(tickUntil([this] { return DATANUM >= 5; }));
  ASSERT_TRUE(QFile::remove(dir.path() + "/state"));
  ASSERT_TRUE(tickUntil([this] { return window->journal.problem().isEmpty(); }));
  ASSERT_TRUE(tickFrames(1));
  EXPECT_TRUE(window->LinkStatusLabel->text().contains("The run is protected against a crash again"))
      << window->LinkStatusLabel->text().toStdString();
  window->StartButton->click();  // Stop: the journal is synced
  QFile f(window->journal.path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const acquire::journal::TCONTENTS c = acquire::journal::PARSE(f.readAll());
  EXPECT_FALSE(c.damaged);
  faultRow("journal folder unwritable at the start (journal afterwards)", static_cast<size_t>(DATANUM),
           static_cast<size_t>(DATANUM), c.samples.size());
  ASSERT_EQ(c.samples.size(), static_cast<size_t>(DATANUM));
  for (int32_t k = 0; k < DATANUM; ++k)
    EXPECT_TRUE(sameSample(DATA_LIST[k + 1], c.samples[static_cast<size_t>(k)])) << k;
}

}  // namespace
