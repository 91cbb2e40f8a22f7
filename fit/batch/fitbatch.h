// Automatic fits of many measurement files: the paths given expanded to
// files, each file read and fitted (fit::autofit::FIT) through QtConcurrent on a
// QThreadPool, the results in the order of the files whatever the number of
// threads, and the CSV table of them (fitcsv). Used by the command-line tool velmarisonde-fit
// and by the window's folder table. No widgets.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <vector>

#include "files/measfile.h"
#include "fit/autofit.h"

class QThreadPool;

namespace fit::batch {

// One file and what became of it.
struct TFILEFIT {
  QString path;          // as given (or as found in a folder)
  bool readable = true;  // false: the reader's sentence is in readMessage
  QString readMessage;
  fit::autofit::TRESULT result;  // the fit of the samples (when readable)
  // The samples fitted, kept only when asked for (pictures).
  std::vector<double> X, Y;
  // Its place in the files given to START (−1: not started there).
  int index = -1;
  // "ok", "failed" or "unreadable".
  QString state() const;
  bool ok() const { return readable && result.ok(); }
};

// Reads the file at path and fits it. A file that cannot be opened, holds a
// line that is not a number or more samples than the reader takes is not
// fitted: readable false with the reader's sentence (its line number).
// Safe on any thread.
TFILEFIT FITFILE(const QString& path, const fit::autofit::TOPTIONS& options, bool keepSamples = false);
// The same for samples read elsewhere (standard input): `r` is how the
// reading went, `path` the name the row shows.
TFILEFIT FITREAD(const QString& path, const files::measfile::TReadResult& r,
                 const std::vector<state::DATA_T>& samples, const fit::autofit::TOPTIONS& options,
                 bool keepSamples = false);

// The files of the paths, in the order given: a folder stands for its *.txt
// files (not those of subfolders) sorted by name; anything else is taken as
// a file (one that does not exist becomes an unreadable row).
QStringList EXPAND(const QStringList& paths);

// Starts fitting every file on the threads of pool and returns at once. The
// largest files are started first, so the last file to finish is a short one
// and no thread is left alone with a long file at the end; each result holds
// its place in files (index), and RESULTS puts them back in that order. The
// future's progress runs from 0 to files.size() and counts the files fitted.
// cancel() on it starts no further file: the files being fitted finish, and
// only the files finished before the cancel keep a result.
QFuture<TFILEFIT> START(const QStringList& files, const fit::autofit::TOPTIONS& options, QThreadPool* pool,
                        bool keepSamples = false);

// The results of a finished future of START over count files, in the order of
// the files; a file without a result (not fitted before a cancel) stays
// default (path empty).
std::vector<TFILEFIT> RESULTS(const QFuture<TFILEFIT>& future, int count);

// Fits every file on a pool of its own with `jobs` threads (at least 1) and
// waits for them: one entry per file, in the order of files.
std::vector<TFILEFIT> FITALL(const QStringList& files, const fit::autofit::TOPTIONS& options, int jobs,
                             bool keepSamples = false);

// The CSV fields of one entry, and the whole table: header and one row per
// entry.
QStringList FIELDS(const TFILEFIT& f);
QString CSV(const std::vector<TFILEFIT>& fits);

}  // namespace fit::batch
