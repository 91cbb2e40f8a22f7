#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "state/measurement.h"
#include "state/numtext.h"

using namespace mainunit;

namespace {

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

// The folder question opens beside the program only where the program may
// write: an installed folder (marked by the install rules, whoever runs the
// program) or one without write permission sends it to the documents folder.
TEST(QuestionFolder, BesideTheProgramOnlyWhereItCanBeWritten) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  ASSERT_TRUE(QDir().mkpath(home.path() + "/Documents"));
  // The documents folder of the XDG user folders (none configured here: the
  // standard $HOME/Documents).
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", home.path().toUtf8());
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  ASSERT_EQ(documents, home.path() + "/Documents");
  RESETSTATE();
  EXEPATH = dir.path() + "/velmarisonde";
  INITFOLDERS();
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/measures"));
  EXPECT_EQ(QUESTIONFOLDER(), dir.path() + "/measures/") << "a build folder: the examples";

  QFile mark(dir.path() + "/" + INSTALLEDMARK);
  ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  mark.close();
  EXPECT_EQ(QUESTIONFOLDER(), documents) << "installed, even where it could be written (root)";
  ASSERT_TRUE(QDir().rmdir(home.path() + "/Documents"));
  EXPECT_EQ(QUESTIONFOLDER(), QDir::homePath()) << "no documents folder: the home folder";
  ASSERT_TRUE(mark.remove());
  ASSERT_TRUE(QDir().mkpath(home.path() + "/Documents"));

  // A folder without write permission (root writes anyway: not testable as root).
  if (::geteuid() != 0) {
    QFile::setPermissions(dir.path() + "/measures", QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(QUESTIONFOLDER(), documents) << "read-only examples folder";
    QFile::setPermissions(dir.path() + "/measures", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  qputenv("HOME", oldHome);
  RESETSTATE();
  EXEPATH.clear();
}

struct NumCase {
  const char* text;
  bool ok;
  double value;
};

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
    EXPECT_EQ(numtext::REPLYVALUE(c.text), c.value) << '"' << c.text << '"';
  }
}

// Typed numbers: "," and "." are both the decimal separator whatever the
// locale, never a group separator; the limits decide the rest.
TEST(TypedNumbers, EitherSeparatorNeverAGroupSeparator) {
  using numtext::TENTRY;
  const struct {
    const char* text;
    TENTRY entry;
    double value;  // when read
  } cases[] = {
      {"632,8", TENTRY::Number, 632.8},
      {"632.8", TENTRY::Number, 632.8},
      {" 12,5 ", TENTRY::Number, 12.5},
      {",5", TENTRY::Number, 0.5},
      {"7,", TENTRY::Number, 7},
      {"2e2", TENTRY::Number, 200},
      {"1.000,5", TENTRY::NotANumber, 0},
      {"1,000.5", TENTRY::NotANumber, 0},
      {"1,000", TENTRY::Number, 1.0},  // one, never a thousand
      {"1e9", TENTRY::OutOfRange, 1e9},
      {"-1e400", TENTRY::OutOfRange, -HUGE_VAL},
      {"1000.5", TENTRY::OutOfRange, 1000.5},
      {"-0.01", TENTRY::OutOfRange, -0.01},
      {"", TENTRY::Empty, 0},
      {"   ", TENTRY::Empty, 0},
      {"abc", TENTRY::NotANumber, 0},
      {"12 5", TENTRY::NotANumber, 0},
      {"1e", TENTRY::NotANumber, 0},
      {"\u0662", TENTRY::NotANumber, 0},  // an Arabic-Indic digit
      {",", TENTRY::NotANumber, 0},
  };
  for (const QLocale& loc : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
    QLocale::setDefault(loc);
    for (const auto& c : cases) {
      SCOPED_TRACE(loc.name().toStdString() + " \"" + c.text + "\"");
      double v = -99;
      const TENTRY e = numtext::READENTRY(QString::fromUtf8(c.text), 0, 1000, v);
      EXPECT_EQ(static_cast<int>(e), static_cast<int>(c.entry));
      if (e == TENTRY::Number || e == TENTRY::OutOfRange)
        EXPECT_EQ(v, c.value);
      else
        EXPECT_EQ(v, -99) << "left alone";
    }
  }
  QLocale::setDefault(QLocale::c());
}

TEST(ReplyNumbers, OutOfRangeWithoutExponent) {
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
