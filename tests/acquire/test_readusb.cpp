// The frame reader on exact byte sequences from a substitute port: which
// field each line lands in, when a sample is appended, which frames are
// spoiled and counted as dropped, how reading picks up again after junk and
// how silent instruments end a read, and the read-out texts.
#include "acquire/acquisition.h"
#include "link/comusb.h"
#include "state/measurement.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using acquire::TFRAME;
using state::DATA_T;

const char* frameName(TFRAME f) {
  switch (f) {
    case TFRAME::NONE: return "NONE";
    case TFRAME::WHOLE: return "WHOLE";
    case TFRAME::SPOILED: return "SPOILED";
  }
  return "?";
}

long PAUSES = 0;  // 1 ms pauses of the link, counted instead of waited
void countPause(int) { ++PAUSES; }

// One sample frame as the instrument writes it, CR LF endings.
QByteArray frame(const char* x, const char* i, const char* rate, const char* status, const char* time,
                 const char* end = "End") {
  QByteArray f = "Data\r\n";
  for (const char* l : {x, i, rate, status, time, end}) f += QByteArray(l) + "\r\n";
  return f;
}

bool same(const DATA_T& a, const DATA_T& b) {
  return a.X == b.X && a.I == b.I && a.RATE == b.RATE && a.STATUS == b.STATUS && a.MTIME == b.MTIME;
}

class ReadUsb : public ::testing::Test, public state::TMeasurement {
 protected:
  void SetUp() override {
    EVAULB = false;
    CONNECTED = true;
    acq.RESETREADER();
    PAUSES = 0;
    link.PAUSE = countPause;
    link.SETFAKEPORT(
        [this](char& c) {
          if (pos >= in.size()) return 0;
          c = in[pos++];
          return 1;
        },
        [this](const QByteArray& b) { written += b; });
  }
  void TearDown() override {
    link.CLOSEUSB();
    link.PAUSE = velma::link::comusb::REALPAUSE;
    acq.RESETREADER();
  }
  TFRAME read(bool stopping = false) {
    return acq.READUSB(
        RUNNING, [this](const DATA_T& d) { handed.push_back(d); }, stopping);
  }
  // The bytes not yet consumed.
  QByteArray rest() const { return in.mid(pos); }

  QByteArray in;
  int pos = 0;
  QByteArray written;
  std::vector<DATA_T> handed;
  // A run is recording (the acquisition controller's state in the program).
  bool RUNNING = false;
  velma::link::comusb::TComUsb link;
  acquire::TAcquisition acq{*this, link};
};

