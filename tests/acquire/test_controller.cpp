// The acquisition controller alone, without a window: exact frames from a
// substitute port on a link of its own, a clock and a time of day the test
// sets. What each action does to the state, which commands go out, what the
// link text says, the tail of a stopped run and the silence watch.
#include "acquire/controller.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <functional>
#include <utility>
#include <vector>

#include "acquire/journal.h"
#include "link/comusb.h"
#include "state/measurement.h"

namespace {

using acquire::TController;
using acquire::TState;
using state::DATA_T;

const char* stateName(TState s) {
  switch (s) {
    case TState::Idle: return "Idle";
    case TState::Homing: return "Homing";
    case TState::Moving: return "Moving";
    case TState::Running: return "Running";
    case TState::Disconnected: return "Disconnected";
  }
  return "?";
}

// One data frame as the instrument writes it: X, I = 3.1 mV, rate 2, status, time.
QByteArray frame(double x, int status, double time) {
  return "Data\r\n" + QByteArray::number(x) + "\r\n3.1\r\n2.000\r\n" + QByteArray::number(status) + "\r\n" +
         QByteArray::number(time) + "\r\nEnd\r\n";
}

class Controller : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QLocale::setDefault(QLocale::c());
    M.EVAULB = false;
    M.CONNECTED = true;
    M.CURDATA.X = -1;
    M.CURDATA.STATUS = 1;
    link.PAUSE = [](int) {};
    link.SETFAKEPORT(
        [this](char& c) {
          if (pos >= in.size()) return portFails ? -1 : 0;
          c = in[pos++];
          return 1;
        },
        [this](const QByteArray& b) { written += b; });
    ctl.CLOCK = [this] { return nowMs; };
    ctl.TIMEOFDAY = [this] { return timeOfDay; };
    QObject::connect(&ctl, &TController::sampleRecorded, [this](const DATA_T& d) { recorded.push_back(d); });
    QObject::connect(&ctl, &TController::linkGone, [this] { ++linkGoneSignals; });
  }
  void TearDown() override { journal.remove(); }

  // The commands sent since the last call.
  QByteArray sent() {
    QByteArray out;
    out.swap(written);
    return out;
  }

  QTemporaryDir dir;
  state::TMeasurement M;
  velma::link::comusb::TComUsb link;
  acquire::journal::TJournal journal{dir.path() + "/journal"};
  TController ctl{M, link, journal};
  QByteArray in;
  int pos = 0;
  bool portFails = false;  // once the bytes are used up, the port fails (a pulled cable)
  QByteArray written;
  qint64 nowMs = 0;
  QString timeOfDay = QStringLiteral("10:00:00");
  std::vector<DATA_T> recorded;
  int linkGoneSignals = 0;
};

struct TransitionCase {
  const char* name;
  std::function<void(Controller&)> before;  // brings the controller into the state the action meets
  std::function<void(Controller&)> action;
  TState after;
  const char* sends;  // the commands of the action alone
  const char* text;   // the link text afterwards
};
void PrintTo(const TransitionCase& c, std::ostream* os) { *os << c.name; }

class Transitions : public Controller, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(Transitions, StateCommandsAndLinkText) {
  const TransitionCase& c = GetParam();
  if (c.before) c.before(*this);
  sent();
  c.action(*this);
  EXPECT_STREQ(stateName(ctl.state()), stateName(c.after));
  EXPECT_EQ(sent(), QByteArray(c.sends));
  EXPECT_EQ(ctl.LINKSTATUSTEXT(), QString(c.text));
  EXPECT_EQ(ctl.RUNNING(), c.after == TState::Running);
  EXPECT_EQ(ctl.RESETB(), c.after == TState::Homing);
}

void start(Controller& t) { t.ctl.START(2, 0.1); }
void home(Controller& t) { t.ctl.INITPOS(); }
void tick(Controller& t) { t.ctl.TICK(); }

