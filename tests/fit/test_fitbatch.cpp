// Automatic fits of many files (fitbatch): the files a list of paths stands
// for, the fits in the order of the files on any number of threads with the
// progress counting files, the CSV table, and a cancel through the future
// that starts no further file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <set>
#include <string>

#include "csv_rows.h"
#include "fit/batch/fitbatch.h"
#include "fit/fitcsv.h"

namespace {

const QString EXAMPLES = QStringLiteral(VELMA_EXAMPLES_DIR);

QString example(const char* name) { return EXAMPLES + QLatin1Char('/') + QLatin1String(name); }

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

TEST(FitBatch, ExpandTakesAFoldersTxtFilesByNameAndOtherPathsAsGiven) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QDir dir(tmp.path());
  for (const char* name : {"b.txt", "a.txt", "B.txt", "notes.dat"})
    writeFile(dir.filePath(QLatin1String(name)), "x");
  ASSERT_TRUE(dir.mkdir(QStringLiteral("sub")));
  writeFile(dir.filePath(QStringLiteral("sub/z.txt")), "x");
  const QString missing = dir.filePath(QStringLiteral("gone.txt"));
  const QString single = example("single_slit.txt");

  // Names in byte order (capitals first), no subfolder, no other extension;
  // a file and a path that does not exist stay where they were given.
  const QStringList expected{single, dir.filePath(QStringLiteral("B.txt")),
                             dir.filePath(QStringLiteral("a.txt")), dir.filePath(QStringLiteral("b.txt")),
                             missing};
  EXPECT_EQ(fit::batch::EXPAND({single, tmp.path(), missing}), expected);
}

// A list that has every kind of row: each model, a file with a bad line, a
// file that does not exist; twice, so that there are more files than
// threads.
QStringList mixedFiles(const QTemporaryDir& tmp) {
  const QString bad = QDir(tmp.path()).filePath(QStringLiteral("bad.txt"));
  writeFile(bad, "Time X I Rate\r\n1 2 oops 4\r\n");
  QStringList once{example("double_slit.txt"),
                   example("single_slit.txt"),
                   bad,
                   example("straight_edge.txt"),
                   QDir(tmp.path()).filePath(QStringLiteral("missing.txt")),
                   example("single_slit_dark.txt")};
  return once + once;
}

TEST(FitBatch, ResultsKeepTheOrderOfTheFilesOnAnyNumberOfThreads) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QStringList files = mixedFiles(tmp);
  const fit::autofit::TOPTIONS options;
  // Each file fitted alone, one after the other: what every row must say.
  std::vector<fit::batch::TFILEFIT> alone;
  for (const QString& f : files) alone.push_back(fit::batch::FITFILE(f, options));
  ASSERT_EQ(alone[2].state(), QStringLiteral("unreadable"));
  ASSERT_EQ(alone[4].state(), QStringLiteral("unreadable"));
  ASSERT_TRUE(alone[0].ok());
  const QString table = fit::batch::CSV(alone);

  for (int jobs : {1, 3, 8}) {
    SCOPED_TRACE(jobs);
    const std::vector<fit::batch::TFILEFIT> fits = fit::batch::FITALL(files, options, jobs);
    ASSERT_EQ(fits.size(), alone.size());
    for (size_t i = 0; i < fits.size(); ++i) {
      EXPECT_EQ(fits[i].path, files[static_cast<int>(i)]);
      EXPECT_EQ(fit::batch::FIELDS(fits[i]), fit::batch::FIELDS(alone[i])) << i;
    }
    EXPECT_EQ(fit::batch::CSV(fits), table);

    // The future of the same fits counts files from 0 to all of them.
    QThreadPool pool;
    pool.setMaxThreadCount(jobs);
    QFuture<fit::batch::TFILEFIT> future = fit::batch::START(files, options, &pool);
    future.waitForFinished();
    EXPECT_EQ(future.progressMinimum(), 0);
    EXPECT_EQ(future.progressMaximum(), files.size());
    EXPECT_EQ(future.progressValue(), files.size());
    EXPECT_EQ(fit::batch::CSV(fit::batch::RESULTS(future, static_cast<int>(files.size()))), table);
  }
}

