// The port search and the line transport against the instrument simulator
// over real pseudo-terminals, found through the ports folder.
#include "link/commands.h"
#include "link/comusb.h"
#include "simharness.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <memory>

#include <unistd.h>

namespace {

using simharness::SimProcess;

// Qt's serial port and process classes want an application object.
class QtApp : public ::testing::Environment {
 public:
  // QCoreApplication keeps references to argc and argv for its whole life, so both are static
  // rather than locals of SetUp.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_portsearch";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  // Destroys the application while the test program is still running, not during static
  // destruction.
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QCoreApplication> app_;
};
// The initializer registers the environment before main runs. GoogleTest takes ownership of the
// pointer, so nothing here deletes it.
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
  // A system device folder of the test's own, in place of /dev/; its path.
  QString systemFolder() {
    QString sys = dir.path() + "/sys";
    QDir().mkpath(sys);
    link.SYSTEMDEVDIR = sys + "/";
    return sys;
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

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of raw
// bytes.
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

// Beyond the written COM3, COM2, COM1, COM4 the search tries every other COMn
// of the ports folder and then every system serial device that none of those
// names led to; each is named to the Connecting window as it comes.
struct BeyondCase {
  const char* name;
  const char* folder;  // "ports" or "sys": where the instrument's link lies
  const char* entry;   // its name there
  const char* device;  // DEVICE once found (empty: the system path)
};
void PrintTo(const BeyondCase& c, std::ostream* os) { *os << c.name; }

class SearchBeyond : public PortSearch, public ::testing::WithParamInterface<BeyondCase> {};

TEST_P(SearchBeyond, FindsTheInstrumentAfterTheWrittenPorts) {
  const BeyondCase& c = GetParam();
  const QString sys = systemFolder();
  SimProcess other;
  // A second device of the system that COM1 resolves to: tried once, as COM1.
  startSim(other, "COM9-unused", {"--silent"});
  ASSERT_TRUE(QFile::link(other.pty, sys + "/ttyACM0"));
  SimProcess sim;
  const QString folder = QString::fromLatin1(c.folder) == "ports" ? dir.path() + "/ports" : sys;
  const QString log = dir.path() + "/found.log";
  ASSERT_TRUE(sim.start(folder, c.entry, log));
  simharness::WATCHEDLOGS << log;
  QStringList named;
  link.ONSEARCH = [&named](const QString& name, int32_t) { named << name; };
  ASSERT_EQ(link.STARTUSB(), 0);
  const QString expected = QString::fromLatin1(c.device).isEmpty()
                               ? QFileInfo(sys + "/" + c.entry).absoluteFilePath()
                               : QString::fromLatin1(c.device);
  EXPECT_EQ(link.DEVICE, expected);
  EXPECT_EQ(named.mid(0, 4), QStringList({"COM3", "COM2", "COM1", "COM4"}));
  EXPECT_EQ(named.last(), expected);
  EXPECT_EQ(named.count(QFileInfo(sys + "/ttyACM0").absoluteFilePath()), 0) << "ttyACM0 is COM1, tried once";
}

INSTANTIATE_TEST_SUITE_P(Ports, SearchBeyond,
                         ::testing::Values(BeyondCase{"PortsFolderCom7", "ports", "COM7", "COM7"},
                                           BeyondCase{"SystemTtyUsb5", "sys", "ttyUSB5", ""},
                                           BeyondCase{"SystemTtyAcm12", "sys", "ttyACM12", ""}),
                         [](const ::testing::TestParamInfo<BeyondCase>& i) {
                           return std::string(i.param.name);
                         });

// A port that exists but would not open is said with what to do. The cases
// as the window words them:
TEST(OpenProblem, SaysWhyAndWhatToDo) {
  using velma::link::comusb::OPENPROBLEMTEXT;
  using velma::link::comusb::TOPENFAILURE;
  TOPENFAILURE noAccess;
  noAccess.device = "/dev/ttyACM0";
  noAccess.accessible = false;
  EXPECT_EQ(
      OPENPROBLEMTEXT(noAccess).toStdString(),
      "No permission to open /dev/ttyACM0: add your user to the group that owns it (usually \"dialout\": "
      "sudo adduser $USER dialout), then log out and in again");
  TOPENFAILURE stale{"/dev/ttyACM0", true, "/var/lock/LCK..ttyACM0", 4242, false, "anna"};
  EXPECT_EQ(OPENPROBLEMTEXT(stale).toStdString(),
            "/dev/ttyACM0 is locked by /var/lock/LCK..ttyACM0 (of anna), left by a program that has ended: "
            "ask anna "
            "or an administrator to delete that file, or restart the computer");
  TOPENFAILURE inUse{"/dev/ttyUSB1", true, "/var/lock/LCK..ttyUSB1", 4242, true, "ben"};
  EXPECT_EQ(
      OPENPROBLEMTEXT(inUse).toStdString(),
      "/dev/ttyUSB1 is in use by another program (process 4242 of ben): close it, then click Reconnect");
  TOPENFAILURE refused{"/dev/ttyUSB1", true, "", 0, false, ""};
  EXPECT_EQ(
      OPENPROBLEMTEXT(refused).toStdString(),
      "/dev/ttyUSB1 could not be opened (it may be in use by another program): close that program, then "
      "click Reconnect");
}

// The serial lock file Qt makes for the device path `path` ("LCK.." + the
// path with "/" as "_") in the first writable lock folder; empty without one.
QString lockFileFor(const QString& path) {
  QString name = path;
  name.replace('/', '_');
  for (const char* folder : {"/var/lock", "/run/lock"})
    if (QFileInfo(folder).isWritable()) return QString::fromLatin1(folder) + "/LCK.." + name;
  return {};
}

// Writes a lock file as Qt does: the process, its program, the host.
bool writeLock(const QString& lockPath, qint64 pid, const QByteArray& program) {
  QFile lock(lockPath);
  if (!lock.open(QIODevice::WriteOnly)) return false;
  lock.write(QByteArray::number(pid) + "\n" + program + "\n" + QSysInfo::machineHostName().toLocal8Bit() +
             "\n");
  return true;
}

// The instrument's port locked by another running program: the search finds
// nothing and says which process holds it.
TEST_F(PortSearch, APortLockedByAnotherProgramIsSaid) {
  SimProcess sim;
  startSim(sim, "COM3");
  const QString path = QFileInfo(dir.path() + "/ports/COM3").absoluteFilePath();
  const QString lockPath = lockFileFor(path);
  if (lockPath.isEmpty()) GTEST_SKIP() << "no writable serial lock folder on this machine";
  ASSERT_TRUE(writeLock(lockPath, sim.pid(), "instrument-sim"));
  const int32_t found = link.STARTUSB();
  QFile::remove(lockPath);
  EXPECT_EQ(found, -1);
  EXPECT_TRUE(link.OPENPROBLEM.startsWith(path + " is in use by another program (process " +
                                          QString::number(sim.pid())))
      << link.OPENPROBLEM.toStdString();
}

// A lock file that a program which has ended left behind (another user's, as
// on a shared lab PC) does not block the next search: it is taken over.
TEST_F(PortSearch, ALockLeftByAProgramThatEndedDoesNotBlock) {
  SimProcess sim;
  startSim(sim, "COM3");
  const QString lockPath = lockFileFor(QFileInfo(dir.path() + "/ports/COM3").absoluteFilePath());
  if (lockPath.isEmpty()) GTEST_SKIP() << "no writable serial lock folder on this machine";
  QProcess ended;  // a process that has ended: its number names nobody now
  ended.start("sleep", {"0.1"});
  ASSERT_TRUE(ended.waitForStarted(10000));
  const qint64 deadPid = ended.processId();
  ASSERT_TRUE(ended.waitForFinished(10000));
  ASSERT_TRUE(writeLock(lockPath, deadPid, "velmarisonde"));
  // Another user's, where this machine lets the test give it away.
  if (::geteuid() == 0) (void)::chown(QFile::encodeName(lockPath).constData(), 65534, 65534);
  EXPECT_EQ(link.STARTUSB(), 0) << link.OPENPROBLEM.toStdString();
  EXPECT_EQ(link.DEVICE, QString("COM3"));
  link.ENDUSB();
  EXPECT_FALSE(QFile::exists(lockPath)) << "the lock goes with the port";
  QFile::remove(lockPath);
}

// A device reached under two names is tried once: ttyUSB7, a link to the
// same (silent) device as ttyACM0, which COM1 already tried, is left out.
TEST_F(PortSearch, ADeviceUnderTwoNamesIsTriedOnce) {
  const QString sys = systemFolder();
  SimProcess silent;
  startSim(silent, "COM9-unused", {"--silent"});
  ASSERT_TRUE(QFile::link(silent.pty, sys + "/ttyACM0"));
  ASSERT_TRUE(QFile::link(silent.pty, sys + "/ttyUSB7"));
  QStringList named;
  link.ONSEARCH = [&named](const QString& name, int32_t) { named << name; };
  EXPECT_EQ(link.STARTUSB(), -1);
  EXPECT_EQ(named, QStringList({"COM3", "COM2", "COM1", "COM4"}));
}

}  // namespace
