// Command lines in a point and a comma locale, the command sequences, and the
// reply number conversion.
#include "link/commands.h"
#include "link/comusb.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Switches the default locale for one test and puts the old one back.
class LocaleGuard {
 public:
  // The member initializer runs before the body, so old_ holds the default from before the switch.
  explicit LocaleGuard(const QLocale& l) : old_(QLocale()) { QLocale::setDefault(l); }
  ~LocaleGuard() { QLocale::setDefault(old_); }

 private:
  QLocale old_;
};

// One command with its expected text in both locales. The encoder is stored as a function, not as
// finished bytes, because it must run after the test has set its locale.
struct EncoderCase {
  const char* name;
  std::function<QByteArray()> encode;
  const char* point;  // with a point as decimal separator
  const char* comma;  // with a comma
};

// The table is built once, on the first call, and shared by both locale tests. That works because
// it holds only functions and literals, and no number is formatted while it is built. Numbers are
// expected with exactly three decimals, rounded (12.34567 gives 12.346) and without a thousands
// separator (1234.5 gives 1234.500). The fixed commands have the same text in both columns.
const std::vector<EncoderCase>& encoderCases() {
  static const std::vector<EncoderCase> cases = {
      {"VelRate2", [] { return velma::link::commands::VEL(2); }, "VEL 2.000", "VEL 2,000"},
      {"VelSmallest", [] { return velma::link::commands::VEL(0.01); }, "VEL 0.010", "VEL 0,010"},
      {"MovHalfNegative", [] { return velma::link::commands::MOV(-0.5); }, "MOV -0.500", "MOV -0,500"},
      {"MovEditMinimum", [] { return velma::link::commands::MOV(-250); }, "MOV -250.000", "MOV -250,000"},
      {"MovZero", [] { return velma::link::commands::MOV(0); }, "MOV 0.000", "MOV 0,000"},
      {"MovNoGroupSeparator", [] { return velma::link::commands::MOV(1234.5); }, "MOV 1234.500",
       "MOV 1234,500"},
      {"MovRoundsToThreeDecimals", [] { return velma::link::commands::MOV(12.34567); }, "MOV 12.346",
       "MOV 12,346"},
      {"StepTenth", [] { return velma::link::commands::STEPSIZE(0.1); }, "STEPSIZE 0.100", "STEPSIZE 0,100"},
      {"StepMaximum", [] { return velma::link::commands::STEPSIZE(10); }, "STEPSIZE 10.000",
       "STEPSIZE 10,000"},
      // Fixed literals never follow the locale.
      {"Vel2Literal", [] { return velma::link::commands::VEL2(); }, "VEL 2", "VEL 2"},
      {"Home", [] { return velma::link::commands::MOVHOME(); }, "MOV -300", "MOV -300"},
      {"ScanFromNegative", [] { return velma::link::commands::MOVSCAN(-0.001); }, "MOV 200", "MOV 200"},
      {"ScanFromZero", [] { return velma::link::commands::MOVSCAN(0.0); }, "MOV -200", "MOV -200"},
      {"ScanFromPositive", [] { return velma::link::commands::MOVSCAN(12.0); }, "MOV -200", "MOV -200"},
      {"SetPosition", [] { return velma::link::commands::SPS100(); }, "SPS -100", "SPS -100"},
      {"Reset", [] { return velma::link::commands::RESET(); }, "RESET", "RESET"},
      {"StartOn", [] { return velma::link::commands::START(true); }, "START 1", "START 1"},
      {"StartOff", [] { return velma::link::commands::START(false); }, "START 0", "START 0"},
      {"GetdataOn", [] { return velma::link::commands::GETDATA(true); }, "GETDATA 1", "GETDATA 1"},
      {"GetdataOff", [] { return velma::link::commands::GETDATA(false); }, "GETDATA 0", "GETDATA 0"},
      {"HoldOn", [] { return velma::link::commands::HLD(true); }, "HLD 1", "HLD 1"},
      {"HoldOff", [] { return velma::link::commands::HLD(false); }, "HLD 0", "HLD 0"},
  };
  return cases;
}

