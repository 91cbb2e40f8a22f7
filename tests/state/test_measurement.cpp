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

using state::DATA_T;
using state::INSTALLEDMARK;
using state::INSTDIR_OF;

namespace {

// The tests work on a measurement of their own: the fixture is one.
struct OwnMeasurement : state::TMeasurement {
  void loadXs(const std::vector<double>& xs) {
    RESETSTATE();
    for (double x : xs) {
      ++DATANUM;
      DATA_LIST[DATANUM].X = x;
      DATA_LIST[DATANUM].I = 10 * DATANUM;
    }
  }
};
class Measurement : public ::testing::Test, public OwnMeasurement {};

struct PosCase {
  const char* name;
  std::vector<double> xs;
  double marker;
  int32_t expected;
};

class GetPos : public ::testing::TestWithParam<PosCase>, public OwnMeasurement {};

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

TEST_F(GetPos, EmptyListReturnsZeroAndReadsNothing) {
  RESETSTATE();
  DATA_LIST[1].X = -1e9;  // would be found if the empty list were searched
  DATANUM = 0;
  EXPECT_EQ(GETPOS_AT(5.0), 0);
}

TEST_F(Measurement, AppendSampleFullListTakesNothingMoreAndOverwritesNothing) {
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

TEST_F(Measurement, FoldersFollowTheInstallation) {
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
TEST_F(Measurement, QuestionFolderBesideTheProgramOnlyWhereItCanBeWritten) {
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

// Two measurements side by side keep their own samples, flags and folders.
TEST_F(Measurement, TwoMeasurementsAreIndependent) {
  state::TMeasurement other;
  loadXs({1, 2, 3});
  other.EXEPATH = QStringLiteral("/opt/w/velmarisonde");
  other.INITFOLDERS();
  DATA_T d;
  d.X = 9;
  ASSERT_TRUE(other.APPENDSAMPLE(d));
  other.SAVEREQUEST = true;
  EXPECT_EQ(DATANUM, 3);
  EXPECT_EQ(DATA_LIST[1].X, 1);
  EXPECT_EQ(other.DATANUM, 1);
  EXPECT_EQ(other.DATA_LIST[1].X, 9);
  EXPECT_FALSE(SAVEREQUEST);
  EXPECT_EQ(SAVEDIRECTORY, QStringLiteral("measures/"));
  EXPECT_EQ(other.SAVEDIRECTORY, QStringLiteral("/opt/w/measures/"));
  EXPECT_EQ(GETPOS_AT(2.5), 3);
  EXPECT_EQ(other.GETPOS_AT(2.5), 1);
}

}  // namespace
