// Transport rules of comusb on a substitute byte source: line reading with
// its poll counting, the drain, the probe, sending, and the COM name resolver.
#include "link/comusb.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

// Every pause the link asks for; nothing really waits.
std::vector<int> gPauses;
void countingPause(int ms) { gPauses.push_back(ms); }
long onesIn(const std::vector<int>& p) { return static_cast<long>(std::count(p.begin(), p.end(), 1)); }

// A scripted byte source: EMPTY entries are polls that find nothing, other
// entries are bytes; when the script runs out every poll finds nothing.
constexpr int EMPTY = -1;

struct Script {
  std::deque<int> items;
  long reads = 0;
  std::vector<QByteArray> writes;

  void bytes(const std::string& s) {
    for (char c : s) items.push_back(static_cast<unsigned char>(c));
  }
  void empties(int n) { items.insert(items.end(), static_cast<size_t>(n), EMPTY); }
  int read(char& c) {
    ++reads;
    if (items.empty()) return 0;
    const int v = items.front();
    items.pop_front();
    if (v == EMPTY) return 0;
    c = static_cast<char>(v);
    return 1;
  }
};

class ComusbFake : public ::testing::Test {
 protected:
  void SetUp() override {
    gPauses.clear();
    link.PAUSE = countingPause;
    link.SETFAKEPORT([this](char& c) { return s.read(c); },
                     [this](const QByteArray& b) { s.writes.push_back(b); });
  }
  void TearDown() override {
    link.CLOSEUSB();
    link.PAUSE = velma::link::comusb::REALPAUSE;
  }
  velma::link::comusb::TComUsb link;
  Script s;
};

// ---- GETUSB -----------------------------------------------------------------

