/*
 * Checks the lookup and appending of samples, the folders derived from the program's path, and the
 * conversion between numbers and text. The sample list, its count and the paths are shared by the
 * whole process, so tests that touch them call RESETSTATE first and then fill in what they need.
 * The default QLocale is shared in the same way: tests that switch it to German set it back to C
 * before they end.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "state/mainunit.h"
#include "state/numtext.h"

using namespace mainunit;

namespace {

// Samples are stored from index 1, so the count is raised before the write and afterwards equals
// the index of the newest sample.
void loadXs(const std::vector<double>& xs) {
  RESETSTATE();
  for (double x : xs) {
    ++DATANUM;
    DATA_LIST[DATANUM].X = x;
    DATA_LIST[DATANUM].I = 10 * DATANUM;
  }
}

struct PosCase {
  const char* name;
  std::vector<double> xs;
  double marker;
  int32_t expected;
};

class GetPos : public ::testing::TestWithParam<PosCase> {};

TEST_P(GetPos, FindsSmallestXNotBelowMarker) {
  const PosCase& c = GetParam();
  loadXs(c.xs);
  EXPECT_EQ(GETPOS_AT(c.marker), c.expected) << c.name;
}

const double nan = std::numeric_limits<double>::quiet_NaN();

// Expected values are 1-based indices. For marker 0.5, the rising record gives 4 (X = 1, the first
// at or above it), while the falling one gives 2 (X = 1, the last at or above it). A marker beyond
// either end gives an end index, never 0. Tests are named by index because gtest allows no spaces
// or punctuation there.
INSTANTIATE_TEST_SUITE_P(
    Records, GetPos,
    ::testing::Values(PosCase{"rising, inside", {-2, -1, 0, 1, 2}, 0.5, 4},
                      PosCase{"rising, exactly on a sample", {-2, -1, 0, 1, 2}, 0.0, 3},
                      PosCase{"rising, left of every sample", {-2, -1, 0, 1, 2}, -5, 1},
                      PosCase{"rising, right of every sample", {-2, -1, 0, 1, 2}, 5, 5},
                      PosCase{"falling, inside: last index at or above", {2, 1, 0, -1, -2}, 0.5, 2},
                      PosCase{"falling, right of every sample", {2, 1, 0, -1, -2}, 5, 1},
                      PosCase{"falling, left of every sample", {2, 1, 0, -1, -2}, -5, 5},
                      // The newest sample decides the direction: a record whose next-to-last
                      // sample equals the first still counts as rising.
                      PosCase{"rising by its newest sample", {0, 1, 0, 3}, 2.5, 4},
                      PosCase{"one sample", {7}, 100, 1},
                      PosCase{"NaN marker stops at once", {-2, -1, 0, 1, 2}, nan, 1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(GetPos, EmptyListReturnsZeroAndReadsNothing) {
  RESETSTATE();
  DATA_LIST[1].X = -1e9;  // would be found if the empty list were searched
  DATANUM = 0;
  EXPECT_EQ(GETPOS_AT(5.0), 0);
}

TEST(AppendSample, FullListTakesNothingMoreAndOverwritesNothing) {
  RESETSTATE();
  // The count is set directly to one below the limit of 19999, so the first append fills the list
  // and the second must be refused.
  DATANUM = 19998;
  DATA_T d;
  d.X = 1;
  EXPECT_TRUE(APPENDSAMPLE(d));
  EXPECT_EQ(DATANUM, 19999);
  d.X = 2;
  EXPECT_FALSE(APPENDSAMPLE(d));
  EXPECT_EQ(DATANUM, 19999);
  EXPECT_EQ(DATA_LIST[19999].X, 1);
  EXPECT_EQ(DATA_LIST[20000].X, 0);  // never filled by a run
}

// The last path component must equal the program name exactly; the result then keeps its trailing
// slash. Otherwise it is empty, which makes folders built on it relative.
TEST(InstDir, OnlyTheExactProgramNameCounts) {
  struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/opt/velma/bin/velmarisonde", "/opt/velma/bin/"},
      {"/opt/velma/bin/other", ""},
      {"/opt/velma/bin/Velmarisonde", ""},              // letter case differs
      {"/home/velmarisonde/bin/runner", ""},            // only a folder holds the name
      {"/home/velmarisonde/bin/velmarisonde-old", ""},  // name is longer
      {"/home/velmarisonde/velmarisonde", "/home/velmarisonde/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(INSTDIR_OF(QString::fromUtf8(c.path)), QString::fromUtf8(c.folder)) << c.path;
}

TEST(InstDir, FoldersFollowTheInstallation) {
  RESETSTATE();
  // INITFOLDERS derives the folders from EXEPATH, so the path has to be set before the call.
  // IMAGEDIRECTORY stays relative even for an installed program.
  EXEPATH = QStringLiteral("/opt/v/velmarisonde");
  INITFOLDERS();
  EXPECT_EQ(MAINPATH, QStringLiteral("/opt/v/"));
  EXPECT_EQ(SAVEDIRECTORY, QStringLiteral("/opt/v/measures/"));
  EXPECT_EQ(IMAGEDIRECTORY, QStringLiteral("prints/"));
  RESETSTATE();
  EXEPATH = QStringLiteral("/opt/v/Velmarisonde");
  INITFOLDERS();
  EXPECT_EQ(MAINPATH, QString());
  EXPECT_EQ(SAVEDIRECTORY, QStringLiteral("measures/"));  // relative to the working folder
}

struct NumCase {
  const char* text;
  bool ok;
  double value;
};

// Leading spaces are accepted, but a leading tab or any trailing character is refused. Overflow
// and underflow still count as valid numbers, giving HUGE_VAL and 0.
TEST(ReplyNumbers, Syntax) {
  const NumCase cases[] = {
      {"12.5", true, 12.5},  {"  -3", true, -3},        {"+4.25", true, 4.25}, {"1.5E+01", true, 15},
      {"2e-3", true, 0.002}, {"7.", true, 7},           {".5", true, 0.5},     {"0", true, 0},
      {"1.5 ", false, 0},    {"12abc", false, 0},       {"", false, 0},        {"   ", false, 0},
      {"timeout", false, 0}, {"1,5", false, 0},         {"1e", false, 0},      {"-", false, 0},
      {"\t1", false, 0},     {"1e400", true, HUGE_VAL}, {"1e-400", true, 0},
  };
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(numtext::PARSENUMBER(c.text, v), c.ok) << '"' << c.text << '"';
    // REPLYVALUE turns refused text into 0, the same as a real "0"; telling them apart takes the
    // result of PARSENUMBER.
    EXPECT_EQ(numtext::REPLYVALUE(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ReplyNumbers, OutOfRangeWithoutExponent) {
  // These are 1e-401 and 1e400, both outside the range of a double. With an exponent appended, the
  // range must be judged on the whole number: 1e400 with e-500 is 1e-100, which would be lost if
  // the digits were converted to infinity first.
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const std::string huge = "1" + std::string(400, '0');
  EXPECT_EQ(numtext::REPLYVALUE(tiny), 0.0);
  EXPECT_EQ(numtext::REPLYVALUE(huge), HUGE_VAL);
  EXPECT_EQ(numtext::REPLYVALUE("-" + huge), -HUGE_VAL);
  EXPECT_EQ(numtext::REPLYVALUE(huge + "e-800"), 0.0);
  EXPECT_EQ(numtext::REPLYVALUE(huge + "e-500"), 1e-100);
}

TEST(ReplyNumbers, IndependentOfTheLocale) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(numtext::REPLYVALUE("3.25"), 3.25);
  // The comma makes the whole text invalid, so the result is 0 and not the leading 3.
  EXPECT_EQ(numtext::REPLYVALUE("3,25"), 0);
  QLocale::setDefault(QLocale::c());
}

TEST(NumberTexts, ThreeDecimalsWithTheLocaleSeparator) {
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(numtext::FIXED3(2), QStringLiteral("2.000"));
  EXPECT_EQ(numtext::FIXED3(0.1), QStringLiteral("0.100"));
  EXPECT_EQ(numtext::FIXED3(-12.5), QStringLiteral("-12.500"));
  EXPECT_EQ(numtext::FIXED3(12345.6789), QStringLiteral("12345.679"));  // no group separator
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(numtext::FIXED3(2), QStringLiteral("2,000"));
  EXPECT_EQ(numtext::FIXED3(-0.5), QStringLiteral("-0,500"));
  QLocale::setDefault(QLocale::c());
}

// The digits are significant digits, and trailing zeros are dropped. The exponent form is chosen
// after rounding: with 3 digits, 999.4 stays 999, but 999.6 rounds to 1000, which needs four
// places before the point, and becomes 1E3. On the small side, 0.00001234 is still written out,
// while 0.000001234 becomes 1.23E-6.
TEST(NumberTexts, GeneralFormat) {
  QLocale::setDefault(QLocale::c());
  struct {
    double v;
    int digits;
    const char* text;
  } cases[] = {
      {52.345, 3, "52.3"},
      {3.14159, 3, "3.14"},
      {M_PI / 3.14159, 3, "1"},
      {12.5, 3, "12.5"},
      {3000, 3, "3E3"},
      {999.4, 3, "999"},
      {999.6, 3, "1E3"},
      {0.00001234, 3, "0.0000123"},
      {0.000001234, 3, "1.23E-6"},
      {0, 3, "0"},
      {250, 3, "250"},
      {0.5, 3, "0.5"},
      {-3.5, 5, "-3.5"},
      {12.34567, 5, "12.346"},
      {100, 5, "100"},
      {-1234.5, 3, "-1.23E3"},
  };
  for (const auto& c : cases) EXPECT_EQ(numtext::GENERAL(c.v, c.digits), QString::fromLatin1(c.text)) << c.v;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(numtext::GENERAL(52.345, 3), QStringLiteral("52,3"));
  EXPECT_EQ(numtext::GENERAL(0.000001234, 3), QStringLiteral("1,23E-6"));
  QLocale::setDefault(QLocale::c());
}

}  // namespace
