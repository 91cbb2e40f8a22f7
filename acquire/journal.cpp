#include "acquire/journal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <unistd.h>

namespace acquire::journal {

namespace {

const QByteArray MAGIC1 = QByteArrayLiteral("VELMARISONDE-JOURNAL 1 ");
const QByteArray MAGIC2 = QByteArrayLiteral("VELMARISONDE-JOURNAL 2 ");
const QString SUFFIX = QStringLiteral(".journal");

// CRC-32 (the polynomial of zlib and PNG, reflected, 0xEDB88320) of bytes.
uint32_t crc32(const char* p, qsizetype n) {
  uint32_t c = 0xFFFFFFFFu;
  for (qsizetype i = 0; i < n; ++i) {
    c ^= static_cast<uint8_t>(p[i]);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

QByteArray crcText(const QByteArray& text) {
  return QByteArray::number(crc32(text.constData(), text.size()), 16).rightJustified(8, '0');
}

// Five finite numbers, one blank apart.
bool numbersOf(const QByteArray& text, state::DATA_T& d) {
  const QList<QByteArray> parts = text.split(' ');
  if (parts.size() != 5) return false;
  double v[5];
  for (int k = 0; k < 5; ++k) {
    bool ok = false;
    v[k] = parts[k].toDouble(&ok);  // C locale, whole text
    if (!ok || !std::isfinite(v[k])) return false;
  }
  d = {v[0], v[1], v[2], v[3], v[4]};
  return true;
}

// A record of version 2: the numbers, a blank and the CRC of the numbers' text.
bool recordOf(const QByteArray& line, state::DATA_T& d) {
  const qsizetype blank = line.lastIndexOf(' ');
  if (blank < 0 || line.size() - blank - 1 != 8) return false;
  const QByteArray text = line.left(blank);
  return line.mid(blank + 1) == crcText(text) && numbersOf(text, d);
}

// The header's run start, or an invalid time; version 1 or 2 (0: no header).
int headerOf(const QByteArray& line, QDateTime& started) {
  const int version = line.startsWith(MAGIC2) ? 2 : line.startsWith(MAGIC1) ? 1 : 0;
  if (version == 0) return 0;
  started = QDateTime::fromString(QString::fromLatin1(line.mid(MAGIC2.size())), Qt::ISODate);
  return started.isValid() ? version : 0;
}

QString lockName(const QString& path) { return path + QStringLiteral(".lock"); }

// The lines of the bytes, without their LF (and a CR before it); the last
// piece only when it is not empty (it has no LF: cut off).
struct TLINES {
  QList<QByteArray> whole;
  QByteArray cut;
};
TLINES linesOf(const QByteArray& bytes) {
  TLINES l;
  qsizetype from = 0;
  while (from < bytes.size()) {
    const qsizetype at = bytes.indexOf('\n', from);
    if (at < 0) {
      l.cut = bytes.mid(from);
      break;
    }
    QByteArray line = bytes.mid(from, at - from);
    if (line.endsWith('\r')) line.chop(1);
    l.whole << line;
    from = at + 1;
  }
  return l;
}

// Counts damaged bytes as records: a damaged stretch held about its length
// over the typical record's, and at least one.
int32_t recordsIn(qsizetype damagedBytes, qsizetype typical) {
  return static_cast<int32_t>(
      std::max<qsizetype>(1, (damagedBytes + typical / 2) / std::max<qsizetype>(1, typical)));
}

}  // namespace

TCONTENTS PARSE(const QByteArray& bytes) {
  TCONTENTS c;
  const TLINES lines = linesOf(bytes);
  // Bytes that hold nothing readable: a header cut off while it was being
  // written holds nothing at all; anything else was damaged.
  const auto unreadable = [&c, &bytes] {
    const bool cutHeader =
        !bytes.contains('\n') && (bytes.startsWith(MAGIC2.left(20)) || MAGIC2.startsWith(bytes));
    c.damaged = !bytes.isEmpty() && !cutHeader;
    c.damagedCount = c.damaged ? recordsIn(bytes.size(), 64) : 0;
    return c;
  };
  if (lines.whole.isEmpty()) return unreadable();
  int version = headerOf(lines.whole.first(), c.started);
  if (version == 0) {
    // No header: still a journal when records of one follow.
    c.started = QDateTime();
    state::DATA_T d;
    for (const QByteArray& line : lines.whole.mid(1))
      if (recordOf(line, d)) version = 2;
    if (version == 0) return unreadable();
    c.headerDamaged = true;
  }
  c.valid = true;
  QList<qsizetype> bad;  // lengths of the damaged lines
  qsizetype goodBytes = 0;
  for (const QByteArray& line : lines.whole.mid(1)) {
    state::DATA_T d;
    if (version == 2 ? recordOf(line, d) : numbersOf(line, d)) {
      c.samples.push_back(d);
      goodBytes += line.size() + 1;
    } else {
      bad << line.size() + 1;
    }
  }
  if (!lines.cut.isEmpty()) bad << lines.cut.size();
  const qsizetype typical = c.samples.empty() ? 64 : goodBytes / static_cast<qsizetype>(c.samples.size());
  for (const qsizetype n : bad) c.damagedCount += recordsIn(n, typical);
  c.damaged = c.headerDamaged || !bad.isEmpty();
  return c;
}

QByteArray HEADER(const QDateTime& started) {
  return MAGIC2 + started.toString(Qt::ISODate).toLatin1() + '\n';
}

QByteArray SAMPLELINE(const state::DATA_T& d) {
  QByteArray line;
  for (const double v : {d.X, d.I, d.RATE, d.STATUS, d.MTIME}) {
    if (!line.isEmpty()) line += ' ';
    // 17 digits give the double back exactly; the sign of a zero too.
    line += v == 0 && std::signbit(v) ? QByteArrayLiteral("-0") : QByteArray::number(v, 'g', 17);
  }
  return line + ' ' + crcText(line) + '\n';
}

QString DEFAULTFOLDER() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    base = QDir::homePath() + QStringLiteral("/.local/state");
  return base + QStringLiteral("/velmarisonde");
}

TJournal::TJournal(QString folder)
    : writeBytes([](int fd, const char* p, size_t n) { return static_cast<long>(::write(fd, p, n)); }),
      syncFile([](int fd) { return ::fdatasync(fd); }),
      folder_(std::move(folder)) {}

TJournal::~TJournal() { close(); }

void TJournal::close() {
  if (file_) {
    flush(true);
    file_->close();
  }
  file_.reset();
  lock_.reset();  // unlocks and removes the lock file
  pending_.clear();
  written_.clear();
  rewrite_ = false;
  active_ = false;
  problem_.clear();
  recovered_ = false;
}

void TJournal::failed(const QString& why) {
  if (problem_.isEmpty()) sinceRetry_.start();
  problem_ = why;
}

// The journal's file failed in the system: "<file> <what> (<the system's reason>)".
void TJournal::failedOnSystem(const char* what, int err) {
  failed(QStringLiteral("%1 %2 (%3)")
             .arg(path_, QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(err))));
}

// Makes the run's file (its folder first) and locks it; false with problem().
bool TJournal::openFile() {
  if (!QDir().mkpath(folder_)) {
    failed(QStringLiteral("the folder %1 cannot be made").arg(folder_));
    return false;
  }
  // One file per run: the start time and the process make the name unique.
  const QString path = folder_ + QStringLiteral("/run-") +
                       started_.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-') +
                       QString::number(QCoreApplication::applicationPid()) + SUFFIX;
  auto lock = std::make_unique<QLockFile>(lockName(path));
  lock->setStaleLockTime(0);  // held for the whole run: only a dead owner frees it
  if (!lock->tryLock(0)) {
    failed(QStringLiteral("%1 cannot be locked").arg(lockName(path)));
    return false;
  }
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    failed(QStringLiteral("%1 cannot be written (%2)").arg(path, file->errorString()));
    return false;
  }
  lock_ = std::move(lock);
  file_ = std::move(file);
  path_ = path;
  pending_.prepend(HEADER(started_));
  return true;
}

