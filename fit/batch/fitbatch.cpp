#include "fit/batch/fitbatch.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <memory>

#include "files/measfile.h"
#include "fit/fitcsv.h"

namespace fit::batch {

QString TFILEFIT::state() const {
  return readable ? fit::fitcsv::STATE(result) : QStringLiteral("unreadable");
}

TFILEFIT FITFILE(const QString& path, const fit::autofit::TOPTIONS& options, bool keepSamples) {
  std::vector<state::DATA_T> samples;
  const files::measfile::TReadResult r = files::measfile::READFILE(path, samples);
  return FITREAD(path, r, samples, options, keepSamples);
}

TFILEFIT FITREAD(const QString& path, const files::measfile::TReadResult& r,
                 const std::vector<state::DATA_T>& samples, const fit::autofit::TOPTIONS& options,
                 bool keepSamples) {
  TFILEFIT out;
  out.path = path;
  if (!r.opened || r.badLine != 0 || r.truncated) {
    out.readable = false;
    out.readMessage = files::measfile::READMESSAGE(path, r);
    return out;
  }
  std::vector<double> X(samples.size()), Y(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    X[i] = samples[i].X;
    Y[i] = samples[i].I;
  }
  out.result = fit::autofit::FIT(X, Y, options);
  if (keepSamples) {
    out.X = std::move(X);
    out.Y = std::move(Y);
  }
  return out;
}

QStringList EXPAND(const QStringList& paths) {
  QStringList out;
  for (const QString& p : paths) {
    const QFileInfo info(p);
    if (!info.isDir()) {
      out << p;
      continue;
    }
    const QDir dir(p);
    // Plain byte order of the names (the C locale's), the same on every PC.
    QStringList names = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::NoSort);
    std::sort(names.begin(), names.end());
    for (const QString& n : names) out << dir.filePath(n);
  }
  return out;
}

namespace {

// The places of files, the largest file first (equal sizes, and files that
// cannot be found, in the order given).
QList<int> largestFirst(const QStringList& files) {
  QList<int> order(files.size());
  std::vector<qint64> size(static_cast<size_t>(files.size()));
  for (int i = 0; i < files.size(); ++i) {
    order[i] = i;
    size[static_cast<size_t>(i)] = QFileInfo(files[i]).size();
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return size[static_cast<size_t>(a)] > size[static_cast<size_t>(b)]; });
  return order;
}

}  // namespace

QFuture<TFILEFIT> START(const QStringList& files, const fit::autofit::TOPTIONS& options, QThreadPool* pool,
                        bool keepSamples) {
  // QtConcurrent may hand a thread several files at once when they go fast
  // (unreadable ones); each file therefore asks the future itself whether it
  // was cancelled before it is read. The future exists only once mapped()
  // returns: the lock keeps the first files waiting until it is in place.
  struct TSHARED {
    QMutex lock;
    QFuture<TFILEFIT> future;
  };
  auto shared = std::make_shared<TSHARED>();
  const QMutexLocker hold(&shared->lock);
  // Several files at once keep the cores busy: each fit then makes its passes
  // over the samples on its own thread (workers of its own would only wait
  // for processors the other files hold).
  fit::autofit::TOPTIONS each = options;
  if (pool->maxThreadCount() > 1 && files.size() > 1) each.threads = 1;
  shared->future = QtConcurrent::mapped(
      pool, largestFirst(files), [shared, files, options = each, keepSamples](int index) {
        bool cancelled = false;
        {
          const QMutexLocker look(&shared->lock);
          cancelled = shared->future.isCanceled();
        }
        TFILEFIT out = cancelled ? TFILEFIT{} : FITFILE(files[index], options, keepSamples);
        out.index = index;
        return out;
      });
  return shared->future;
}

std::vector<TFILEFIT> RESULTS(const QFuture<TFILEFIT>& future, int count) {
  std::vector<TFILEFIT> out(static_cast<size_t>(std::max(0, count)));
  for (int i = 0; i < count; ++i) {
    if (!future.isResultReadyAt(i)) continue;
    TFILEFIT r = future.resultAt(i);
    if (r.index >= 0 && r.index < count) out[static_cast<size_t>(r.index)] = std::move(r);
  }
  return out;
}

std::vector<TFILEFIT> FITALL(const QStringList& files, const fit::autofit::TOPTIONS& options, int jobs,
                             bool keepSamples) {
  QThreadPool pool;
  pool.setMaxThreadCount(std::max(1, jobs));
  QFuture<TFILEFIT> future = START(files, options, &pool, keepSamples);
  future.waitForFinished();
  return RESULTS(future, static_cast<int>(files.size()));
}

QStringList FIELDS(const TFILEFIT& f) {
  return f.readable ? fit::fitcsv::FIELDS(f.path, f.result)
                    : fit::fitcsv::UNREADABLEFIELDS(f.path, f.readMessage);
}

QString CSV(const std::vector<TFILEFIT>& fits) {
  QString out = fit::fitcsv::HEADER();
  for (const TFILEFIT& f : fits) out += fit::fitcsv::ROW(FIELDS(f));
  return out;
}

}  // namespace fit::batch
