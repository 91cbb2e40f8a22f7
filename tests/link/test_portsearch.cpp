// The port search and the line transport against the instrument simulator
// over real pseudo-terminals, found through the ports folder.
#include "link/commands.h"
#include "link/comusb.h"
#include "simharness.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace {

using simharness::SimProcess;

// Qt's serial port and process classes want an application object.
class QtApp : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_portsearch";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QCoreApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new QtApp);

class PortSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    link.INSTALLDIR = dir.path() + "/";
    link.SYSTEMDEVDIR = dir.path() + "/no-system-devices/";
    QDir().mkpath(dir.path() + "/ports");
    link.DEVICE.clear();
    simharness::RESETPAUSES();
    link.PAUSE = simharness::TESTPAUSE;
  }
  void TearDown() override {
    link.CLOSEUSB();
    link.PAUSE = velma::link::comusb::REALPAUSE;
    link.INSTALLDIR.clear();
    link.SYSTEMDEVDIR = "/dev/";
  }
  // Starts a simulator linked as `com`; its log is watched by the pause.
  void startSim(SimProcess& sim, const QString& com, const QStringList& extra = {}) {
    const QString log = dir.path() + "/" + com + ".log";
    ASSERT_TRUE(sim.start(dir.path() + "/ports", com, log, extra)) << com.toStdString();
    simharness::WATCHEDLOGS << log;
  }

  QTemporaryDir dir;
  velma::link::comusb::TComUsb link;
};

struct Frame {
  QByteArray lines[7];
  double value(int i) const { return velma::link::commands::REPLYNUMBER(lines[i]); }
};

// Reads lines until a frame starts, then its six further lines (real 1 ms
// pauses, so GETUSB(500) waits as in the program).
bool readFrame(velma::link::comusb::TComUsb& link, Frame& f) {
  simharness::REALPOLLS = true;
  for (int i = 0; i < 200; ++i) {
    if (link.GETUSB(500) != "Data") continue;
    f.lines[0] = "Data";
    for (int k = 1; k < 7; ++k) f.lines[k] = link.GETUSB(500);
    return true;
  }
  return false;
}

TEST_F(PortSearch, FindsTheSimulatorOnCom2WhenCom3IsAbsent) {
  SimProcess sim;
  startSim(sim, "COM2");
  EXPECT_EQ(link.STARTUSB(), 0);
  EXPECT_EQ(link.DEVICE, QString("COM2"));
  EXPECT_GT(link.SERIALHANDLER, 0);
  ASSERT_EQ(simharness::LONGS.size(), 2) << "one probe only";
  EXPECT_EQ(simharness::LONGS[0].onesBefore, 0) << "the absent COM3 costs nothing";
  EXPECT_EQ(simharness::LONGS[1].onesBefore, 1001);

  // The link carries the start-up commands and the frames the other way.
  velma::link::commands::SENDALL(link, velma::link::commands::CONNECTEDSEQ());
  ASSERT_TRUE(sim.waitForLogLines(4));
  EXPECT_EQ(sim.logLines(), QStringList({"RESET", "START 0", "VEL 2", "GETDATA 1"}));
  Frame f;
  ASSERT_TRUE(readFrame(link, f));
  EXPECT_EQ(f.lines[1], QByteArray("0.000")) << "CR of the CR LF ending dropped";
  EXPECT_EQ(f.value(4), 1.0) << "idle";
  EXPECT_EQ(f.value(5), 0.0) << "not recording";
  EXPECT_EQ(f.lines[6], QByteArray("End"));
}

TEST_F(PortSearch, SilentCom3CostsTheFullProbeBeforeCom2IsFound) {
  SimProcess silent, sim;
  startSim(silent, "COM3", {"--silent"});
  startSim(sim, "COM2");
  EXPECT_EQ(link.STARTUSB(), 0);
  EXPECT_EQ(link.DEVICE, QString("COM2"));
  ASSERT_EQ(simharness::LONGS.size(), 4);
  // COM3: 1000 ms, drain of 1001 empty polls, RESET, 1000 ms, 100001 empty polls.
  EXPECT_EQ(simharness::LONGS[0].ms, 1000);
  EXPECT_EQ(simharness::LONGS[0].onesBefore, 0);
  EXPECT_EQ(simharness::LONGS[1].ms, 1000);
  EXPECT_EQ(simharness::LONGS[1].onesBefore, 1001);
  EXPECT_EQ(simharness::LONGS[2].onesBefore, 1001 + 100001) << "COM2 is tried after the whole COM3 probe";
  EXPECT_EQ(simharness::LONGS[3].onesBefore, 1001 + 100001 + 1001);
  EXPECT_EQ(silent.logLines(), QStringList({"RESET"}));
  EXPECT_EQ(sim.logLines(), QStringList({"RESET"}));
}

struct GreetingCase {
  const char* name;
  QStringList options;
  int32_t found;
};

void PrintTo(const GreetingCase& c, std::ostream* os) { *os << c.name; }

class GreetingOverPty : public PortSearch, public ::testing::WithParamInterface<GreetingCase> {};

