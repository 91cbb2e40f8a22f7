// The journal of a live run: what its bytes restore (whole samples up to any
// damage), the file's life (begun, appended, flushed, removed, adopted) and
// which journals count as left behind.
#include "acquire/journal.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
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
  std::vector<size_t> samples;  // the samples restored, as indices into SAMPLES
  int32_t damagedCount;         // records counted as damaged
  bool headerDamaged = false;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class JournalDamage : public ::testing::TestWithParam<DamageCase> {};

// A crash cuts the last line; a damaged record is skipped and counted, and
// reading goes on with the next one; only records whose CRC holds come back.
TEST_P(JournalDamage, EveryWholeRecordComesBackAndTheDamageIsCounted) {
  const DamageCase& c = GetParam();
  const acquire::journal::TCONTENTS r = acquire::journal::PARSE(c.bytes);
  EXPECT_EQ(r.valid, c.valid);
  ASSERT_EQ(r.samples.size(), c.samples.size());
  EXPECT_EQ(r.damagedCount, c.damagedCount);
  EXPECT_EQ(r.damaged, c.damagedCount > 0 || c.headerDamaged);
  EXPECT_EQ(r.headerDamaged, c.headerDamaged);
  for (size_t k = 0; k < r.samples.size(); ++k) EXPECT_TRUE(same(r.samples[k], SAMPLES[c.samples[k]])) << k;
}

QByteArray cutAt(qsizetype drop) { return whole().chopped(drop); }
QByteArray withLine(int k, const QByteArray& line) {
  QList<QByteArray> lines = whole().split('\n');
  lines[k] = line;
  return lines.join('\n');
}
// A record with one digit changed: its CRC no longer holds.
QByteArray digitChanged(int k) {
  QList<QByteArray> lines = whole().split('\n');
  QByteArray& line = lines[k];
  const qsizetype at = line.indexOf('4');
  line[at] = '5';
  return lines.join('\n');
}
// Zeros written over the bytes from..to (a block the disk lost).
QByteArray zeroed(qsizetype from, qsizetype to) {
  QByteArray b = whole();
  for (qsizetype i = from; i < to && i < b.size(); ++i) b[i] = '\0';
  return b;
}
// A journal of the earlier format: no CRC after the numbers.
QByteArray versionOne() {
  QByteArray b = "VELMARISONDE-JOURNAL 1 " + START.toString(Qt::ISODate).toLatin1() + "\n";
  for (const DATA_T& d : SAMPLES) {
    QByteArray line = acquire::journal::SAMPLELINE(d);
    b += line.left(line.lastIndexOf(' ')) + "\n";
  }
  return b;
}
// Where line k of the whole journal begins.
qsizetype startOf(int k) {
  const QList<QByteArray> lines = whole().split('\n');
  qsizetype at = 0;
  for (int i = 0; i < k; ++i) at += lines[i].size() + 1;
  return at;
}