TEST(FitBatch, CsvHasTheHeaderAndOneRowPerFileInOrder) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QStringList files = mixedFiles(tmp).mid(0, 3);
  const QString csv = fit::batch::CSV(fit::batch::FITALL(files, {}, 2));
  ASSERT_TRUE(csv.startsWith(fit::fitcsv::HEADER()));
  const std::vector<QStringList> rows = testsupport::CSVROWS(csv);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], fit::fitcsv::COLUMNS());
  const int model = static_cast<int>(fit::fitcsv::COLUMNS().indexOf(QStringLiteral("model")));
  const int state = static_cast<int>(fit::fitcsv::COLUMNS().indexOf(QStringLiteral("state")));
  const int message = static_cast<int>(fit::fitcsv::COLUMNS().indexOf(QStringLiteral("message")));
  const char* models[] = {"double", "single", "none"};
  const char* states[] = {"ok", "ok", "unreadable"};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(rows[static_cast<size_t>(r) + 1][0], files[r]);
    EXPECT_EQ(rows[static_cast<size_t>(r) + 1][model], QLatin1String(models[r]));
    EXPECT_EQ(rows[static_cast<size_t>(r) + 1][state], QLatin1String(states[r]));
  }
  EXPECT_TRUE(rows[3][message].contains(QLatin1String("line 2 could not be read")));
}

// The names of the files of a folder opened since the watch began (inotify):
// every open is queued by the kernel when it happens, so once the fits are
// over the queue tells whether a file was ever started.
class TOPENS {
 public:
  explicit TOPENS(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
    if (fd_ >= 0) watch_ = inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN);
  }
  ~TOPENS() {
    if (fd_ >= 0) close(fd_);
  }
  TOPENS(const TOPENS&) = delete;
  TOPENS& operator=(const TOPENS&) = delete;
  bool Valid() const { return fd_ >= 0 && watch_ >= 0; }
  std::set<std::string> Opened() {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->len > 0) opened_.insert(e->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return opened_;
  }

 private:
  int fd_;
  int watch_ = -1;
  std::set<std::string> opened_;
};

// The fits in progress when the future is cancelled finish; the files after
// them are never opened and no file finished after the cancel has a result.
// Each thread is held inside a file of its own, a named pipe that the test
// fills only after the cancel, so the moment of the cancel is known exactly.
// Files start largest first: first.txt, then the pipes, then the files
// after them (empty, so their order among the files of size 0 is as given).
class FitBatchCancel : public ::testing::TestWithParam<int> {};

TEST_P(FitBatchCancel, LeavesTheFilesNotStartedOut) {
  const int jobs = GetParam();
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QDir dir(tmp.path());
  const QByteArray profile = readFile(example("single_slit.txt"));
  QStringList files{dir.filePath(QStringLiteral("first.txt"))};
  writeFile(files[0], profile);
  QStringList held;
  for (int k = 0; k < jobs; ++k) {
    held << dir.filePath(QStringLiteral("held%1.txt").arg(k));
    ASSERT_EQ(mkfifo(QFile::encodeName(held.back()).constData(), 0600), 0);
  }
  files << held;
  std::set<std::string> after;
  for (int k = 0; k < 5; ++k) {
    const QString name = QStringLiteral("after%1.txt").arg(k);
    after.insert(name.toStdString());
    files << dir.filePath(name);
    writeFile(files.back(), QByteArray());
  }
  TOPENS opens(tmp.path());
  ASSERT_TRUE(opens.Valid());

  QThreadPool pool;
  pool.setMaxThreadCount(jobs);
  QFuture<fit::batch::TFILEFIT> future = fit::batch::START(files, {}, &pool);
  // Opening a pipe for writing waits until a thread opens it for reading:
  // once every pipe is open, first.txt is done and each thread is inside a
  // pipe of its own.
  std::vector<int> writers;
  for (const QString& h : held) {
    const int fd = open(QFile::encodeName(h).constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    writers.push_back(fd);
  }
  future.cancel();
  for (int fd : writers) {
    for (qsizetype at = 0; at < profile.size();) {
      const ssize_t n = write(fd, profile.constData() + at, static_cast<size_t>(profile.size() - at));
      ASSERT_GT(n, 0);
      at += n;
    }
    close(fd);
  }
  future.waitForFinished();

  EXPECT_TRUE(future.isCanceled());
  const std::vector<fit::batch::TFILEFIT> fits = fit::batch::RESULTS(future, static_cast<int>(files.size()));
  ASSERT_EQ(fits.size(), static_cast<size_t>(files.size()));
  EXPECT_EQ(fits[0].path, files[0]);
  EXPECT_TRUE(fits[0].ok());
  for (size_t i = 1; i < fits.size(); ++i)
    EXPECT_TRUE(fits[i].path.isEmpty()) << files[static_cast<int>(i)].toStdString();
  const std::set<std::string> opened = opens.Opened();
  for (const std::string& name : after)
    EXPECT_EQ(opened.count(name), 0u) << name << " was started after the cancel";
  EXPECT_EQ(opened.count("first.txt"), 1u);  // the watch sees the fits' own opens
}

INSTANTIATE_TEST_SUITE_P(Threads, FitBatchCancel, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

}  // namespace
