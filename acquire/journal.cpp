#include "acquire/journal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace acquire::journal {

namespace {

const QByteArray MAGIC = QByteArrayLiteral("VELMARISONDE-JOURNAL 1 ");
const QString SUFFIX = QStringLiteral(".journal");

// One sample line without its LF: five finite numbers, one blank apart.
bool sampleOf(const QByteArray& line, state::DATA_T& d) {
  const QList<QByteArray> parts = line.split(' ');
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

QString lockName(const QString& path) { return path + QStringLiteral(".lock"); }

}  // namespace

TCONTENTS PARSE(const QByteArray& bytes) {
  TCONTENTS c;
  qsizetype at = bytes.indexOf('\n');
  if (at < 0 || !bytes.startsWith(MAGIC)) return c;
  const QString stamp = QString::fromLatin1(bytes.mid(MAGIC.size(), at - MAGIC.size()));
  c.started = QDateTime::fromString(stamp, Qt::ISODate);
  if (!c.started.isValid()) return c;
  c.valid = true;
  qsizetype from = at + 1;
  while (from < bytes.size()) {
    at = bytes.indexOf('\n', from);
    state::DATA_T d;
    if (at < 0 || !sampleOf(bytes.mid(from, at - from), d)) {
      c.damaged = true;  // a cut-off or damaged line ends the journal
      break;
    }
    c.samples.push_back(d);
    from = at + 1;
  }
  return c;
}

QByteArray HEADER(const QDateTime& started) {
  return MAGIC + started.toString(Qt::ISODate).toLatin1() + '\n';
}

QByteArray SAMPLELINE(const state::DATA_T& d) {
  QByteArray line;
  for (const double v : {d.X, d.I, d.RATE, d.STATUS, d.MTIME}) {
    if (!line.isEmpty()) line += ' ';
    // 17 digits give the double back exactly; the sign of a zero too.
    line += v == 0 && std::signbit(v) ? QByteArrayLiteral("-0") : QByteArray::number(v, 'g', 17);
  }
  return line + '\n';
}

QString DEFAULTFOLDER() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    base = QDir::homePath() + QStringLiteral("/.local/state");
  return base + QStringLiteral("/velmarisonde");
}

TJournal::TJournal(QString folder) : folder_(std::move(folder)) {}

TJournal::~TJournal() { close(); }

void TJournal::close() {
  if (file_) {
    flush(true);
    file_->close();
  }
  file_.reset();
  lock_.reset();  // unlocks and removes the lock file
  pending_.clear();
}

bool TJournal::begin(const QDateTime& started) {
  remove();
  if (!QDir().mkpath(folder_)) return false;
  // One file per run: the start time and the process make the name unique.
  const QString path = folder_ + QStringLiteral("/run-") +
                       started.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-') +
                       QString::number(QCoreApplication::applicationPid()) + SUFFIX;
  auto lock = std::make_unique<QLockFile>(lockName(path));
  lock->setStaleLockTime(0);  // held for the whole run: only a dead owner frees it
  if (!lock->tryLock(0)) return false;
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  lock_ = std::move(lock);
  file_ = std::move(file);
  path_ = path;
  pending_ = HEADER(started);
  flush(true);
  return true;
}

void TJournal::append(const state::DATA_T& d) {
  if (file_) pending_ += SAMPLELINE(d);
}

void TJournal::flush(bool sync) {
  if (!file_) return;
  if (!pending_.isEmpty()) {
    file_->write(pending_);
    pending_.clear();
    file_->flush();
  }
  // Onto the disk about once a second: a power cut costs at most that.
  if (sync || !sinceSync_.isValid() || sinceSync_.elapsed() >= 1000) {
    ::fdatasync(file_->handle());
    sinceSync_.start();
  }
}

void TJournal::remove() {
  const QString path = path_;
  const bool adopted = !file_ && !path.isEmpty();
  close();
  path_.clear();
  if (path.isEmpty()) return;
  QFile::remove(path);
  if (adopted) QFile::remove(lockName(path));
}

void TJournal::adopt(const QString& path) {
  remove();
  path_ = path;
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

bool TJournal::OFFER(const std::function<bool(const QDateTime&, int32_t)>& ask, QString& path,
                     std::vector<state::DATA_T>& samples) const {
  for (const QString& candidate : leftBehind()) {
    QFile f(candidate);
    const TCONTENTS c = f.open(QIODevice::ReadOnly) ? PARSE(f.readAll()) : TCONTENTS{};
    f.close();
    if (!c.valid || c.samples.empty()) {
      QFile::remove(candidate);  // nothing in it to restore
      continue;
    }
    const int32_t n = static_cast<int32_t>(std::min<size_t>(c.samples.size(), state::RUNCAPACITY));
    if (!ask(c.started, n)) {
      QFile::remove(candidate);
      continue;
    }
    path = candidate;
    samples.assign(c.samples.begin(), c.samples.begin() + n);
    return true;  // one measurement at a time; others wait for the next start
  }
  return false;
}

}  // namespace acquire::journal