INSTANTIATE_TEST_SUITE_P(
    Journal, JournalDamage,
    ::testing::Values(DamageCase{"Empty", "", false, {}, 0},
                      DamageCase{"HeaderOnly", acquire::journal::HEADER(START), true, {}, 0},
                      DamageCase{"HeaderCut", acquire::journal::HEADER(START).chopped(1), false, {}, 0},
                      DamageCase{"OtherFile", "Time X I Rate\n1 2 3 4\n", false, {}, 1},
                      DamageCase{"BadDate", "VELMARISONDE-JOURNAL 2 yesterday\n", false, {}, 1},
                      DamageCase{"Zeros", QByteArray(200, '\0'), false, {}, 3},
                      DamageCase{"LastLineWithoutItsEnd", cutAt(1), true, {0, 1}, 1},
                      DamageCase{"LastLineHalf", cutAt(12), true, {0, 1}, 1},
                      // The crash cut a record; bytes of something else came after it.
                      DamageCase{"CutThenGarbage", cutAt(12) + "00115 0 0.2 4\n", true, {0, 1}, 1},
                      DamageCase{"ZerosAfterTheEnd", whole() + QByteArray(64, '\0'), true, {0, 1, 2}, 1},
                      DamageCase{"ZerosOverTwoRecords", zeroed(startOf(1) + 3, startOf(3) - 3), true, {2}, 2},
                      DamageCase{"DigitChanged", digitChanged(1), true, {1, 2}, 1},
                      DamageCase{"FourNumbers", withLine(2, "1 2 3 4"), true, {0, 2}, 1},
                      DamageCase{"NotANumber", withLine(2, "1 2 x 4 5"), true, {0, 2}, 1},
                      DamageCase{"NoCrc", withLine(2, "1 2 3 4 5"), true, {0, 2}, 1},
                      DamageCase{"HeaderByteChanged",
                                 withLine(0, "VELMARISONDE-JOURNAL 2 2026-03-14T09:2X:53"),
                                 true,
                                 {0, 1, 2},
                                 0,
                                 true},
                      DamageCase{"CrLfLineEnds", whole().replace("\n", "\r\n"), true, {0, 1, 2}, 0},
                      DamageCase{"VersionOne", versionOne(), true, {0, 1, 2}, 0}),
    [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

class JournalFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString folder() const { return dir.path() + "/state/velmarisonde"; }
  static QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The journal at path holds every sample of SAMPLES once, in order, undamaged.
  static void expectAllSamples(const QString& path) {
    const acquire::journal::TCONTENTS c = acquire::journal::PARSE(bytes(path));
    EXPECT_FALSE(c.damaged);
    ASSERT_EQ(c.samples.size(), SAMPLES.size());
    for (size_t k = 0; k < SAMPLES.size(); ++k) EXPECT_TRUE(same(c.samples[k], SAMPLES[k])) << k;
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

// The disk fills during a run: the journal says so at once, keeps what the
// system did not take and hands it over, byte for byte, once it can; the
// file then holds every sample once, in order, and the protection is said
// to be back.
TEST_F(JournalFile, AFullDiskIsSaidAndLosesNoSample) {
  TJournal j(folder());
  ASSERT_TRUE(j.begin(START));
  bool full = false;
  long allowed = 0;  // bytes the full disk still takes before it refuses
  j.writeBytes = [&](int fd, const char* p, size_t n) -> long {
    if (!full) return static_cast<long>(::write(fd, p, n));
    if (allowed <= 0) {
      errno = ENOSPC;
      return -1;
    }
    const long took = static_cast<long>(::write(fd, p, std::min<size_t>(n, static_cast<size_t>(allowed))));
    allowed -= took;
    return took;
  };
  j.append(SAMPLES[0]);
  j.flush(true);
  EXPECT_TRUE(j.problem().isEmpty());
  full = true;
  allowed = 10;  // half a record goes out, then the disk is full
  j.append(SAMPLES[1]);
  j.flush(true);
  EXPECT_TRUE(j.problem().contains("cannot be written")) << j.problem().toStdString();
  EXPECT_TRUE(j.problem().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
  j.append(SAMPLES[2]);
  j.flush(true);
  EXPECT_FALSE(j.problem().isEmpty()) << "still full";
  full = false;
  j.flush(true);
  EXPECT_TRUE(j.problem().isEmpty());
  EXPECT_TRUE(j.recovered());
  expectAllSamples(j.path());
}

// A sync onto the disk fails (a quota, NFS, an I/O error: what was written
// may be lost): said at once, and the file is written anew from its first
// byte once the disk takes it, so it holds every sample once.
TEST_F(JournalFile, AFailedSyncIsSaidAndTheFileIsWrittenAnew) {
  TJournal j(folder());
  ASSERT_TRUE(j.begin(START));
  j.append(SAMPLES[0]);
  j.flush(true);
  bool syncFails = true;
  j.syncFile = [&syncFails](int fd) {
    if (!syncFails) return ::fdatasync(fd);
    errno = EIO;
    return -1;
  };
  j.append(SAMPLES[1]);
  j.flush(true);
  EXPECT_TRUE(j.problem().contains("cannot be put onto the disk")) << j.problem().toStdString();
  // What the disk lost: the file is cut back to its header here.
  QFile lost(j.path());
  ASSERT_TRUE(lost.resize(acquire::journal::HEADER(START).size()));
  syncFails = false;
  j.append(SAMPLES[2]);
  j.flush(true);
  EXPECT_TRUE(j.problem().isEmpty());
  EXPECT_TRUE(j.recovered());
  expectAllSamples(j.path());
}

// A state folder that cannot be made: said at once, and the journal is made
// with every sample of the run once the folder can be.
TEST_F(JournalFile, AFolderThatCannotBeMadeIsSaidAndTriedAgain) {
  QFile blocker(dir.path() + "/state");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should go
  blocker.close();
  TJournal j(folder());
  EXPECT_FALSE(j.begin(START));
  EXPECT_TRUE(j.problem().contains("cannot be made")) << j.problem().toStdString();
  j.append(SAMPLES[0]);
  j.append(SAMPLES[1]);
  j.flush(true);
  EXPECT_FALSE(j.problem().isEmpty());
  ASSERT_TRUE(QFile::remove(dir.path() + "/state"));
  j.flush(true);
  EXPECT_TRUE(j.problem().isEmpty());
  EXPECT_TRUE(j.recovered());
  const acquire::journal::TCONTENTS c = acquire::journal::PARSE(bytes(j.path()));
  EXPECT_EQ(c.started, START);
  EXPECT_EQ(c.samples.size(), 2u);
}

// A restored run's journal stays locked by the program that shows it: a
// second copy (another journal object) is not offered it, so its "No"
// cannot delete what the first one shows.
TEST_F(JournalFile, AnAdoptedJournalIsNotOfferedToASecondCopy) {
  QDir().mkpath(folder());
  const QString path = folder() + "/run-20260101-080000-1.journal";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(whole());
  f.close();
  TJournal first(folder());
  first.adopt(path);
  TJournal second(folder());
  EXPECT_TRUE(second.leftBehind().isEmpty());
  int asked = 0;
  QString got;
  std::vector<DATA_T> samples;
  EXPECT_FALSE(second.OFFER(
      [&](const acquire::journal::TOFFERED&) {
        ++asked;
        return false;
      },
      got, samples));
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(QFile::exists(path));
  first.remove();
  EXPECT_FALSE(QFile::exists(path));
}

// What the restore question is told of a damaged journal, and what its
// answers do: never a journal deleted without asking.
TEST_F(JournalFile, ADamagedJournalIsOfferedAsDamaged) {
  QDir().mkpath(folder());
  const QString path = folder() + "/run-20260101-080000-1.journal";
  const auto writeJournal = [&](const QByteArray& b) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
  };
  TJournal j(folder());
  QString got;
  std::vector<DATA_T> samples;
  std::vector<acquire::journal::TOFFERED> asked;
  const auto answer = [&](bool yes) {
    return [&asked, yes](const acquire::journal::TOFFERED& o) {
      asked.push_back(o);
      return yes;
    };
  };

  // Holes: the readable samples are offered with the count of the damaged ones.
  writeJournal(zeroed(startOf(1) + 3, startOf(2) - 3));
  ASSERT_TRUE(j.OFFER(answer(true), got, samples));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].count, 2);
  EXPECT_EQ(asked[0].damaged, 1);
  EXPECT_EQ(asked[0].started, START);
  EXPECT_EQ(samples.size(), 2u);
  EXPECT_EQ(j.path(), path) << "the restored journal is adopted";
  j.remove();  // its samples were saved or discarded

  // Nothing readable: the question is whether to delete it; No keeps it.
  asked.clear();
  writeJournal(QByteArray(200, '\0'));
  EXPECT_FALSE(j.OFFER(answer(false), got, samples));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].count, 0);
  EXPECT_GE(asked[0].damaged, 1);
  EXPECT_TRUE(QFile::exists(path)) << "kept when not asked to delete it";
  EXPECT_FALSE(j.OFFER(answer(true), got, samples));
  EXPECT_FALSE(QFile::exists(path)) << "deleted when asked to";

  // A damaged header alone: the samples are offered, said to be damaged.
  asked.clear();
  writeJournal(withLine(0, "VELMARISONDE-JOURNAL 2 2026-03-14T09:2X:53"));
  ASSERT_TRUE(j.OFFER(answer(true), got, samples));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].count, 3);
  EXPECT_EQ(asked[0].damaged, 1);
  j.remove();

  // A header cut off while it was written, or only a header: nothing to
  // lose, no question.
  asked.clear();
  writeJournal(acquire::journal::HEADER(START).left(30));
  EXPECT_FALSE(j.OFFER(answer(true), got, samples));
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(QFile::exists(path));
  asked.clear();
  writeJournal(acquire::journal::HEADER(START));
  EXPECT_FALSE(j.OFFER(answer(true), got, samples));
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(QFile::exists(path));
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