TEST_P(GreetingOverPty, WholeLineDecides) {
  SimProcess sim;
  startSim(sim, "COM3", GetParam().options);
  EXPECT_EQ(link.STARTUSB(), GetParam().found);
  if (GetParam().found == 0) {
    EXPECT_EQ(link.DEVICE, QString("COM3"));
  } else {
    EXPECT_LE(link.SERIALHANDLER, 0);
    EXPECT_TRUE(link.DEVICE.isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Simulator, GreetingOverPty,
    ::testing::Values(GreetingCase{"LfEndings", {"--eol", "lf"}, 0},
                      GreetingCase{"OneMoreCharacter", {"--greeting", "Starting Velmarison!"}, -1},
                      GreetingCase{"Wrong", {"--greeting", "Hello"}, -1},
                      GreetingCase{
                          "LongerThanFifty", {"--greeting", "Starting Velmarison" + QString(40, '.')}, -1}),
    [](const ::testing::TestParamInfo<GreetingCase>& i) { return std::string(i.param.name); });

TEST_F(PortSearch, SixtyCharacterLineArrivesAsFiftyThenTen) {
  SimProcess sim;
  startSim(sim, "COM1", {"--fault", "long", "--eol", "lf", "--rate", "20"});
  ASSERT_EQ(link.STARTUSB(), 0);
  link.SENDUSB(velma::link::commands::GETDATA(true));
  simharness::REALPOLLS = true;
  QByteArray line;
  for (int i = 0; i < 100 && line != QByteArray(50, '#'); ++i) line = link.GETUSB(500);
  ASSERT_EQ(line, QByteArray(50, '#'));
  EXPECT_EQ(link.GETUSB(500), QByteArray(10, '#'));
  EXPECT_EQ(link.GETUSB(500), QByteArray("Data"));
}

TEST_F(PortSearch, NothingWaitingGivesNodataWithoutPausing) {
  SimProcess sim;
  startSim(sim, "COM4");
  ASSERT_EQ(link.STARTUSB(), 0);
  const long before = simharness::ONES;
  EXPECT_EQ(link.GETUSB(0), QByteArray("nodata"));
  EXPECT_EQ(simharness::ONES, before);
}

// The simulated stage as the program drives it: homing into the negative end
// stop, redefining that point as -100 mm, then a recorded scan to the far end.
TEST_F(PortSearch, SimulatedStageHomesAndRecordsAScan) {
  SimProcess sim;
  startSim(sim, "COM3", {"--rate", "40", "--time-scale", "100", "--noise", "0"});
  ASSERT_EQ(link.STARTUSB(), 0);
  velma::link::commands::SENDALL(link, velma::link::commands::CONNECTEDSEQ());
  velma::link::commands::SENDALL(link, velma::link::commands::HOMESTARTSEQ());

  Frame f;
  bool sawMoving = false;
  int i = 0;
  for (; i < 400; ++i) {
    ASSERT_TRUE(readFrame(link, f));
    if (f.value(4) == 0) sawMoving = true;
    if (f.value(4) == 2) break;
  }
  ASSERT_LT(i, 400) << "status 2 reached";
  EXPECT_TRUE(sawMoving);
  EXPECT_DOUBLE_EQ(f.value(1), -150.0) << "the default negative stop";

  velma::link::commands::SENDALL(link, velma::link::commands::HOMEDONESEQ());
  for (i = 0; i < 40; ++i) {
    ASSERT_TRUE(readFrame(link, f));
    if (f.value(1) == -100.0) break;
  }
  ASSERT_LT(i, 40);
  EXPECT_EQ(f.value(4), 2.0) << "still at the stop, now called -100 mm";

  velma::link::commands::SENDALL(link, velma::link::commands::RUNSTARTSEQ(2.0, 10.0, f.value(1)));
  double lastX = -1e9, lastT = 0;
  int recorded = 0;
  for (i = 0; i < 600; ++i) {
    ASSERT_TRUE(readFrame(link, f));
    const double x = f.value(1), t = f.value(5);
    if (t > 0) {
      if (recorded > 0) {
        EXPECT_GE(x - lastX, 10.0 - 1e-6) << "one step since the last recorded frame";
        EXPECT_GT(t, lastT);
      }
      lastX = x;
      lastT = t;
      ++recorded;
    }
    if (f.value(4) == 3) break;
  }
  ASSERT_LT(i, 600) << "the positive end stop reached";
  EXPECT_DOUBLE_EQ(f.value(1), 200.0);
  EXPECT_GE(recorded, 10);

  velma::link::commands::SENDALL(link, velma::link::commands::RUNSTOPSEQ());
  ASSERT_TRUE(sim.waitForLogLines(14));
  EXPECT_EQ(sim.logLines(),
            QStringList({"RESET", "START 0", "VEL 2", "GETDATA 1", "VEL 2", "MOV -300", "SPS -100", "HLD 0",
                         "VEL 2.000", "STEPSIZE 10.000", "START 1", "MOV 200", "START 0", "HLD 0"}));
  for (i = 0; i < 5; ++i) {
    ASSERT_TRUE(readFrame(link, f));
  }
  EXPECT_EQ(f.value(5), 0.0) << "recording ended";
}

}  // namespace
