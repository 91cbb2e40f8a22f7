// Automatic fits of many measurement files: the paths given expanded to
// files, each file read and fitted (autofit::FIT) on a pool of threads, the
// results in the order of the files whatever the number of threads, and the
// CSV table of them (fitcsv). Used by the command-line tool velmarisonde-fit
// and by the window's folder table. No widgets.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

#include "fit/autofit.h"

namespace fitbatch {

// One file and what became of it.
struct TFILEFIT {
  QString path;          // as given (or as found in a folder)
  bool readable = true;  // false: the reader's sentence is in readMessage
  QString readMessage;
  autofit::TRESULT result;  // the fit of the samples (when readable)
  // The samples fitted, kept only when asked for (pictures).
  std::vector<double> X, Y;
  // "ok", "failed" or "unreadable".
  QString state() const;
  bool ok() const { return readable && result.ok(); }
};

// Reads the file at path and fits it. A file that cannot be opened, holds a
// line that is not a number or more samples than the reader takes is not
// fitted: readable false with the reader's sentence (its line number).
// Safe on any thread.
TFILEFIT FITFILE(const QString& path, const autofit::TOPTIONS& options, bool keepSamples = false);

// The files of the paths, in the order given: a folder stands for its *.txt
// files (not those of subfolders) sorted by name; anything else is taken as
// a file (one that does not exist becomes an unreadable row).
QStringList EXPAND(const QStringList& paths);

// Fits every file on `jobs` threads (at least 1). done counts the files
// finished; when cancel becomes true no further file is started and the
// files not started stay default (path empty). Returns one entry per file,
// in the order of files.
std::vector<TFILEFIT> FITALL(const QStringList& files, const autofit::TOPTIONS& options, int jobs,
                             bool keepSamples = false, std::atomic<int>* done = nullptr,
                             const std::atomic<bool>* cancel = nullptr);

// The CSV fields of one entry, and the whole table: header and one row per
// entry.
QStringList FIELDS(const TFILEFIT& f);
QString CSV(const std::vector<TFILEFIT>& fits);

}  // namespace fitbatch