// The locale is set explicitly so that the result does not depend on the machine's settings.
TEST(Encoders, PointLocale) {
  LocaleGuard g{QLocale(QLocale::English, QLocale::UnitedStates)};
  for (const EncoderCase& c : encoderCases()) EXPECT_EQ(c.encode(), QByteArray(c.point)) << c.name;
}

// In German the point is the thousands separator, so 1234.5 must come out as "1234,500" and not as
// "1.234,500".
TEST(Encoders, CommaLocale) {
  LocaleGuard g{QLocale(QLocale::German)};
  for (const EncoderCase& c : encoderCases()) EXPECT_EQ(c.encode(), QByteArray(c.comma)) << c.name;
}

// ---- Sequences -------------------------------------------------------------------

struct SeqCase {
  const char* name;
  // Called inside the test loop, so the numbers are formatted under the locale that the guard has
  // set.
  std::function<QList<QByteArray>()> make;
  // The expected commands without their LF, which is not part of a sequence and appears only when
  // the lines are sent.
  std::vector<const char*> lines;
};

// Two sequences depend on an argument. The third argument of RUNSTARTSEQ is the position, which
// picks the scan direction: 0.0 gives "MOV -200" and -0.5 gives "MOV 200". The first argument of
// MOVESEQ is the status: 1 and 3 give the rate and then the move, while 0, -1 and NaN give only
// "HLD 1", so no move is sent in those states.
TEST(Sequences, LinesInOrder) {
  LocaleGuard g{QLocale(QLocale::English, QLocale::UnitedStates)};
  // Ordered comparisons with NaN are false, so this case pins down that an unreadable status
  // counts as not ready to move.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<SeqCase> cases = {
      {"Probe", [] { return velma::link::commands::PROBESEQ(); }, {"RESET"}},
      {"Connected", [] { return velma::link::commands::CONNECTEDSEQ(); }, {"START 0", "VEL 2", "GETDATA 1"}},
      {"RunStartAtZero",
       [] { return velma::link::commands::RUNSTARTSEQ(2, 0.1, 0.0); },
       {"VEL 2.000", "STEPSIZE 0.100", "START 1", "MOV -200"}},
      {"RunStartBelowZero",
       [] { return velma::link::commands::RUNSTARTSEQ(0.25, 1.5, -0.5); },
       {"VEL 0.250", "STEPSIZE 1.500", "START 1", "MOV 200"}},
      {"RunStop", [] { return velma::link::commands::RUNSTOPSEQ(); }, {"START 0", "HLD 0"}},
      {"Quit", [] { return velma::link::commands::QUITSEQ(); }, {"START 0", "GETDATA 0", "HLD 0"}},
      {"HomeStart", [] { return velma::link::commands::HOMESTARTSEQ(); }, {"VEL 2", "MOV -300"}},
      {"HomeDone", [] { return velma::link::commands::HOMEDONESEQ(); }, {"SPS -100", "HLD 0"}},
      {"HomeCancel", [] { return velma::link::commands::HOMECANCELSEQ(); }, {"HLD 1"}},
      {"MoveIdle",
       [] { return velma::link::commands::MOVESEQ(1, 0.5, -250); },
       {"VEL 0.500", "MOV -250.000"}},
      {"MoveAtEndStop", [] { return velma::link::commands::MOVESEQ(3, 2, 10); }, {"VEL 2.000", "MOV 10.000"}},
      {"MoveWhileMoving", [] { return velma::link::commands::MOVESEQ(0, 2, 10); }, {"HLD 1"}},
      {"MoveNegativeStatus", [] { return velma::link::commands::MOVESEQ(-1, 2, 10); }, {"HLD 1"}},
      {"MoveStatusNotANumber", [nan] { return velma::link::commands::MOVESEQ(nan, 2, 10); }, {"HLD 1"}},
      {"Rate", [] { return velma::link::commands::RATESEQ(1.25); }, {"VEL 1.250"}},
      {"Step", [] { return velma::link::commands::STEPSEQ(0.01); }, {"STEPSIZE 0.010"}},
  };
  for (const SeqCase& c : cases) {
    // Comparing whole lists checks the number and order of the lines as well as their text. The
    // conversion to QByteArray makes it compare contents, not pointers.
    QList<QByteArray> want;
    for (const char* l : c.lines) want.append(QByteArray(l));
    EXPECT_EQ(c.make(), want) << c.name;
  }
}

