// The journal of a live run: every sample recorded is appended to a file in
// the user's state folder as it comes, so a crash or a power cut loses at
// most the last second of a run. The journal goes once the run's samples
// have been saved or deliberately discarded; one left behind is offered for
// restoring at the next start.
//
// File format (text, LF line ends): one header line
//   "VELMARISONDE-JOURNAL 1 <start of the run, yyyy-MM-ddTHH:mm:ss>"
// then one line per sample: X, I, rate, status and time, separated by one
// blank, each with 17 significant digits (the exact double).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "state/measurement.h"

class QFile;
class QLockFile;

namespace acquire::journal {

// What a journal's bytes hold.
struct TCONTENTS {
  bool valid = false;  // the header was read
  QDateTime started;   // start of the run (local time)
  std::vector<state::DATA_T> samples;
  bool damaged = false;  // bytes after the last whole sample line were not a sample
};

// Reads a journal: the header, then every whole sample line up to the first
// line that is not one (a line cut off by a crash, bytes of a damaged file);
// what follows is not read. Plain function of the bytes: any input is safe.
TCONTENTS PARSE(const QByteArray& bytes);

// The header line and a sample line, each with its LF.
QByteArray HEADER(const QDateTime& started);
QByteArray SAMPLELINE(const state::DATA_T& d);

// The folder for journals: $XDG_STATE_HOME/velmarisonde, or
// ~/.local/state/velmarisonde when that variable is not set (never the
// program's own folder, which may be read-only).
QString DEFAULTFOLDER();

class TJournal {
 public:
  explicit TJournal(QString folder = DEFAULTFOLDER());
  ~TJournal();
  TJournal(const TJournal&) = delete;
  TJournal& operator=(const TJournal&) = delete;

  void setFolder(const QString& folder) { folder_ = folder; }
  // The file of the journal in use, empty while none is.
  const QString& path() const { return path_; }

  // Begins the journal of a new run (a journal in use goes first). False when
  // the file cannot be written; the run goes on without one.
  bool begin(const QDateTime& started);
  // One recorded sample; it reaches the file at the next Flush.
  void append(const state::DATA_T& d);
  // Hands what was appended to the system; at most once a second (and when
  // Sync is set) also forces it onto the disk.
  void flush(bool sync = false);
  // The samples were saved or discarded: the file goes.
  void remove();
  // Takes over a journal left behind whose samples are shown again: it goes
  // when they are saved or discarded.
  void adopt(const QString& path);

  // Journals of runs that did not end, newest first; a journal that a
  // running program still writes is not among them.
  QStringList leftBehind() const;
  // Offers the journals left behind, newest first, through ask (the start of
  // the run, its sample count; true: restore). An unreadable or empty journal
  // and a declined one are deleted. True with the first accepted journal's
  // file and samples (at most RUNCAPACITY); false when none was accepted.
  bool OFFER(const std::function<bool(const QDateTime& started, int32_t count)>& ask, QString& path,
             std::vector<state::DATA_T>& samples) const;

 private:
  void close();
  QString folder_;
  QString path_;
  std::unique_ptr<QFile> file_;
  std::unique_ptr<QLockFile> lock_;
  QByteArray pending_;
  QElapsedTimer sinceSync_;
};

}  // namespace acquire::journal