struct FrameCase {
  const char* name;
  QByteArray bytes;
  bool running;
  DATA_T expect;
  bool appended;
  TFRAME result = TFRAME::WHOLE;
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class OneFrame : public ReadUsb, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(OneFrame, FieldsInOrderAndAppendOnlyWhenRunningWithTime) {
  const FrameCase& c = GetParam();
  in = c.bytes + frame("9", "9", "9", "9", "9");  // the next frame stays waiting
  RUNNING = c.running;
  DATANUM = 4;
  const DATA_T before = DATA_LIST[4];

  EXPECT_EQ(frameName(read()), frameName(c.result));
  EXPECT_TRUE(same(CURDATA, c.expect)) << CURDATA.X << " " << CURDATA.I << " " << CURDATA.RATE << " "
                                       << CURDATA.STATUS << " " << CURDATA.MTIME;
  if (c.appended) {
    EXPECT_EQ(DATANUM, 5);
    EXPECT_TRUE(same(DATA_LIST[5], c.expect));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_TRUE(same(handed[0], c.expect));
  } else {
    EXPECT_EQ(DATANUM, 4);
    EXPECT_TRUE(same(DATA_LIST[4], before));
    EXPECT_TRUE(same(DATA_LIST[5], DATA_T{}));
    EXPECT_TRUE(handed.empty());
  }
  EXPECT_EQ(acq.DROPPED, c.result == TFRAME::SPOILED && c.running ? 1 : 0);
  EXPECT_EQ(rest(), frame("9", "9", "9", "9", "9")) << "exactly one frame, closing line included";
  EXPECT_EQ(PAUSES, 0);
  EXPECT_TRUE(written.isEmpty()) << "reading sends nothing";
}

INSTANTIATE_TEST_SUITE_P(Frames, OneFrame,
                         ::testing::Values(FrameCase{"IdleFrameOnlyUpdatesTheCurrentSample",
                                                     frame("-12.34", "3.1", "2.000", "1", "0.500"),
                                                     false,
                                                     {-12.34, 3.1, 2.0, 1, 0.5},
                                                     false},
                                           FrameCase{"RunFrameWithTimeIsAppended",
                                                     frame("-12.340", "3.100", "2.000", "0", "1.500"),
                                                     true,
                                                     {-12.34, 3.1, 2.0, 0, 1.5},
                                                     true},
                                           FrameCase{"RunFrameWithZeroTimeIsNotAppended",
                                                     frame("4.000", "20.000", "2.000", "0", "0"),
                                                     true,
                                                     {4.0, 20.0, 2.0, 0, 0},
                                                     false},
                                           FrameCase{"RunFrameWithNegativeTimeIsNotAppended",
                                                     frame("4", "20", "2", "0", "-1"),
                                                     true,
                                                     {4.0, 20.0, 2.0, 0, -1},
                                                     false},
                                           // A value line that is not a number stores 0 and
                                           // spoils the frame: shown, never recorded.
                                           FrameCase{"NumberFollowedByLettersStoresZeroAndIsNotRecorded",
                                                     frame("1.5", "3.100mV", "2", "0", "2.5"),
                                                     true,
                                                     {1.5, 0.0, 2.0, 0, 2.5},
                                                     false,
                                                     TFRAME::SPOILED},
                                           FrameCase{"EmptyAndCommaLinesStoreZero",
                                                     frame("", "3,5", "2", "1", "0"),
                                                     false,
                                                     {0, 0, 2, 1, 0},
                                                     false,
                                                     TFRAME::SPOILED},
                                           FrameCase{"NumberTooLargeForADouble",
                                                     frame("1", "1e999", "2", "0", "2.5"),
                                                     true,
                                                     {1, 0, 2, 0, 2.5},
                                                     false,
                                                     TFRAME::SPOILED},
                                           FrameCase{"LeadingBlanksSignsAndExponents",
                                                     frame("  -1.5e1", "+2.5E-1", "2.", ".5", "1e0"),
                                                     true,
                                                     {-15.0, 0.25, 2.0, 0.5, 1.0},
                                                     true},
                                           FrameCase{"LfEndingsAndAStrayCr",
                                                     QByteArray("Data\n7.2\n3\r\n2\n1\n0\nEnd\n"),
                                                     false,
                                                     {7.2, 3, 2, 1, 0},
                                                     false}),
                         [](const ::testing::TestParamInfo<FrameCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(ReadUsb, NothingWaitingChangesNothingAndDoesNotPause) {
  CURDATA = {1, 2, 3, 1, 5};
  RUNNING = true;
  EXPECT_EQ(read(), TFRAME::NONE);
  in = "Dat";  // a line on its way is not waited for
  EXPECT_EQ(read(), TFRAME::NONE);
  EXPECT_TRUE(same(CURDATA, {1, 2, 3, 1, 5}));
  EXPECT_EQ(DATANUM, 0);
  EXPECT_EQ(PAUSES, 0);
  EXPECT_TRUE(handed.empty());
}

TEST_F(ReadUsb, EvaluationModeAndNoInstrumentReadNothing) {
  in = frame("1", "2", "3", "1", "4");
  EVAULB = true;
  EXPECT_EQ(read(), TFRAME::NONE);
  EVAULB = false;
  NOTCONNECTED = true;
  EXPECT_EQ(read(), TFRAME::NONE);
  EXPECT_EQ(pos, 0) << "not a byte consumed";
  EXPECT_TRUE(same(CURDATA, DATA_T{}));
}

struct SpoilCase {
  const char* name;
  QByteArray spoiled;  // bytes before the good frame
  TFRAME first;        // what the first read finds
  DATA_T shown;        // CURDATA after the first read
  bool recorded;       // a sample besides the good frame's was recorded
  int32_t dropped;     // frames counted as dropped
};
void PrintTo(const SpoilCase& c, std::ostream* os) { *os << c.name; }

class SpoiledThenGood : public ReadUsb, public ::testing::WithParamInterface<SpoilCase> {};

const DATA_T BEFORE{1, 1, 1, 1, 1};
const DATA_T GOOD{-3.5, 7.25, 2, 0, 1.25};

// Whatever spoils the stream costs at most its own frame: the good frame that
// follows is read whole, by the first read (junk between frames) or the next
// one, and recorded; nothing of the spoiled frame is recorded; the frames
// lost are counted.
TEST_P(SpoiledThenGood, OnlyTheSpoiledFrameIsLost) {
  const SpoilCase& c = GetParam();
  in = c.spoiled + frame("-3.5", "7.25", "2", "0", "1.25");
  RUNNING = true;
  CURDATA = BEFORE;
  EXPECT_EQ(frameName(read()), frameName(c.first));
  EXPECT_TRUE(same(CURDATA, c.shown)) << CURDATA.X << " " << CURDATA.I << " " << CURDATA.RATE << " "
                                      << CURDATA.STATUS << " " << CURDATA.MTIME;
  EXPECT_EQ(DATANUM, c.first == TFRAME::WHOLE ? 1 : 0);
  EXPECT_EQ(acq.DROPPED, c.dropped);

  if (!same(CURDATA, GOOD)) {
    EXPECT_EQ(read(), TFRAME::WHOLE);
  }
  EXPECT_TRUE(same(CURDATA, GOOD));
  ASSERT_EQ(DATANUM, c.recorded ? 2 : 1);
  EXPECT_TRUE(same(DATA_LIST[DATANUM], GOOD));
  EXPECT_EQ(acq.DROPPED, c.dropped);
  EXPECT_TRUE(rest().isEmpty());
  EXPECT_EQ(read(), TFRAME::NONE);
  EXPECT_EQ(PAUSES, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SpoiledThenGood,
    ::testing::Values(
        // Junk between frames costs nothing: reading picks up at the next "Data".
        SpoilCase{"GarbageLine", "~?x7#!Q\r\n", TFRAME::WHOLE, GOOD, false, 0},
        // A 60-character line arrives as 50 + 10 characters.
        SpoilCase{"OverlongLine", QByteArray(60, '#') + "\r\n", TFRAME::WHOLE, GOOD, false, 0},
        SpoilCase{"EmptyLines", "\r\n\n", TFRAME::WHOLE, GOOD, false, 0},
        // The tail of a frame whose first two lines were lost ends at its "End".
        SpoilCase{"CutFrame", "40.000\r\n2.000\r\n0\r\n0.800\r\nEnd\r\n", TFRAME::NONE, BEFORE, false, 1},
        SpoilCase{"LoneEnd", "End\r\n", TFRAME::NONE, BEFORE, false, 1},
        // Lower-case or padded "data" is not the start of a frame.
        SpoilCase{"DataInOtherCase", "data\r\n1\r\n2\r\n3\r\n1\r\n4\r\nEnd\r\n", TFRAME::NONE, BEFORE, false,
                  1},
        SpoilCase{"DataWithBlank", "Data \r\n1\r\n2\r\n3\r\n1\r\n4\r\nEnd\r\n", TFRAME::NONE, BEFORE, false,
                  1},
        // Inside a frame.
        SpoilCase{
            "NotANumber", frame("1", "3.1mV", "2", "0", "1.5"), TFRAME::SPOILED, {1, 0, 2, 0, 1.5}, false, 1},
        SpoilCase{
            "EndTooEarly", "Data\r\n1\r\n2\r\n3\r\nEnd\r\n", TFRAME::SPOILED, {1, 2, 3, 0, 0}, false, 1},
        SpoilCase{"NextDataTooEarly", "Data\r\n1\r\n2\r\n", TFRAME::SPOILED, {1, 2, 0, 0, 0}, false, 1},
        // A numeric junk line after X shifts the values by one: the line
        // where "End" belongs gives it away.
        SpoilCase{"LineTooMany",
                  "Data\r\n1\r\n5\r\n2\r\n3\r\n0\r\n1.5\r\nEnd\r\n",
                  TFRAME::SPOILED,
                  {1, 5, 2, 3, 0},
                  false,
                  1},
        SpoilCase{"LineTooManyNextDataEndsTheSkip",
                  "Data\r\n1\r\n5\r\n2\r\n3\r\n0\r\n1.5\r\n",
                  TFRAME::SPOILED,
                  {1, 5, 2, 3, 0},
                  false,
                  1},
        // Only the closing line lost: the next "Data" closes the frame,
        // whose five values are intact.
        SpoilCase{
            "ClosingLineLost", "Data\r\n1\r\n2\r\n3\r\n1\r\n4\r\n", TFRAME::WHOLE, {1, 2, 3, 1, 4}, true, 0}),
    [](const ::testing::TestParamInfo<SpoilCase>& i) { return std::string(i.param.name); });

struct GreetingCase {
  const char* name;
  QByteArray bytes;
  TFRAME first;      // what the read finds
  int32_t recorded;  // samples recorded by it
};
void PrintTo(const GreetingCase& c, std::ostream* os) { *os << c.name; }

class RestartGreeting : public ReadUsb, public ::testing::WithParamInterface<GreetingCase> {};

// Wherever the instrument's greeting comes (it restarted by itself), the read
// says so: between frames, in place of a value, in place of the closing line,
// after the bytes of a line it cut off, or while a spoiled frame is skipped.
// A frame cut by it is never recorded; one it follows whole is.
TEST_P(RestartGreeting, IsNoticedWhereverItComes) {
  const GreetingCase& c = GetParam();
  in = c.bytes;
  RUNNING = true;
  EXPECT_EQ(frameName(read()), frameName(c.first));
  EXPECT_TRUE(acq.RESTARTED);
  EXPECT_EQ(DATANUM, c.recorded);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, RestartGreeting,
    ::testing::Values(
        GreetingCase{"BetweenFrames", "Starting Velmarison\r\n", TFRAME::NONE, 0},
        GreetingCase{"AfterACutLine", "12.3Starting Velmarison\r\n", TFRAME::NONE, 0},
        GreetingCase{"InPlaceOfAValue", "Data\r\n1\r\n2\r\nStarting Velmarison\r\n", TFRAME::SPOILED, 0},
        GreetingCase{"InPlaceOfTheClosingLine", "Data\r\n1\r\n2\r\n3\r\n1\r\n4\r\nStarting Velmarison\r\n",
                     TFRAME::WHOLE, 1},
        GreetingCase{"WhileSkipping", "Data\r\n1\r\n5\r\n2\r\n3\r\n0\r\n1.5\r\nStarting Velmarison\r\n",
                     TFRAME::SPOILED, 0}),
    [](const ::testing::TestParamInfo<GreetingCase>& i) { return std::string(i.param.name); });

// Outside a run nothing is counted.
TEST_F(ReadUsb, DroppedFramesAreCountedOnlyDuringARun) {
  in = frame("1", "x", "2", "0", "1") + "40\r\nEnd\r\n";
  EXPECT_EQ(read(), TFRAME::SPOILED);
  EXPECT_EQ(read(), TFRAME::NONE);
  EXPECT_EQ(acq.DROPPED, 0);
  RUNNING = true;
  in += frame("1", "x", "2", "0", "1") + "40\r\nEnd\r\n";
  EXPECT_EQ(read(), TFRAME::SPOILED);
  EXPECT_EQ(read(), TFRAME::NONE);
  EXPECT_EQ(acq.DROPPED, 2);
  acq.RESETREADER();
  EXPECT_EQ(acq.DROPPED, 0);
}

// An out-of-step instrument that then falls silent ends the skip at the first
// time-out: one patience of 500 empty polls (the 501st gives up).
TEST_F(ReadUsb, SkipEndsAtTheFirstTimeOut) {
  in = "junk\r\n1.0\r\n";
  CURDATA = {1, 1, 1, 1, 1};
  EXPECT_EQ(read(), TFRAME::NONE);
  EXPECT_EQ(PAUSES, acquire::FRAMEPOLLS + 1);
  EXPECT_TRUE(same(CURDATA, {1, 1, 1, 1, 1}));
}

struct SilentCase {
  const char* name;
  QByteArray bytes;
  DATA_T expect;
  bool appended;
};
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class SilentInFrame : public ReadUsb, public ::testing::WithParamInterface<SilentCase> {};

// An instrument falling silent inside a frame costs one patience, not one per
// missing line; the missing fields are 0, the frame is dropped (unless only
// its closing line is missing) and what was recorded stays.
TEST_P(SilentInFrame, OneTimeOutEndsTheFrame) {
  const SilentCase& c = GetParam();
  RUNNING = true;
  DATANUM = 2;
  DATA_LIST[1] = {1, 10, 2, 0, 0.5};
  DATA_LIST[2] = {2, 20, 2, 0, 1.0};
  CURDATA = DATA_LIST[2];
  in = c.bytes;

  EXPECT_EQ(frameName(read()), frameName(c.appended ? TFRAME::WHOLE : TFRAME::SPOILED))
      << "a frame that began with Data updates the read-outs";
  EXPECT_EQ(PAUSES, acquire::FRAMEPOLLS + 1);
  EXPECT_EQ(acq.DROPPED, c.appended ? 0 : 1);
  EXPECT_TRUE(same(CURDATA, c.expect)) << CURDATA.X << " " << CURDATA.I << " " << CURDATA.RATE << " "
                                       << CURDATA.STATUS << " " << CURDATA.MTIME;
  EXPECT_EQ(DATANUM, c.appended ? 3 : 2);
  EXPECT_TRUE(same(DATA_LIST[1], {1, 10, 2, 0, 0.5}));
  EXPECT_TRUE(same(DATA_LIST[2], {2, 20, 2, 0, 1.0}));

  // When the instrument speaks again its next frame is read whole.
  PAUSES = 0;
  in += frame("4", "40", "2", "0", "2.0");
  EXPECT_EQ(read(), TFRAME::WHOLE);
  EXPECT_TRUE(same(CURDATA, {4, 40, 2, 0, 2.0}));
  EXPECT_EQ(DATANUM, c.appended ? 4 : 3);
  EXPECT_EQ(PAUSES, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SilentInFrame,
    ::testing::Values(
        SilentCase{"AfterTheIntensity", "Data\r\n3.000\r\n30.000\r\n", {3, 30, 0, 0, 0}, false},
        SilentCase{"RightAfterData", "Data\r\n", {0, 0, 0, 0, 0}, false},
        SilentCase{"InsideALine", "Data\r\n3.000\r\n30.0", {3, 0, 0, 0, 0}, false},
        SilentCase{"BeforeTheClosingLine", "Data\r\n3\r\n30\r\n2\r\n0\r\n1.5\r\n", {3, 30, 2, 0, 1.5}, true}),
    [](const ::testing::TestParamInfo<SilentCase>& i) { return std::string(i.param.name); });

TEST_F(ReadUsb, FullListTakesNoMoreSamplesAndOverwritesNothing) {
  RUNNING = true;
  DATANUM = 19998;
  DATA_LIST[19998] = {-1, -1, -1, -1, -1};
  in = frame("1", "10", "2", "0", "1") + frame("2", "20", "2", "0", "2") + frame("3", "30", "2", "0", "3");
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(read(), TFRAME::WHOLE);
    EXPECT_EQ(DATANUM, 19999);
  }
  EXPECT_TRUE(same(DATA_LIST[19998], {-1, -1, -1, -1, -1}));
  EXPECT_TRUE(same(DATA_LIST[19999], {1, 10, 2, 0, 1}));
  EXPECT_TRUE(same(DATA_LIST[20000], DATA_T{})) << "the spare entry is never written";
  ASSERT_EQ(handed.size(), 1u) << "only the sample that was stored is handed on";
  EXPECT_EQ(handed[0].MTIME, 1);
}

// After Stop: frames whose time goes on rising were recorded before the
// instrument took "START 0" and are still recorded; a new record (times
// from the start again), untimed frames and frames outside the stop's tail
// are not.
TEST_F(ReadUsb, StoppedRunTakesInItsTailOnly) {
  RUNNING = true;
  in = frame("1", "10", "2", "0", "1.0");
  ASSERT_EQ(read(), TFRAME::WHOLE);
  RUNNING = false;
  in += frame("2", "20", "2", "0", "1.2") + frame("3", "30", "2", "1", "0") +
        frame("4", "40", "2", "0", "0.1") + frame("5", "50", "2", "0", "1.4") +
        frame("6", "60", "2", "0", "1.6");
  for (int k = 0; k < 4; ++k) ASSERT_EQ(read(true), TFRAME::WHOLE);
  ASSERT_EQ(read(false), TFRAME::WHOLE);
  ASSERT_EQ(DATANUM, 3);
  EXPECT_EQ(DATA_LIST[2].MTIME, 1.2);
  EXPECT_EQ(DATA_LIST[3].MTIME, 1.4);
  EXPECT_EQ(handed.size(), 3u);
}

struct TextCase {
  double x, i;
  const char* xtext;
  const char* itext;
};

TEST(ReadoutTexts, ThreeDecimalsWithTheLocaleSeparator) {
  const TextCase point[] = {{-12.34, 3.1, "X=-12.340mm", "I=3.100mV"},
                            {0, 0, "X=0.000mm", "I=0.000mV"},
                            {150.0006, 1234.5678, "X=150.001mm", "I=1234.568mV"},
                            {-100, 0.0004, "X=-100.000mm", "I=0.000mV"}};
  QLocale::setDefault(QLocale::c());
  for (const TextCase& c : point) {
    const DATA_T d{c.x, c.i, 0, 0, 0};
    EXPECT_EQ(acquire::XTEXT(d), QString(c.xtext));
    EXPECT_EQ(acquire::ITEXT(d), QString(c.itext));
  }
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(acquire::XTEXT({-12.34, 0, 0, 0, 0}), QString("X=-12,340mm"));
  EXPECT_EQ(acquire::ITEXT({0, 1234.5678, 0, 0, 0}), QString("I=1234,568mV")) << "no group separator";
  QLocale::setDefault(QLocale::c());
}

TEST(ReadoutTexts, StatusTextForCodesZeroToThreeOnly) {
  const struct {
    double status;
    const char* text;  // nullptr: the text stays as it was
  } cases[] = {{0, "Status off"}, {1, "Status on"},     {2, "Status -out"},
               {3, "Status out"}, {7, nullptr},         {-1, nullptr},
               {1.5, nullptr},    {2.0000001, nullptr}, {std::numeric_limits<double>::quiet_NaN(), nullptr}};
  for (const auto& c : cases) {
    QString text = QStringLiteral("before");
    EXPECT_EQ(acquire::STATUSTEXT(c.status, text), c.text != nullptr) << c.status;
    EXPECT_EQ(text, c.text ? QString(c.text) : QString("before")) << c.status;
  }
}

}  // namespace
