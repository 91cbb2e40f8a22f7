// The acquisition controller: what the instrument is doing as one explicit
// state, and what each poll tick, Start, Stop, Init position, Move, a lost
// link and Reconnect do to it (the commands sent, the new state, the texts
// the window shows). It has no widgets: the window shows its state and its
// texts and enables its controls from it.
//
// Commands are never acknowledged; what the stage does is learnt from the
// status and position in the data frames.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

#include "acquire/acquisition.h"
#include "acquire/journal.h"
#include "link/comusb.h"
#include "state/measurement.h"

namespace acquire {

// About this long without a whole frame while frames are expected, the
// window says that the instrument is silent (milliseconds).
constexpr qint64 SILENCEMS = 2000;
// After Stop, frames with a time are taken in for this long: the instrument
// recorded them before it took "START 0" (milliseconds).
constexpr qint64 STOPTAILMS = 1500;
// During the port search the pending events are handled about this often
// (milliseconds), so the Connecting window stays drawn and takes Cancel.
constexpr qint64 SEARCHEVENTSMS = 50;

enum class TState {
  Idle,          // connected, nothing expected of the stage
  Homing,        // the homing drive runs until the status says 2
  Moving,        // the stage moves (a Move, or a frame said status 0)
  Running,       // a run records every frame into the sample list
  Disconnected,  // the port failed; nothing is sent until a Reconnect
};

// What the Move button offers after a tick: halting a stage that moves, or a
// new motion; Unchanged when the frames said neither.
enum class TMoveOffer { Unchanged, Stop, Move };

class TController : public QObject {
  Q_OBJECT
 public:
  // The measurement, the link and the run's journal belong to the caller and
  // outlive the controller.
  TController(state::TMeasurement& M, velma::link::comusb::TComUsb& link, acquire::journal::TJournal& journal,
              QObject* parent = nullptr);

  TState state() const { return state_; }
  // A run records into the sample list.
  bool RUNNING() const { return state_ == TState::Running; }
  // The homing drive is in progress.
  bool RESETB() const { return state_ == TState::Homing; }
  // Tests: puts the controller into a state without sending or saying anything.
  void SETSTATE(TState s) { state_ = s; }

  TAcquisition& reader() { return reader_; }
  const TAcquisition& reader() const { return reader_; }
  velma::link::comusb::TComUsb& link() const { return reader_.link(); }

  // Monotonic milliseconds (default: since the controller was made) and the
  // local time of day as the link text shows it, "HH:mm:ss" (default: the
  // system's). Tests drive both.
  std::function<qint64()> CLOCK;
  std::function<QString()> TIMEOFDAY;

  // The instrument search (start-up and Reconnect): onSearch is told each
  // port as the search reaches it, cancelled ends the search; the pending
  // events are handled during its waits. True when found and the first
  // commands were sent.
  bool SEARCHINSTRUMENT(velma::link::comusb::TSEARCHFN onSearch, velma::link::comusb::TCANCELFN cancelled);
  // A search after a lost link found the instrument: back to Idle, the
  // silence watch starts afresh.
  void RECONNECTED();
  // One tick of the poll: every frame waiting is read. Unless the link went
  // meanwhile, the Move button's offer from the stage's status, and the end
  // of a homing drive (status 2: that point is -100 mm).
  TMoveOffer TICK();
  // Every frame waiting, up to MAXFRAMESPERTICK; CURDATA ends as the last one
  // read. A failed port makes it LINKGONE.
  void READUSB();
  // A run begins with the edits' rate and step; the list and the drop count
  // start empty, the journal anew. Refused (false) during a homing drive or
  // without a link.
  bool START(double rate, double step);
  // Ends a run: the frames waiting are taken in first (not when the list is
  // full), then the stop commands; the frames recorded before them still
  // come for STOPTAILMS.
  void STOPRUN(bool full);
  // Init position: starts the homing drive, or cancels the one in progress.
  void INITPOS();
  // Move: a motion of dist at rate while the status is above 0, else a halt.
  void MOVE(double rate, double dist);
  // Rate and step size sent on their own; refused during a run or a homing
  // drive (BUSY), which took theirs at its start.
  void SENDRATE(double rate);
  void SENDSTEP(double step);
  // The instrument restarted by itself (its greeting came while connected):
  // a run ends with its samples (still unsaved, still in the journal), a
  // homing drive or a motion ends, "The instrument restarted" is said until
  // the next run, and the start-up commands go out again.
  void RESTARTED();
  // The port failed: a run or a motion ends, its samples stay (still unsaved,
  // still in the journal), the ticks return at once from now on.
  void LINKGONE();
  // Rate, Stepsize and Move are refused while a run or a homing drive goes on.
  bool BUSY() const { return RUNNING() || RESETB(); }
  // Offers the journals that runs left behind through ask (see
  // TJournal::OFFER: the start of the run, the samples that can be read, the
  // records damaged; true restores, or deletes one with nothing readable).
  // True with the samples of the one
  // restored: they count as unsaved, and its journal stays until they are
  // saved or discarded.
  bool RESTORE(const std::function<bool(const acquire::journal::TOFFERED& offered)>& ask,
               std::vector<state::DATA_T>& samples);

  // The silence watch after each read: frames are expected during a run, a
  // homing drive or a stage motion; about SILENCEMS without a whole frame is
  // said. A whole frame tells whether the stage moves.
  void WATCHLINK(bool wholeFrame);
  // What the window says about the link; empty when all is well.
  QString LINKSTATUSTEXT() const;

 signals:
  // A sample was recorded (in the list and the journal).
  void sampleRecorded(const state::DATA_T& d);
  // Frames were read: CURDATA holds the last one.
  void framesRead();
  // The state changed (not by SETSTATE).
  void stateChanged();
  // The port failed; the state is Disconnected.
  void linkGone();
  // LINKSTATUSTEXT may say something else now.
  void linkStatusChanged();

 private:
  void setState(TState s);
  void pauseDuringSearch(int ms);

  state::TMeasurement& meas_;
  acquire::journal::TJournal& journal_;
  TAcquisition reader_;
  TState state_ = TState::Idle;
  bool notFound_ = false;        // the last search found no instrument
  bool runFull_ = false;         // the last run ended with a full list
  bool restarted_ = false;       // the instrument restarted by itself since the last run began
  qint64 stopTailUntilMs_ = -1;  // clock until which a stopped run's tail is taken in
  // Silence watch.
  qint64 watchSinceMs = -1;  // clock when frames became expected, -1: not expected
  qint64 lastWholeMs = -1;   // clock at the last whole frame, -1: none yet
  QString lastWholeTime;     // time of day of the last whole frame
  QString watchSinceTime;    // time of day when the watch began
  bool silent = false;       // the silence is being said
  // The link's own pause while the port search runs, and the clock when the
  // pending events were last handled.
  velma::link::comusb::TPAUSEFN searchOuterPause;
  qint64 sinceSearchEvents = 0;
  QElapsedTimer clock_;  // the default CLOCK
};

}  // namespace acquire