bool TJournal::begin(const QDateTime& started) {
  remove();
  active_ = true;
  started_ = started;
  const bool made = openFile();
  flush(true);
  return made;
}

void TJournal::append(const state::DATA_T& d) {
  if (active_) pending_ += SAMPLELINE(d);
}

// Hands pending_ to the system as far as it takes it; true when all went.
bool TJournal::writePending() {
  qsizetype done = 0;
  while (done < pending_.size()) {
    const long n =
        writeBytes(file_->handle(), pending_.constData() + done, static_cast<size_t>(pending_.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failedOnSystem("cannot be written", n < 0 ? errno : ENOSPC);
      break;
    }
    written_.append(pending_.constData() + done, n);
    done += n;
  }
  pending_.remove(0, done);
  return pending_.isEmpty();
}

void TJournal::flush(bool sync) {
  if (!active_) return;
  // Not protected: try again about once a second (at once when asked to sync).
  const bool failing = !problem_.isEmpty();
  if (failing && !sync && sinceRetry_.isValid() && sinceRetry_.elapsed() < 1000) return;
  if (failing) sinceRetry_.start();
  if (!file_ && !openFile()) return;
  if (rewrite_) {
    // The file anew from its first byte: what a failed sync lost comes back.
    if (::ftruncate(file_->handle(), 0) != 0 || ::lseek(file_->handle(), 0, SEEK_SET) != 0) {
      failedOnSystem("cannot be written", errno);
      return;
    }
    pending_.prepend(written_);
    written_.clear();
    rewrite_ = false;
  }
  if (!pending_.isEmpty() && !writePending()) return;
  // Onto the disk about once a second (a power cut costs at most that), and
  // at once after a failure: protection is back only when the disk has it.
  if (failing || sync || !sinceSync_.isValid() || sinceSync_.elapsed() >= 1000) {
    sinceSync_.start();
    if (syncFile(file_->handle()) != 0) {
      failedOnSystem("cannot be put onto the disk", errno);
      rewrite_ = true;
      return;
    }
  }
  if (failing) {
    problem_.clear();
    recovered_ = true;
  }
}

void TJournal::remove() {
  const QString path = path_;
  close();
  path_.clear();
  if (path.isEmpty()) return;
  QFile::remove(path);
}

bool TJournal::adopt(const QString& path) {
  remove();
  // Locked while its samples are shown: a second copy of the program is not
  // offered the same run.
  auto lock = std::make_unique<QLockFile>(lockName(path));
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return false;
  lock_ = std::move(lock);
  path_ = path;
  return true;
}

QStringList TJournal::leftBehind() const {
  QStringList found;
  const QDir dir(folder_);
  const QFileInfoList files =
      dir.entryInfoList({QStringLiteral("run-*") + SUFFIX}, QDir::Files, QDir::Time);  // newest first
  for (const QFileInfo& f : files) {
    const QString path = f.absoluteFilePath();
    if (path == path_) continue;
    QLockFile probe(lockName(path));
    probe.setStaleLockTime(0);
    if (!probe.tryLock(0)) continue;  // a running program writes it
    found << path;
  }  // the probe's lock goes again here
  return found;
}

bool TJournal::OFFER(const std::function<bool(const TOFFERED&)>& ask, QString& path,
                     std::vector<state::DATA_T>& samples) {
  for (const QString& candidate : leftBehind()) {
    // Held from here until the answer is carried out.
    auto lock = std::make_unique<QLockFile>(lockName(candidate));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) continue;  // another copy took it meanwhile
    QFile f(candidate);
    const TCONTENTS c = f.open(QIODevice::ReadOnly) ? PARSE(f.readAll()) : TCONTENTS{};
    f.close();
    if (c.samples.empty() && !c.damaged) {
      QFile::remove(candidate);  // nothing in it at all
      continue;
    }
    TOFFERED offered;
    offered.started = c.started.isValid() ? c.started : QFileInfo(candidate).lastModified();
    offered.count = static_cast<int32_t>(std::min<size_t>(c.samples.size(), state::RUNCAPACITY));
    // A damaged header alone is damage too: the question says so.
    offered.damaged = std::max<int32_t>(c.damaged ? 1 : 0, c.damagedCount);
    const bool yes = ask(offered);
    if (offered.count == 0) {
      if (yes) QFile::remove(candidate);  // deleted when asked to; else kept for the next start
      continue;
    }
    if (!yes) {
      QFile::remove(candidate);
      continue;
    }
    remove();  // a journal of this object's own goes first
    lock_ = std::move(lock);
    path_ = candidate;
    path = candidate;
    samples.assign(c.samples.begin(), c.samples.begin() + offered.count);
    return true;  // one measurement at a time; others wait for the next start
  }
  return false;
}

}  // namespace acquire::journal
