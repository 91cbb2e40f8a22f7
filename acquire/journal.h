// The journal of a live run: every sample recorded is appended to a file in
// the user's state folder as it comes, so a crash or a power cut loses at
// most the last second of a run. The journal goes once the run's samples
// have been saved or deliberately discarded; one left behind is offered for
// restoring at the next start.
//
// File format (text, LF line ends): one header line
//   "VELMARISONDE-JOURNAL 2 <start of the run, yyyy-MM-ddTHH:mm:ss>"
// then one line per sample: X, I, rate, status and time, separated by one
// blank, each with 17 significant digits (the exact double), then a blank and
// the CRC-32 of the line's text before it in 8 hex digits, so a record cut by
// a crash or changed on the disk is known as damaged. Journals of version 1
// (the same without the CRC) are still read.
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
  QDateTime started;   // start of the run (local time); invalid when the header is damaged
  std::vector<state::DATA_T> samples;
  bool damaged = false;  // some bytes were not a sample (a cut, changed or unknown record, a damaged header)
  int32_t damagedCount = 0;    // about how many records the damaged bytes held (at least 1 per damaged line)
  bool headerDamaged = false;  // the first line is no journal header, yet records of one follow
};

// Reads a journal: the header, then every whole sample line; a line that is
// not one (cut off by a crash, changed on the disk, zeros) is skipped and
// counted, and reading goes on at the next line. A line may end in CR LF. A
// damaged header still gives the records whose CRC holds. Plain function of
// the bytes: any input is safe.
TCONTENTS PARSE(const QByteArray& bytes);

// The header line and a sample line (with its CRC), each with its LF.
QByteArray HEADER(const QDateTime& started);
QByteArray SAMPLELINE(const state::DATA_T& d);

// A journal left behind as the restore question tells it.
struct TOFFERED {
  QDateTime started;    // start of the run (the file's time when its header is damaged)
  int32_t count = 0;    // samples that can be read (at most RUNCAPACITY)
  int32_t damaged = 0;  // records that were damaged (0: none)
};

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
  // the file cannot be written: the run goes on, problem() says why, and
  // each flush tries again; once the file can be written it gets every
  // sample of the run.
  bool begin(const QDateTime& started);
  // One recorded sample; it reaches the file at the next flush.
  void append(const state::DATA_T& d);
  // Hands what was appended to the system; at most once a second (and when
  // sync is set) also forces it onto the disk. What the system does not take
  // (a full disk, an I/O error) is kept, byte for byte, and handed over at
  // the next flush: no hole, no record written twice.
  void flush(bool sync = false);
  // Why the run in progress is not protected against a crash (the journal
  // cannot be written), in words; empty while it is (or no run goes on).
  const QString& problem() const { return problem_; }
  // The journal could not be written during this run and can be again.
  bool recovered() const { return recovered_; }
  // The system's write, (fd, bytes, length) -> bytes taken or -1 with errno
  // (default ::write); tests make it fail.
  std::function<long(int, const char*, size_t)> writeBytes;
  // The system's sync onto the disk, fd -> 0 or -1 with errno (default
  // ::fdatasync). A failed sync may have lost what was written: the file is
  // then written anew from the start once it can be.
  std::function<int(int)> syncFile;
  // The samples were saved or discarded: the file goes.
  void remove();
  // Takes over a journal left behind whose samples are shown again: it stays
  // locked by this program (no second copy is offered it) and goes when they
  // are saved or discarded. False, taking nothing over, when another program
  // holds its lock.
  bool adopt(const QString& path);

  // Journals of runs that did not end, newest first; a journal that a
  // running program still writes is not among them.
  QStringList leftBehind() const;
  // Offers the journals left behind, newest first, through ask. With samples
  // to read (some may have been damaged): true restores them, false deletes
  // the journal. Without one readable sample but with damaged bytes: true
  // deletes it, false keeps it for the next start. A journal holding nothing
  // at all (a header, or no byte) goes without a question. True with the
  // first restored journal's file and samples (at most RUNCAPACITY); that
  // journal is then adopted. Each journal stays locked from before its
  // question until the answer is carried out, so two copies of the program
  // starting together never both restore, or delete, the same run.
  bool OFFER(const std::function<bool(const TOFFERED&)>& ask, QString& path,
             std::vector<state::DATA_T>& samples);

 private:
  void close();
  bool openFile();
  bool writePending();
  void failed(const QString& why);
  void failedOnSystem(const char* what, int err);
  QString folder_;
  QString path_;
  std::unique_ptr<QFile> file_;
  std::unique_ptr<QLockFile> lock_;
  QByteArray pending_;
  QElapsedTimer sinceSync_;
  // The run in progress: its start, and whether its file still has to be
  // made (begin could not make it).
  bool active_ = false;
  QDateTime started_;
  QElapsedTimer sinceRetry_;
  QString problem_;
  bool recovered_ = false;
  QByteArray written_;    // every byte of the file so far (for writing it anew)
  bool rewrite_ = false;  // a sync failed: the file is written anew from the start
};

}  // namespace acquire::journal
