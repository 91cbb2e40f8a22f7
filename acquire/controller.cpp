#include "acquire/controller.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <QTime>

#include "link/commands.h"

using state::DATA_T;

namespace acquire {

TController::TController(state::TMeasurement& M, velma::link::comusb::TComUsb& link,
                         acquire::journal::TJournal& journal, QObject* parent)
    : QObject(parent), meas_(M), journal_(journal), reader_(M, link) {
  clock_.start();
  CLOCK = [this] { return clock_.elapsed(); };
  TIMEOFDAY = [] { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); };
}

void TController::setState(TState s) {
  if (s == state_) return;
  state_ = s;
  emit stateChanged();
}

// The link's pause while the port search runs: the pause itself, then, about
// every SEARCHEVENTSMS, the pending events, so the Connecting window stays
// drawn and its Cancel button works while a silent port costs its two
// minutes. The poll counts, and so the search's time-outs, stay as they are.
void TController::pauseDuringSearch(int ms) {
  searchOuterPause(ms);
  const qint64 now = CLOCK();
  if (now - sinceSearchEvents >= SEARCHEVENTSMS) {
    QCoreApplication::processEvents();
    sinceSearchEvents = now;
  }
}

bool TController::SEARCHINSTRUMENT(velma::link::comusb::TSEARCHFN onSearch,
                                   velma::link::comusb::TCANCELFN cancelled) {
  velma::link::comusb::TComUsb& port = link();
  port.ONSEARCH = std::move(onSearch);
  port.SEARCHCANCELLED = std::move(cancelled);
  searchOuterPause = port.PAUSE;
  sinceSearchEvents = CLOCK();
  port.PAUSE = [this](int ms) { pauseDuringSearch(ms); };
  const bool found = reader_.STARTUP();
  port.PAUSE = searchOuterPause;
  searchOuterPause = nullptr;
  port.ONSEARCH = nullptr;
  port.SEARCHCANCELLED = nullptr;
  reader_.RESETREADER();
  notFound_ = !found;
  return found;
}

void TController::RECONNECTED() {
  meas_.NOTCONNECTED = false;
  watchSinceMs = -1;
  lastWholeMs = -1;
  // A lost link or a motion is over; nothing else changes.
  if (state_ == TState::Disconnected || state_ == TState::Moving) setState(TState::Idle);
}

TMoveOffer TController::TICK() {
  const bool linked = meas_.CONNECTED;
  READUSB();
  if (linked && !meas_.CONNECTED) return TMoveOffer::Unchanged;  // the link has gone during the read
  TMoveOffer offer = TMoveOffer::Unchanged;
  if (!RUNNING() && meas_.CURDATA.STATUS == 0) offer = TMoveOffer::Stop;
  if (meas_.CURDATA.STATUS != 0) offer = TMoveOffer::Move;
  if (RESETB() && meas_.CURDATA.STATUS == 2) {
    // The homing drive reached the negative end stop: that point is -100 mm.
    setState(TState::Idle);
    velma::link::commands::SENDALL(link(), velma::link::commands::HOMEDONESEQ());
  }
  return offer;
}

void TController::READUSB() {
  const auto onSample = [this](const DATA_T& d) {
    journal_.append(d);
    meas_.SAVEREQUEST = true;  // a sample after a save is not saved
    emit sampleRecorded(d);
  };
  bool whole = false;
  bool any = false;
  for (int32_t k = 0; k < MAXFRAMESPERTICK; ++k) {
    const bool tail = !RUNNING() && stopTailUntilMs_ >= 0 && CLOCK() < stopTailUntilMs_;
    const TFRAME frame = reader_.READUSB(RUNNING(), onSample, tail);
    if (reader_.RESTARTED) {
      RESTARTED();
      break;
    }
    if (frame == TFRAME::NONE) break;
    any = true;
    whole = whole || frame == TFRAME::WHOLE;
    if (RUNNING() && meas_.DATANUM >= state::RUNCAPACITY) STOPRUN(true);
  }
  journal_.flush();
  if (meas_.CONNECTED && link().SERIALHANDLER <= 0) {
    LINKGONE();
    return;
  }
  WATCHLINK(whole);
  if (any) emit framesRead();
}

bool TController::START(double rate, double step) {
  if (RESETB() || state_ == TState::Disconnected) return false;
  meas_.DATANUM = 0;
  reader_.DROPPED = 0;  // the count belongs to the run
  runFull_ = false;
  restarted_ = false;
  stopTailUntilMs_ = -1;
  // Every sample of the run goes to its journal as it comes.
  journal_.begin(QDateTime::currentDateTime());
  setState(TState::Running);
  velma::link::commands::SENDALL(link(), velma::link::commands::RUNSTARTSEQ(rate, step, meas_.CURDATA.X));
  meas_.SAVEREQUEST = true;
  WATCHLINK(false);
  return true;
}

void TController::STOPRUN(bool full) {
  // The frames waiting were recorded during the run: they are taken in first.
  if (!full) READUSB();
  if (!RUNNING()) return;  // the link went while reading
  runFull_ = full;
  setState(TState::Idle);
  velma::link::commands::SENDALL(link(), velma::link::commands::RUNSTOPSEQ());
  // Frames the instrument recorded before it took "START 0" are still on
  // their way: the next ticks take them in (their times go on rising).
  stopTailUntilMs_ = CLOCK() + STOPTAILMS;
  journal_.flush(true);
  WATCHLINK(false);
}