INSTANTIATE_TEST_SUITE_P(
    Controller, Transitions,
    ::testing::Values(
        TransitionCase{"StartRuns", nullptr, start, TState::Running,
                       "VEL 2.000\nSTEPSIZE 0.100\nSTART 1\nMOV 200\n", ""},
        TransitionCase{"StopEndsTheRun", start, [](Controller& t) { t.ctl.STOPRUN(false); }, TState::Idle,
                       "START 0\nHLD 0\n", ""},
        TransitionCase{"InitPositionHomes", nullptr, home, TState::Homing, "VEL 2\nMOV -300\n", ""},
        TransitionCase{"HomingEndsAtStatus2",
                       [](Controller& t) {
                         home(t);
                         t.in += frame(-150, 2, 0);
                       },
                       tick, TState::Idle, "SPS -100\nHLD 0\n", ""},
        TransitionCase{"HomingGoesOnAtStatus0",
                       [](Controller& t) {
                         home(t);
                         t.in += frame(-50, 0, 0);
                       },
                       tick, TState::Homing, "", ""},
        TransitionCase{"SecondInitPositionCancels", home, home, TState::Idle, "HLD 1\n", ""},
        TransitionCase{"StartDuringHomingIsRefused", home, start, TState::Homing, "", ""},
        TransitionCase{"MoveDuringHomingIsRefused", home, [](Controller& t) { t.ctl.MOVE(2, 5); },
                       TState::Homing, "", ""},
        TransitionCase{"MoveAtStatus1Moves", nullptr, [](Controller& t) { t.ctl.MOVE(2, 5); }, TState::Moving,
                       "VEL 2.000\nMOV 5.000\n", ""},
        TransitionCase{"MoveAtStatus0Halts", [](Controller& t) { t.M.CURDATA.STATUS = 0; },
                       [](Controller& t) { t.ctl.MOVE(2, 5); }, TState::Idle, "HLD 1\n", ""},
        TransitionCase{"MotionEndsAtStatusNot0",
                       [](Controller& t) {
                         t.ctl.MOVE(2, 5);
                         t.in += frame(5, 1, 0);
                       },
                       tick, TState::Idle, "", ""},
        TransitionCase{"FrameWithStatus0MeansMoving", [](Controller& t) { t.in += frame(5, 0, 0); }, tick,
                       TState::Moving, "", ""},
        TransitionCase{"FailedPortDisconnects", [](Controller& t) { t.portFails = true; }, tick,
                       TState::Disconnected, "", "Instrument disconnected"},
        TransitionCase{"ReconnectIsIdle",
                       [](Controller& t) {
                         t.portFails = true;
                         tick(t);
                       },
                       [](Controller& t) { t.ctl.RECONNECTED(); }, TState::Idle, "", ""},
        TransitionCase{"StartWhileDisconnectedIsRefused",
                       [](Controller& t) {
                         t.portFails = true;
                         tick(t);
                       },
                       start, TState::Disconnected, "", "Instrument disconnected"},
        TransitionCase{"RateIdleIsSent", nullptr, [](Controller& t) { t.ctl.SENDRATE(2); }, TState::Idle,
                       "VEL 2.000\n", ""},
        TransitionCase{"StepsizeIdleIsSent", nullptr, [](Controller& t) { t.ctl.SENDSTEP(0.1); },
                       TState::Idle, "STEPSIZE 0.100\n", ""},
        TransitionCase{"RateDuringARunIsRefused", start, [](Controller& t) { t.ctl.SENDRATE(1); },
                       TState::Running, "", ""},
        TransitionCase{"StepsizeDuringARunIsRefused", start, [](Controller& t) { t.ctl.SENDSTEP(0.2); },
                       TState::Running, "", ""},
        TransitionCase{"RateDuringHomingIsRefused", home, [](Controller& t) { t.ctl.SENDRATE(1); },
                       TState::Homing, "", ""},
        TransitionCase{"StepsizeDuringHomingIsRefused", home, [](Controller& t) { t.ctl.SENDSTEP(0.2); },
                       TState::Homing, "", ""}),
    [](const ::testing::TestParamInfo<TransitionCase>& i) { return std::string(i.param.name); });

TEST_F(Controller, FailedPortEndsTheRunWithItsSamples) {
  ctl.START(2, 0.1);
  in += frame(1, 0, 100) + frame(2, 0, 200);
  portFails = true;
  ctl.TICK();
  EXPECT_EQ(ctl.state(), TState::Disconnected);
  EXPECT_EQ(linkGoneSignals, 1);
  EXPECT_FALSE(M.CONNECTED);
  EXPECT_TRUE(M.NOTCONNECTED) << "the ticks return at once from now on";
  ASSERT_EQ(M.DATANUM, 2);
  EXPECT_EQ(M.DATA_LIST[2].MTIME, 200);
  EXPECT_TRUE(M.SAVEREQUEST) << "the samples stay unsaved";
  EXPECT_EQ(recorded.size(), 2u);
}