TEST(Sequences, SendAllWritesEachLineWithItsLfInOrder) {
  LocaleGuard g{QLocale(QLocale::German)};
  // Declared before the link so that it is destroyed after it, since the link's write function
  // holds a reference to this vector.
  std::vector<QByteArray> writes;
  velma::link::comusb::TComUsb link;
  // The read function reports nothing waiting, as this test only sends. The write function stores
  // each write as its own entry, so a line split over two writes, or two lines joined in one,
  // would fail the comparison.
  link.SETFAKEPORT([](char&) { return 0; }, [&writes](const QByteArray& b) { writes.push_back(b); });
  velma::link::commands::SENDALL(link, velma::link::commands::RUNSTARTSEQ(2, 0.1, 0.0));
  // Once the port is closed, the three lines of QUITSEQ must add nothing to the four writes
  // already recorded.
  link.CLOSEUSB();
  velma::link::commands::SENDALL(link, velma::link::commands::QUITSEQ());  // no port: goes nowhere
  // Only the rate and the step size follow the comma locale; the scan target is fixed text.
  const std::vector<QByteArray> want = {"VEL 2,000\n", "STEPSIZE 0,100\n", "START 1\n", "MOV -200\n"};
  EXPECT_EQ(writes, want);
}

// ---- Reply numbers ----------------------------------------------------------------

struct ReplyCase {
  const char* text;
  double value;
};

// Accepted are leading blanks, a sign, an exponent with either letter case, and a point with
// digits on just one side. Any other text here gives 0.0 as a whole, with no partial reading:
// "12.3mV" is not 12.3 and "1e" is not 1. A trailing blank or a leading tab is enough to refuse a
// number. A refused text and a real "0" give the same result, so a caller cannot tell them apart
// by the value.
const ReplyCase kReplies[] = {
    {"1.5E+01", 15.0}, {"1.5e+01", 15.0}, {"-12.340", -12.34}, {"  12.5", 12.5}, {"+2.5e-1", 0.25},
    {"7", 7.0},        {".5", 0.5},       {"5.", 5.0},         {"0", 0.0},       {"3E2", 300.0},
    {"12.5 ", 0.0},    {"12.3mV", 0.0},   {"1,5", 0.0},        {"", 0.0},        {" ", 0.0},
    {"timeout", 0.0},  {"nodata", 0.0},   {"End", 0.0},        {"1e", 0.0},      {"E5", 0.0},
    {"--1", 0.0},      {"1.2.3", 0.0},    {"\t1", 0.0},        {"0x10", 0.0},    {"1e+", 0.0},
};

// Shared by both locale tests, which set the locale first. The quotes in the message make the
// empty and the blank text visible when a case fails.
void checkReplies() {
  for (const ReplyCase& c : kReplies)
    EXPECT_DOUBLE_EQ(velma::link::commands::REPLYNUMBER(QByteArray(c.text)), c.value) << '"' << c.text << '"';
}

TEST(ReplyNumbers, PointLocale) {
  LocaleGuard g{QLocale(QLocale::English, QLocale::UnitedStates)};
  checkReplies();
}

// Replies use a point whatever the user's locale. Read by German rules, the point in "-12.340"
// would be a thousands separator and "1,5" would be a valid number; here they must still give
// -12.34 and 0.0.
TEST(ReplyNumbers, CommaLocaleReadsTheSame) {
  LocaleGuard g{QLocale(QLocale::German)};
  checkReplies();
}

}  // namespace
