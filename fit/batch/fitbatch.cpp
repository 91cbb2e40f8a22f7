#include "fit/batch/fitbatch.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <thread>

#include "files/measfile.h"
#include "fit/fitcsv.h"

namespace fitbatch {

QString TFILEFIT::state() const { return readable ? fitcsv::STATE(result) : QStringLiteral("unreadable"); }

TFILEFIT FITFILE(const QString& path, const autofit::TOPTIONS& options, bool keepSamples) {
  TFILEFIT out;
  out.path = path;
  std::vector<mainunit::DATA_T> samples;
  const measfile::ReadResult r = measfile::READFILE(path, samples);
  if (!r.opened || r.badLine != 0 || r.truncated) {
    out.readable = false;
    out.readMessage = measfile::READMESSAGE(path, r);
    return out;
  }
  std::vector<double> X(samples.size()), Y(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    X[i] = samples[i].X;
    Y[i] = samples[i].I;
  }
  out.result = autofit::FIT(X, Y, options);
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

std::vector<TFILEFIT> FITALL(const QStringList& files, const autofit::TOPTIONS& options, int jobs,
                             bool keepSamples, std::atomic<int>* done, const std::atomic<bool>* cancel) {
  std::vector<TFILEFIT> out(static_cast<size_t>(files.size()));
  std::atomic<int> next{0};
  // Each worker takes the next file not yet taken; a result goes to its
  // file's place, so the order never depends on the threads.
  auto work = [&] {
    for (;;) {
      if (cancel != nullptr && cancel->load()) return;
      const int i = next.fetch_add(1);
      if (i >= files.size()) return;
      out[static_cast<size_t>(i)] = FITFILE(files[i], options, keepSamples);
      if (done != nullptr) done->fetch_add(1);
    }
  };
  const int n = std::max(1, std::min(jobs, static_cast<int>(files.size())));
  std::vector<std::thread> pool;
  for (int t = 1; t < n; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return out;
}

QStringList FIELDS(const TFILEFIT& f) {
  return f.readable ? fitcsv::FIELDS(f.path, f.result) : fitcsv::UNREADABLEFIELDS(f.path, f.readMessage);
}

QString CSV(const std::vector<TFILEFIT>& fits) {
  QString out = fitcsv::HEADER();
  for (const TFILEFIT& f : fits) out += fitcsv::ROW(FIELDS(f));
  return out;
}

}  // namespace fitbatch