struct LineCase {
  const char* name;
  std::vector<std::pair<bool, std::string>> script;  // (true: bytes, false: that many empty polls)
  int32_t T;
  std::vector<std::string> expected;  // results of consecutive calls
  long pauses;                        // 1 ms pauses over all calls
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class GetusbTable : public ComusbFake, public ::testing::WithParamInterface<LineCase> {};

TEST_P(GetusbTable, ReturnsLinesAndCountsEmptyPolls) {
  const LineCase& c = GetParam();
  for (const auto& [isBytes, text] : c.script) {
    if (isBytes)
      s.bytes(text);
    else
      s.empties(std::stoi(text));
  }
  for (const std::string& want : c.expected) EXPECT_EQ(link.GETUSB(c.T).toStdString(), want);
  EXPECT_EQ(onesIn(gPauses), c.pauses);
  EXPECT_EQ(gPauses.size(), static_cast<size_t>(c.pauses)) << "only 1 ms pauses while reading lines";
}

const std::string kGreeting = "Starting Velmarison";
const std::string k60(60, 'x');

INSTANTIATE_TEST_SUITE_P(
    Lines, GetusbTable,
    ::testing::Values(
        LineCase{"GreetingWithCrLf", {{true, kGreeting + "\r\n"}}, 100000, {kGreeting}, 0},
        LineCase{"SixtyCharactersAsFiftyThenTen",
                 {{true, k60 + "\n"}},
                 500,
                 {std::string(50, 'x'), std::string(10, 'x')},
                 0},
        LineCase{"FiftyCharactersLeaveTheLfForTheNextCall",
                 {{true, std::string(50, 'y') + "\nz\n"}},
                 500,
                 {std::string(50, 'y'), "", "z"},
                 0},
        LineCase{"LoneCrDropped", {{true, "ab\rcd\n"}}, 500, {"abcd"}, 0},
        LineCase{"EmptyLine", {{true, "\n"}}, 500, {""}, 0},
        LineCase{"NothingWaitingT0", {}, 0, {"nodata"}, 0},
        LineCase{"HalfLineT0KeepsItsPart", {{true, "Da"}}, 0, {"nodata", "nodata"}, 0},
        LineCase{"TimeoutAfterTPlusOneEmptyPolls", {}, 500, {"timeout"}, 501},
        LineCase{"CollectedCharactersDroppedOnTimeout", {{true, "abc"}}, 5, {"timeout"}, 6},
        LineCase{
            "DataResetsTheCounter", {{false, "3"}, {true, "a"}, {false, "3"}, {true, "b\n"}}, 3, {"ab"}, 6},
        LineCase{"CounterIsConsecutive",
                 {{false, "3"}, {true, "a"}, {false, "3"}, {true, "b\n"}},
                 2,
                 {"timeout"},
                 3},
        LineCase{
            "CrLfFrameLines", {{true, "Data\r\n-12.340\r\nEnd\r\n"}}, 500, {"Data", "-12.340", "End"}, 0}),
    [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

// A poll that lands in the middle of a line keeps what came of it: the next
// call completes the line. A time-out still drops the part received.
TEST_F(ComusbFake, HalfLineIsCompletedByTheNextCall) {
  s.bytes("Da");
  EXPECT_EQ(link.GETUSB(0), QByteArray("nodata"));
  s.bytes("ta\n");
  EXPECT_EQ(link.GETUSB(0), QByteArray("Data"));
  s.bytes(std::string(30, 'x'));
  EXPECT_EQ(link.GETUSB(0), QByteArray("nodata"));
  s.bytes(std::string(30, 'y') + "\n");
  EXPECT_EQ(link.GETUSB(500), QByteArray((std::string(30, 'x') + std::string(20, 'y')).c_str()))
      << "the kept part counts towards the 50 characters";
  EXPECT_EQ(link.GETUSB(0), QByteArray(std::string(10, 'y').c_str()));
  s.bytes("ab");
  EXPECT_EQ(link.GETUSB(0), QByteArray("nodata"));
  EXPECT_EQ(link.GETUSB(3), QByteArray("timeout"));
  s.bytes("cd\n");
  EXPECT_EQ(link.GETUSB(0), QByteArray("cd"));
}

// A failed read (pulled cable) closes the port at once; the link then reads
// and sends nothing and says that it was lost, until a port is opened again.
TEST_F(ComusbFake, FailedReadClosesTheLink) {
  bool failed = false;
  link.SETFAKEPORT(
      [&](char& c) {
        if (failed) return -1;
        return s.read(c);
      },
      [this](const QByteArray& b) { s.writes.push_back(b); });
  s.bytes("Da");
  EXPECT_EQ(link.GETUSB(0), QByteArray("nodata"));
  EXPECT_FALSE(link.LINKLOST());
  failed = true;
  EXPECT_EQ(link.GETUSB(500), QByteArray());
  EXPECT_LE(link.SERIALHANDLER, 0);
  EXPECT_TRUE(link.LINKLOST());
  EXPECT_TRUE(gPauses.empty()) << "no waiting on a failed port";
  link.SENDUSB("VEL 2");
  EXPECT_TRUE(s.writes.empty());
  failed = false;
  link.SETFAKEPORT([this](char& c) { return s.read(c); }, nullptr);
  EXPECT_FALSE(link.LINKLOST());
  s.bytes("ta\n");
  EXPECT_EQ(link.GETUSB(0), QByteArray("ta")) << "the old port's half line is gone with it";
}

TEST_F(ComusbFake, EveryByteValuePassesUnchanged) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    if (b != '\n' && b != '\r') all += static_cast<char>(b);
  s.bytes(all + "\n");
  QByteArray got;
  for (int i = 0; i < 6 && got.size() < static_cast<int>(all.size()); ++i) got += link.GETUSB(10);
  EXPECT_EQ(got, QByteArray(all.data(), static_cast<int>(all.size())));
}

// ---- No port ------------------------------------------------------------------

TEST_F(ComusbFake, NoPortWritesNothingAndReadsNothing) {
  link.SERIALHANDLER = 0;  // the link says: no port open
  s.bytes("Data\n");
  link.SENDUSB("VEL 2");
  EXPECT_EQ(link.GETUSB(500), QByteArray());
  EXPECT_EQ(link.GETUSB(0), QByteArray());
  EXPECT_TRUE(s.writes.empty());
  EXPECT_EQ(s.reads, 0);
  EXPECT_TRUE(gPauses.empty());
}

// ---- SENDUSB ------------------------------------------------------------------

TEST_F(ComusbFake, SendWritesTheLineAndOneLfInOneWrite) {
  link.SENDUSB("VEL 2");
  link.SENDUSB(QStringLiteral("MOV -0.500"));
  link.SENDUSB(QByteArray("\xB5", 1));  // bytes go out as they are
  ASSERT_EQ(s.writes.size(), 3u);
  EXPECT_EQ(s.writes[0], QByteArray("VEL 2\n"));
  EXPECT_EQ(s.writes[0].size(), 6);
  EXPECT_EQ(s.writes[1], QByteArray("MOV -0.500\n"));
  EXPECT_EQ(s.writes[2], QByteArray("\xB5\n", 2));
}

// ---- INITUSB ------------------------------------------------------------------

// The drain goes on until the line has been quiet for 1001 polls in a row, so
// an instrument that still streams is drained, within bounds: 3000 empty
// polls in all, 1 MiB or 20000 lines.
struct DrainCase {
  const char* name;
  std::vector<std::pair<bool, std::string>> script;  // (true: bytes, false: that many empty polls)
  size_t left;                                       // items of the script not read
  long ones;
};
void PrintTo(const DrainCase& c, std::ostream* os) { *os << c.name; }
class DrainTable : public ComusbFake, public ::testing::WithParamInterface<DrainCase> {};

TEST_P(DrainTable, UntilQuietOrABound) {
  for (const auto& [isBytes, text] : GetParam().script) {
    if (isBytes)
      s.bytes(text);
    else
      s.empties(std::stoi(text));
  }
  link.INITUSB(link.SERIALHANDLER);
  EXPECT_EQ(s.items.size(), GetParam().left);
  ASSERT_FALSE(gPauses.empty());
  EXPECT_EQ(gPauses.front(), 1000);
  EXPECT_EQ(onesIn(gPauses), GetParam().ones);
}

std::vector<std::pair<bool, std::string>> streaming(int frames, int gap) {
  std::vector<std::pair<bool, std::string>> s;
  for (int k = 0; k < frames; ++k) {
    s.emplace_back(true, "Data\n1\n2\n3\n1\n0\nEnd\n");
    s.emplace_back(false, std::to_string(gap));
  }
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Drain, DrainTable,
    ::testing::Values(
        DrainCase{"Silent", {}, 0, 1001},
        DrainCase{"QuietAfterData", {{false, "500"}, {true, "aaaaaaaaaa"}, {false, "600"}}, 0, 1501},
        DrainCase{"QuietGapEndsIt", {{true, "ab"}, {false, "1001"}, {true, "cd"}}, 2, 1001},
        DrainCase{"ByteBound", {{true, std::string(velma::link::comusb::DRAINBYTES + 500, 'a')}}, 500, 0},
        DrainCase{"LineBound", {{true, std::string(velma::link::comusb::DRAINLINES + 7, '\n')}}, 7, 0},
        DrainCase{"StreamingSlowlyForThreeThousandPolls", streaming(20, 200), size_t{5} * (19 + 200), 3000}),
    [](const ::testing::TestParamInfo<DrainCase>& i) { return std::string(i.param.name); });

// ---- GETSUSCEPTIBILITY ----------------------------------------------------------

struct ProbeCase {
  const char* name;
  std::string reply;  // sent after RESET; empty: the instrument stays silent
  int32_t result;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ProbeTable : public ComusbFake, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTable, ComparesTheWholeGreeting) {
  const ProbeCase& c = GetParam();
  // The instrument answers RESET; the answer arrives only after the RESET.
  link.SETFAKEPORT([this](char& ch) { return s.read(ch); },
                   [this, &c](const QByteArray& b) {
                     s.writes.push_back(b);
                     if (b == "RESET\n") s.bytes(c.reply);
                   });
  s.bytes("Data\r\n1.000\r\nEnd\r\n");  // old output waiting before the probe
  EXPECT_EQ(link.GETSUSCEPTIBILITY(), c.result);
  EXPECT_EQ(s.writes, std::vector<QByteArray>{QByteArray("RESET\n")});
  if (c.result == 0) {
    EXPECT_GT(link.SERIALHANDLER, 0);
  } else {
    EXPECT_LE(link.SERIALHANDLER, 0) << "a failed probe closes the port";
  }
  // Settle, drain, RESET, 1000 ms, then the greeting read.
  ASSERT_GE(gPauses.size(), 2u);
  EXPECT_EQ(gPauses[0], 1000);
  const auto second = std::find(gPauses.begin() + 1, gPauses.end(), 1000);
  ASSERT_NE(second, gPauses.end());
  EXPECT_EQ(second - gPauses.begin(), 1 + 1001);
  const long greetingPolls = static_cast<long>(gPauses.end() - second) - 1;
  // Silent: the full patience; a wrong line: the short wait for a further one.
  EXPECT_EQ(greetingPolls, c.reply.empty() ? 100001
                           : c.result == 0 ? 0
                                           : velma::link::comusb::GREETINGNEXTPOLLS + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Greetings, ProbeTable,
    ::testing::Values(ProbeCase{"Lf", kGreeting + "\n", 0}, ProbeCase{"CrLf", kGreeting + "\r\n", 0},
                      ProbeCase{"OneMoreCharacter", kGreeting + "!\r\n", -1},
                      ProbeCase{"TrailingBlank", kGreeting + " \n", -1},
                      ProbeCase{"OneCharacterShort", kGreeting.substr(0, 18) + "\n", -1},
                      ProbeCase{"OtherCase", "starting velmarison\n", -1},
                      ProbeCase{"CutAtFifty", kGreeting + std::string(41, '.') + "\n", -1},
                      ProbeCase{"Silent", "", -1},
                      // Frames the instrument sent before it took RESET come first.
                      ProbeCase{"AfterFramesStillStreaming",
                                "1.000\r\nEnd\r\nData\r\n1.000\r\n2.000\r\n2.000\r\n1\r\n0\r\nEnd\r\n" +
                                    kGreeting + "\r\n",
                                0}),
    [](const ::testing::TestParamInfo<ProbeCase>& i) { return std::string(i.param.name); });

// ---- COM name resolver ------------------------------------------------------------

class Resolver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    oldInstall = link.INSTALLDIR;
    oldDev = link.SYSTEMDEVDIR;
    link.INSTALLDIR = dir.path() + "/inst/";
    link.SYSTEMDEVDIR = dir.path() + "/dev/";
    QDir().mkpath(link.INSTALLDIR + "ports");
    QDir().mkpath(link.SYSTEMDEVDIR);
    gPauses.clear();
    link.PAUSE = countingPause;
  }
  void TearDown() override {
    link.CLOSEUSB();
    link.INSTALLDIR = oldInstall;
    link.SYSTEMDEVDIR = oldDev;
    link.PAUSE = velma::link::comusb::REALPAUSE;
  }
  void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QString port(const char* n) const { return link.INSTALLDIR + "ports/" + n; }
  QString dev(const char* n) const { return link.SYSTEMDEVDIR + n; }

  velma::link::comusb::TComUsb link;
  QTemporaryDir dir;
  QString oldInstall, oldDev;
};

TEST_F(Resolver, PortsFolderFirstThenAcmThenUsb) {
  touch(dev("ttyACM1"));
  touch(dev("ttyUSB1"));
  touch(dev("ttyUSB2"));
  touch(dev("ttyACM0"));
  ASSERT_TRUE(QFile::link(dev("ttyUSB1"), port("COM2")));
  ASSERT_TRUE(QFile::link(dir.path() + "/gone", port("COM4")));  // dangling

  EXPECT_EQ(link.RESOLVEPORT("COM2"), port("COM2")) << "ports entry before ttyACM1";
  EXPECT_EQ(link.RESOLVEPORT("COM1"), dev("ttyACM0"));
  EXPECT_EQ(link.RESOLVEPORT("COM3"), dev("ttyUSB2")) << "no ttyACM2: ttyUSB2";
  EXPECT_EQ(link.RESOLVEPORT("COM4"), port("COM4")) << "an entry counts even when its target is gone";
  EXPECT_EQ(link.RESOLVEPORT("COM5"), QString());
  for (const char* bad : {"COM0", "COM", "COMx", "COM+1", "com1", "LPT1", ""})
    EXPECT_EQ(link.RESOLVEPORT(bad), QString()) << bad;
}

TEST_F(Resolver, MissingPortOrNonTtyFailsAtOnce) {
  touch(port("COM1"));  // a plain file is no serial port
  ASSERT_TRUE(QFile::link(dir.path() + "/gone", port("COM3")));
  link.DEVICE.clear();
  EXPECT_EQ(link.SS("COM1"), -1);
  EXPECT_EQ(link.SS("COM2"), -1);
  EXPECT_EQ(link.SS("COM3"), -1);
  EXPECT_EQ(link.STARTUSB(), -1);
  EXPECT_TRUE(gPauses.empty()) << "no probe time is spent on a port that cannot be opened";
  EXPECT_LE(link.SERIALHANDLER, 0);
  EXPECT_TRUE(link.DEVICE.isEmpty());
}

}  // namespace

