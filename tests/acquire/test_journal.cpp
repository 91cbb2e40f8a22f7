// The journal of a live run: what its bytes restore (whole samples up to any
// damage), the file's life (begun, appended, flushed, removed, adopted) and
// which journals count as left behind.
#include "acquire/journal.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using acquire::journal::TJournal;
using state::DATA_T;

bool same(const DATA_T& a, const DATA_T& b) {
  return a.X == b.X && a.I == b.I && a.RATE == b.RATE && a.STATUS == b.STATUS && a.MTIME == b.MTIME;
}

const QDateTime START(QDate(2026, 3, 14), QTime(9, 26, 53));
const std::vector<DATA_T> SAMPLES = {
    {-12.34, 3.1, 2, 0, 0.2}, {-12.74, 0.1 + 0.2, 2, 0, 0.4}, {1e-300, 2.5e-308, -0.0, 3, 123456.789}};

QByteArray whole() {
  QByteArray b = acquire::journal::HEADER(START);
  for (const DATA_T& d : SAMPLES) b += acquire::journal::SAMPLELINE(d);
  return b;
}

TEST(JournalParse, WholeJournalGivesBackEverySampleExactly) {
  const acquire::journal::TCONTENTS c = acquire::journal::PARSE(whole());
  ASSERT_TRUE(c.valid);
  EXPECT_EQ(c.started, START);
  EXPECT_FALSE(c.damaged);
  ASSERT_EQ(c.samples.size(), SAMPLES.size());
  for (size_t k = 0; k < SAMPLES.size(); ++k) EXPECT_TRUE(same(c.samples[k], SAMPLES[k])) << k;
}

struct DamageCase {
  const char* name;
  QByteArray bytes;
  bool valid;
  size_t samples;  // whole samples restored
  bool damaged;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class JournalDamage : public ::testing::TestWithParam<DamageCase> {};

// A crash cuts the last line; a damaged file stops at its first bad line.
TEST_P(JournalDamage, WholeSamplesBeforeTheDamage) {
  const DamageCase& c = GetParam();
  const acquire::journal::TCONTENTS r = acquire::journal::PARSE(c.bytes);
  EXPECT_EQ(r.valid, c.valid);
  ASSERT_EQ(r.samples.size(), c.samples);
  EXPECT_EQ(r.damaged, c.damaged);
  for (size_t k = 0; k < r.samples.size(); ++k) EXPECT_TRUE(same(r.samples[k], SAMPLES[k])) << k;
}

QByteArray cutAt(qsizetype drop) { return whole().chopped(drop); }
QByteArray withLine(int k, const QByteArray& line) {
  QList<QByteArray> lines = whole().split('\n');
  lines[k] = line;
  return lines.join('\n');
}

INSTANTIATE_TEST_SUITE_P(
    Journal, JournalDamage,
    ::testing::Values(DamageCase{"Empty", "", false, 0, false},
                      DamageCase{"HeaderOnly", acquire::journal::HEADER(START), true, 0, false},
                      DamageCase{"HeaderCut", acquire::journal::HEADER(START).chopped(1), false, 0, false},
                      DamageCase{"OtherFile", "Time X I Rate\n1 2 3 4\n", false, 0, false},
                      DamageCase{"BadDate", "VELMARISONDE-JOURNAL 1 yesterday\n", false, 0, false},
                      DamageCase{"LastLineWithoutItsEnd", cutAt(1), true, 2, true},
                      DamageCase{"LastLineHalf", cutAt(12), true, 2, true},
                      DamageCase{"ZerosAfterTheEnd", whole() + QByteArray(64, '\0'), true, 3, true},
                      DamageCase{"FourNumbers", withLine(2, "1 2 3 4"), true, 1, true},
                      DamageCase{"SixNumbers", withLine(2, "1 2 3 4 5 6"), true, 1, true},
                      DamageCase{"NotANumber", withLine(2, "1 2 x 4 5"), true, 1, true},
                      DamageCase{"Infinite", withLine(2, "1 2 inf 4 5"), true, 1, true},
                      DamageCase{"NanValue", withLine(1, "nan 2 3 4 5"), true, 0, true},
                      DamageCase{"TwoBlanks", withLine(1, "1  2 3 4 5"), true, 0, true}),
    [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

class JournalFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString folder() const { return dir.path() + "/state/velmarisonde"; }
  static QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir dir;
};

// Samples reach the file at each flush; a journal in use is never offered;
// Remove deletes it; one of a process that has gone is offered and, once
// adopted, removed with the samples it holds.
TEST_F(JournalFile, LifeOfARunJournal) {
  TJournal j(folder());
  ASSERT_TRUE(j.begin(START));
  const QString path = j.path();
  EXPECT_TRUE(path.startsWith(folder() + "/run-20260314-092653-")) << path.toStdString();
  EXPECT_TRUE(path.endsWith(".journal"));
  j.append(SAMPLES[0]);
  EXPECT_EQ(acquire::journal::PARSE(bytes(path)).samples.size(), 0u) << "not before the flush";
  j.flush();
  j.append(SAMPLES[1]);
  j.flush();
  EXPECT_EQ(acquire::journal::PARSE(bytes(path)).samples.size(), 2u);

  TJournal other(folder());
  EXPECT_TRUE(other.leftBehind().isEmpty()) << "a journal in use is not left behind";

  // A second run of the same object starts a new file and drops the old one.
  ASSERT_TRUE(j.begin(START.addSecs(60)));
  EXPECT_FALSE(QFile::exists(path));
  j.remove();
  EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());
}

TEST_F(JournalFile, LeftBehindIsOfferedNewestFirstAndAdoptedUntilRemoved) {
  QDir().mkpath(folder());
  const QString older = folder() + "/run-20260101-080000-1.journal";
  const QString newer = folder() + "/run-20260102-080000-1.journal";
  for (const QString& p : {older, newer}) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(whole());
    f.flush();  // the time is set after the last write
    f.setFileTime(p == older ? START : START.addDays(1), QFileDevice::FileModificationTime);
    f.close();
  }
  TJournal j(folder());
  ASSERT_EQ(j.leftBehind(), QStringList({newer, older}));
  j.adopt(newer);
  EXPECT_EQ(j.leftBehind(), QStringList({older})) << "the adopted one is in use";
  j.remove();
  EXPECT_FALSE(QFile::exists(newer));
  EXPECT_TRUE(QFile::exists(older));
}

TEST(JournalFolder, StateHomeOrItsDefault) {
  const QByteArray saved = qgetenv("XDG_STATE_HOME");
  qputenv("XDG_STATE_HOME", "/tmp/some-state");
  EXPECT_EQ(acquire::journal::DEFAULTFOLDER(), QString("/tmp/some-state/velmarisonde"));
  qputenv("XDG_STATE_HOME", "relative/state");  // not absolute: ignored, as the XDG rules say
  EXPECT_EQ(acquire::journal::DEFAULTFOLDER(), QDir::homePath() + "/.local/state/velmarisonde");
  qunsetenv("XDG_STATE_HOME");
  EXPECT_EQ(acquire::journal::DEFAULTFOLDER(), QDir::homePath() + "/.local/state/velmarisonde");
  qputenv("XDG_STATE_HOME", saved);
}

}  // namespace