void TController::INITPOS() {
  if (state_ == TState::Disconnected) return;
  if (RESETB()) {
    setState(TState::Idle);
    velma::link::commands::SENDALL(link(), velma::link::commands::HOMECANCELSEQ());
    return;
  }
  velma::link::commands::SENDALL(link(), velma::link::commands::HOMESTARTSEQ());
  setState(TState::Homing);
}

void TController::MOVE(double rate, double dist) {
  if (BUSY() || state_ == TState::Disconnected) return;
  const double status = meas_.CURDATA.STATUS;
  if (status > 0) setState(TState::Moving);  // a motion begins: frames are expected
  velma::link::commands::SENDALL(link(), velma::link::commands::MOVESEQ(status, rate, dist));
}

void TController::SENDRATE(double rate) {
  if (!BUSY()) velma::link::commands::SENDALL(link(), velma::link::commands::RATESEQ(rate));
}

void TController::SENDSTEP(double step) {
  if (!BUSY()) velma::link::commands::SENDALL(link(), velma::link::commands::STEPSEQ(step));
}

bool TController::RESTORE(const std::function<bool(const acquire::journal::TOFFERED&)>& ask,
                          std::vector<DATA_T>& samples) {
  QString path;
  if (!journal_.OFFER(ask, path, samples)) return false;  // the journal restored is adopted
  meas_.SAVEREQUEST = true;
  return true;
}

void TController::RESTARTED() {
  reader_.RESTARTED = false;
  restarted_ = true;
  stopTailUntilMs_ = -1;  // nothing recorded before the restart is still on its way
  // The instrument has forgotten the run and any motion; its samples stay.
  setState(TState::Idle);
  journal_.flush(true);
  velma::link::commands::SENDALL(link(), velma::link::commands::CONNECTEDSEQ());
  WATCHLINK(false);
}

void TController::LINKGONE() {
  meas_.CONNECTED = false;
  meas_.NOTCONNECTED = true;  // the ticks return at once from now on
  stopTailUntilMs_ = -1;
  // A run ends with its samples; a homing drive or a motion ends: nothing
  // will report its end.
  setState(TState::Disconnected);
  journal_.flush(true);
  emit linkGone();
  WATCHLINK(false);
}

void TController::WATCHLINK(bool wholeFrame) {
  const qint64 now = CLOCK();
  if (wholeFrame) {
    lastWholeMs = now;
    lastWholeTime = TIMEOFDAY();
    // Only a whole frame tells whether the stage moves (status 0).
    const bool moves = meas_.CURDATA.STATUS == 0;
    if (state_ == TState::Idle && moves) setState(TState::Moving);
    if (state_ == TState::Moving && !moves) setState(TState::Idle);
  }
  if (state_ == TState::Running || state_ == TState::Homing || state_ == TState::Moving) {
    if (watchSinceMs < 0) {
      // Frames are expected from now on: the silence is counted from here.
      watchSinceMs = now;
      watchSinceTime = TIMEOFDAY();
    }
    const bool heardSince = lastWholeMs >= watchSinceMs;
    silent = now - (heardSince ? lastWholeMs : watchSinceMs) >= SILENCEMS;
  } else {
    watchSinceMs = -1;
    silent = false;
  }
  emit linkStatusChanged();
}

QString TController::LINKSTATUSTEXT() const {
  QStringList parts;
  if (silent) {
    const bool heardSince = lastWholeMs >= 0 && lastWholeMs >= watchSinceMs;
    parts << QStringLiteral("no data from the instrument since ") +
                 (heardSince ? lastWholeTime : watchSinceTime);
  }
  if (state_ == TState::Disconnected) {
    parts << QStringLiteral("Instrument disconnected");
    // A Reconnect since then found nothing: that is said too.
    if (notFound_) parts << QStringLiteral("No instrument found");
  } else if (notFound_ && meas_.NOTCONNECTED) {
    parts << QStringLiteral("No instrument found");
  }
  // A port that exists but would not open: why, and what to do.
  if (notFound_ && !reader_.link().OPENPROBLEM.isEmpty()) parts << reader_.link().OPENPROBLEM;
  if (restarted_) parts << QStringLiteral("The instrument restarted");
  // The run's journal: said at once when it cannot be written, and when it can again.
  if (!journal_.problem().isEmpty())
    parts << QStringLiteral("The run is not protected against a crash: ") + journal_.problem();
  else if (journal_.recovered())
    parts << QStringLiteral("The run is protected against a crash again");
  if (runFull_)
    parts
        << QStringLiteral("Run stopped: the profile holds its maximum of %1 samples").arg(state::RUNCAPACITY);
  const int32_t dropped = reader_.DROPPED;
  if (dropped == 1)
    parts << QStringLiteral("1 unreadable frame dropped");
  else if (dropped > 1)
    parts << QString::number(dropped) + QStringLiteral(" unreadable frames dropped");
  return parts.join(QStringLiteral("; "));
}

}  // namespace acquire