// ---- Links as objects ---------------------------------------------------------

// Two links side by side: each has its own port, its own part-received line,
// its own handle and its own lost flag.
TEST(TwoLinks, ShareNoState) {
  velma::link::comusb::TComUsb a;
  velma::link::comusb::TComUsb b;
  a.PAUSE = countingPause;
  b.PAUSE = countingPause;
  QByteArray toA = "ab";
  int atA = 0;
  bool aFails = false;
  a.SETFAKEPORT(
      [&](char& c) {
        if (atA >= toA.size()) return aFails ? -1 : 0;
        c = toA[atA++];
        return 1;
      },
      nullptr);
  EXPECT_GT(a.SERIALHANDLER, 0);
  EXPECT_LE(b.SERIALHANDLER, 0) << "b has no port";
  EXPECT_EQ(b.GETUSB(0), QByteArray());

  EXPECT_EQ(a.GETUSB(0), QByteArray("nodata"));  // "ab" is kept by a
  QByteArray toB = "xy\n";
  int atB = 0;
  std::vector<QByteArray> writesB;
  b.SETFAKEPORT(
      [&](char& c) {
        if (atB >= toB.size()) return 0;
        c = toB[atB++];
        return 1;
      },
      [&](const QByteArray& w) { writesB.push_back(w); });
  EXPECT_EQ(b.GETUSB(0), QByteArray("xy")) << "a's half line is not b's";
  a.SENDUSB("VEL 2");
  EXPECT_TRUE(writesB.empty()) << "a writes to its own port";
  toA += "c\n";
  EXPECT_EQ(a.GETUSB(0), QByteArray("abc"));

  aFails = true;
  EXPECT_EQ(a.GETUSB(0), QByteArray());
  EXPECT_TRUE(a.LINKLOST());
  EXPECT_FALSE(b.LINKLOST());
  EXPECT_GT(b.SERIALHANDLER, 0) << "b's port stays open";
  b.CLOSEUSB();
}