// After Stop, frames the instrument recorded before it took "START 0" still
// come: those whose time goes on from the run's are taken in for
// STOPTAILMS, no others.
TEST_F(Controller, StopTakesInTheRunsTail) {
  ctl.START(2, 0.1);
  in += frame(1, 0, 100);
  ctl.TICK();
  in += frame(2, 0, 200);  // waiting when Stop is pressed
  ctl.STOPRUN(false);
  EXPECT_EQ(ctl.state(), TState::Idle);
  EXPECT_EQ(M.DATANUM, 2) << "the frames waiting are read before the stop commands";
  const struct {
    qint64 atMs;
    double time;
    int32_t count;
  } after[] = {
      {acquire::STOPTAILMS - 1, 300, 3},  // still the run's: taken in
      {acquire::STOPTAILMS - 1, 250, 3},  // older than the last sample: not the run's
      {acquire::STOPTAILMS, 400, 3},      // the tail's time is over
  };
  for (const auto& a : after) {
    nowMs = a.atMs;
    in += frame(3, 0, a.time);
    ctl.TICK();
    EXPECT_EQ(M.DATANUM, a.count) << a.time;
  }
  EXPECT_EQ(recorded.size(), 3u);
}

// While frames are expected (run, homing, motion), about SILENCEMS without a
// whole frame is said with the time of the last one (or of the watch's
// start); a frame ends it. Idle, a silent instrument says nothing.
TEST_F(Controller, SilenceIsSaidWhileFramesAreExpected) {
  nowMs = 1000;
  ctl.TICK();
  nowMs = 1000 + 10 * acquire::SILENCEMS;
  ctl.TICK();
  EXPECT_EQ(ctl.LINKSTATUSTEXT(), QString()) << "idle: nothing expected";

  ctl.START(2, 0.1);  // the watch begins at 10:00:00
  const struct {
    qint64 dtMs;
    const char* timeOfDay;
    bool frameArrives;
    const char* text;
  } steps[] = {
      {acquire::SILENCEMS - 1, "10:00:01", false, ""},
      {1, "10:00:02", false, "no data from the instrument since 10:00:00"},
      {1, "10:00:03", true, ""},
      {acquire::SILENCEMS - 1, "10:00:04", false, ""},
      {1, "10:00:05", false, "no data from the instrument since 10:00:03"},
  };
  for (const auto& s : steps) {
    nowMs += s.dtMs;
    timeOfDay = QString::fromLatin1(s.timeOfDay);
    if (s.frameArrives) in += frame(1, 0, 100);
    ctl.TICK();
    EXPECT_EQ(ctl.LINKSTATUSTEXT(), QString(s.text)) << s.timeOfDay;
  }
  ctl.STOPRUN(false);
  EXPECT_EQ(ctl.LINKSTATUSTEXT(), QString()) << "nothing expected after Stop";
}

// A journal that a run left behind is offered with its start and sample
// count. Restored: its samples come back unsaved and the controller's journal
// takes the file over. Declined: the file goes and nothing else changes.
TEST_F(Controller, RestoreOffersAJournalLeftBehind) {
  const QDateTime started(QDate(2026, 1, 1), QTime(8, 0, 0));
  DATA_T a;
  a.X = -1.25;
  a.I = 3.5;
  a.MTIME = 100;
  DATA_T b = a;
  b.X = -1.15;
  b.MTIME = 200;
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "restored" : "declined");
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/journal"));
    const QString path = dir.path() + "/journal/run-20260101-080000-1.journal";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(acquire::journal::HEADER(started) + acquire::journal::SAMPLELINE(a) +
            acquire::journal::SAMPLELINE(b));
    f.close();
    M.SAVEREQUEST = false;
    std::vector<std::pair<QDateTime, int32_t>> asked;
    std::vector<DATA_T> samples;
    const bool restored = ctl.RESTORE(
        [&](const acquire::journal::TOFFERED& o) {
          asked.emplace_back(o.started, o.count);
          EXPECT_EQ(o.damaged, 0);
          return accept;
        },
        samples);
    EXPECT_EQ(restored, accept);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, started);
    EXPECT_EQ(asked[0].second, 2);
    EXPECT_EQ(M.SAVEREQUEST, accept) << "restored samples are unsaved";
    EXPECT_EQ(journal.path(), accept ? path : QString());
    EXPECT_EQ(QFile::exists(path), accept);
    if (accept) {
      ASSERT_EQ(samples.size(), 2u);
      EXPECT_EQ(samples[1].X, b.X);
      EXPECT_EQ(samples[1].MTIME, b.MTIME);
      journal.remove();  // the samples were saved or discarded
      EXPECT_FALSE(QFile::exists(path));
    }
  }
}

}  // namespace
