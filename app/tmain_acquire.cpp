// Acquisition mode: the instrument start-up, the 100 ms poll, measurement runs
// and stage positioning. Commands are never acknowledged; what the stage does
// is learnt from the status and position in the data frames.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>

#include "acquire/acquisition.h"
#include "app/dialogs.h"
#include "app/tmain.h"
#include "files/imagename.h"
#include "fit/fitunit.h"
#include "link/commands.h"
#include "link/comusb.h"
#include "state/measurement.h"

using controls::clRed;
using controls::clSilver;
using state::BBS;
using state::DATA_T;

namespace {

// About this long without a whole frame while frames are expected, the
// window says that the instrument is silent (milliseconds).
constexpr qint64 SILENCEMS = 2000;
// After Stop, frames with a time are taken in for this long: the instrument
// recorded them before it took "START 0" (milliseconds).
constexpr qint64 STOPTAILMS = 1500;

// The link's own pause, chained by the pause used during the port search.
comusb::PAUSEFN searchOuterPause = nullptr;
QElapsedTimer sinceSearchEvents;

// The link's pause while the port search runs: the pause itself, then, about
// every 50 ms, the pending events, so the Connecting window stays drawn and
// its Cancel button works while a silent port costs its two minutes. The
// poll counts, and so the search's time-outs, stay as they are. Only the
// Connecting window takes input meanwhile (the main window is not shown yet
// or disabled).
void pauseDuringSearch(int ms) {
  searchOuterPause(ms);
  if (sinceSearchEvents.elapsed() >= 50) {
    QCoreApplication::processEvents();
    sinceSearchEvents.start();
  }
}

QString timeOfDay() { return imagename::NOW().time().toString(QStringLiteral("HH:mm:ss")); }

}  // namespace

bool Tmain::SEARCHINSTRUMENT() {
  // The Connecting window names each port as the search reaches it and
  // offers Cancel.
  if (ConnectForm) ConnectForm->BEGINSEARCH();
  comusb::ONSEARCH = [this](const QString& name, int32_t remaining) {
    if (ConnectForm) ConnectForm->SHOWSEARCH(name, remaining);
  };
  comusb::SEARCHCANCELLED = [this] { return ConnectForm && ConnectForm->CancelRequested; };
  searchOuterPause = comusb::PAUSE;
  sinceSearchEvents.start();
  comusb::PAUSE = pauseDuringSearch;
  const bool found = acquire::STARTUP(meas_);
  comusb::PAUSE = searchOuterPause;
  comusb::ONSEARCH = nullptr;
  comusb::SEARCHCANCELLED = nullptr;
  if (ConnectForm) ConnectForm->SHOWRESULT(found ? comusb::DEVICE : QString());
  acquire::RESETREADER();
  notFound_ = !found;
  return found;
}

void Tmain::ACQUISITIONSTART() {
  SEARCHINSTRUMENT();
  // The poll runs either way; without an instrument its first tick says so.
  Timer->start();
}

void Tmain::ReconnectButtonClick() {
  if (meas_.CONNECTED) return;
  // The search blocks this window; only the Connecting window takes input.
  setEnabled(false);
  if (ConnectForm) {
    ConnectForm->show();
    ConnectForm->raise();
  }
  const bool found = SEARCHINSTRUMENT();
  if (ConnectForm) ConnectForm->hide();
  setEnabled(true);
  if (!found) {
    WATCHLINK(false);
    return;
  }
  // As after a normal start.
  meas_.NOTCONNECTED = false;
  linkLost_ = false;
  moving = false;
  watchSinceMs = -1;
  lastWholeMs = -1;
  ReconnectButton->hide();
  SETINSTRUMENTCONTROLS(true);
  WATCHLINK(false);
}

void Tmain::SETINSTRUMENTCONTROLS(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{InitposButton, RateButton, MoveButton, StepsizeButton,
                                                    StartButton, RateEdit, MoveEdit, StepsizeEdit})
    w->setEnabled(enabled);
}

void Tmain::LINKGONE() {
  linkLost_ = true;
  meas_.CONNECTED = false;
  meas_.NOTCONNECTED = true;  // the ticks return at once from now on
  // A run ends with its samples (still unsaved, still in the journal).
  if (meas_.RUNNING) {
    meas_.RUNNING = false;
    StartButton->SetCaption(QStringLiteral("Start"));
    SHOWFITFOLDER();
  }
  SETAUTOFITBUTTON();
  stopTailUntilMs_ = -1;
  // A homing drive or a motion ends: nothing will report its end.
  if (meas_.RESETB) {
    meas_.RESETB = false;
    InitposButton->SetColor(clSilver);
  }
  moving = false;
  MoveButton->SetCaption(QStringLiteral("Move"));
  Journal.Flush(true);
  SETINSTRUMENTCONTROLS(false);
  ReconnectButton->show();
  WATCHLINK(false);
}

void Tmain::OFFERJOURNAL() {
  for (const QString& path : Journal.LeftBehind()) {
    QFile f(path);
    const journal::TCONTENTS c =
        f.open(QIODevice::ReadOnly) ? journal::PARSE(f.readAll()) : journal::TCONTENTS{};
    f.close();
    if (!c.valid || c.samples.empty()) {
      QFile::remove(path);  // nothing in it to restore
      continue;
    }
    const int32_t n = static_cast<int32_t>(std::min<size_t>(c.samples.size(), state::RUNCAPACITY));
    const QString text = QStringLiteral("An unsaved run of %1 with %2 samples was found. Restore it?")
                             .arg(c.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                             .arg(n);
    if (!dialogs_.Question(this, QStringLiteral("Restore"), text)) {
      QFile::remove(path);
      continue;
    }
    // Shown as a live measurement that is not saved yet; the journal stays
    // until it is saved or discarded.
    RESETWORKFLOWS();
    LOADDRAW(std::vector<DATA_T>(c.samples.begin(), c.samples.begin() + n));
    MeasurementFile.clear();
    meas_.SAVEREQUEST = true;
    Journal.Adopt(path);
    return;  // one measurement at a time; others wait for the next start
  }
}

void Tmain::ACQUISITIONSTOP() { acquire::STOPCOMMANDS(); }

void Tmain::TimerTimer() {
  if (meas_.NOTCONNECTED) return;
  if (!meas_.CONNECTED) {
    // The flag comes first, so ticks during the message return at once.
    meas_.NOTCONNECTED = true;
    dialogs_.Information(this, QStringLiteral("Cannot connect to USB"));
    ReconnectButton->show();
  }
  if (ConnectForm && ConnectForm->isVisible()) ConnectForm->hide();
  const bool linked = meas_.CONNECTED;
  READUSB();
  if (linked && !meas_.CONNECTED) return;  // the link has gone during the read
  if (!meas_.RUNNING && meas_.CURDATA.STATUS == 0) MoveButton->SetCaption(QStringLiteral("Stop"));
  if (meas_.CURDATA.STATUS != 0) MoveButton->SetCaption(QStringLiteral("Move"));
  if (meas_.RESETB && meas_.CURDATA.STATUS == 2) {
    // The homing drive reached the negative end stop: that point is -100 mm.
    meas_.RESETB = false;
    InitposButton->SetColor(clSilver);
    commands::SENDALL(commands::HOMEDONESEQ());
  }
}

void Tmain::READUSB() {
  const auto onSample = [this](const DATA_T& d) {
    Journal.Append(d);
    meas_.SAVEREQUEST = true;  // a sample after a save is not saved
    if (IChart->ADD_DRAW(d)) IChart->replot(QCustomPlot::rpQueuedReplot);
  };
  // Every frame waiting, up to a bound; CURDATA ends as the last one read.
  bool whole = false;
  bool any = false;
  for (int32_t k = 0; k < acquire::MAXFRAMESPERTICK; ++k) {
    const bool tail = !meas_.RUNNING && stopTailUntilMs_ >= 0 && linkClock.elapsed() < stopTailUntilMs_;
    const acquire::TFRAME frame = acquire::READUSB(meas_, onSample, tail);
    if (frame == acquire::TFRAME::NONE) break;
    any = true;
    whole = whole || frame == acquire::TFRAME::WHOLE;
    if (meas_.RUNNING && meas_.DATANUM >= state::RUNCAPACITY) STOPRUN(true);
  }
  Journal.Flush();
  if (meas_.CONNECTED && comusb::SERIALHANDLER <= 0) {
    LINKGONE();
    return;
  }
  WATCHLINK(whole);
  if (!any) return;
  // A spoiled frame shows what was read of it (0 for the rest) but was not recorded.
  XOut->setText(acquire::XTEXT(meas_.CURDATA));
  IEdit->setText(acquire::ITEXT(meas_.CURDATA));
  QString status;
  if (acquire::STATUSTEXT(meas_.CURDATA.STATUS, status)) Status->setText(status);
}

void Tmain::WATCHLINK(bool wholeFrame) {
  const qint64 now = linkClock.elapsed();
  if (wholeFrame) {
    lastWholeMs = now;
    lastWholeTime = timeOfDay();
    moving = meas_.CURDATA.STATUS == 0;  // only a whole frame tells whether the stage moves
  }
  if (meas_.RUNNING || meas_.RESETB || moving) {
    if (watchSinceMs < 0) {
      // Frames are expected from now on: the silence is counted from here.
      watchSinceMs = now;
      watchSinceTime = timeOfDay();
    }
    const bool heardSince = lastWholeMs >= watchSinceMs;
    silent = now - (heardSince ? lastWholeMs : watchSinceMs) >= SILENCEMS;
  } else {
    watchSinceMs = -1;
    silent = false;
  }
  const QString text = LINKSTATUSTEXT();
  if (LinkStatusLabel->text() != text) LinkStatusLabel->setText(text);
  LinkStatusLabel->setVisible(!text.isEmpty());
  // The text makes room for Reconnect while it is offered.
  LinkStatusLabel->resize(ReconnectButton->isVisible() ? 440 : 576, LinkStatusLabel->height());
}

QString Tmain::LINKSTATUSTEXT() const {
  QStringList parts;
  if (silent) {
    const bool heardSince = lastWholeMs >= 0 && lastWholeMs >= watchSinceMs;
    parts << QStringLiteral("no data from the instrument since ") +
                 (heardSince ? lastWholeTime : watchSinceTime);
  }
  if (linkLost_)
    parts << QStringLiteral("Instrument disconnected");
  else if (notFound_ && meas_.NOTCONNECTED)
    parts << QStringLiteral("No instrument found");
  if (runFull_)
    parts
        << QStringLiteral("Run stopped: the profile holds its maximum of %1 samples").arg(state::RUNCAPACITY);
  if (acquire::DROPPED == 1)
    parts << QStringLiteral("1 unreadable frame dropped");
  else if (acquire::DROPPED > 1)
    parts << QString::number(acquire::DROPPED) + QStringLiteral(" unreadable frames dropped");
  return parts.join(QStringLiteral("; "));
}

void Tmain::STOPRUN(bool full) {
  // The frames waiting were recorded during the run: they are taken in first.
  if (!full) READUSB();
  if (!meas_.RUNNING) return;  // the link went while reading
  meas_.RUNNING = false;
  runFull_ = full;
  StartButton->SetCaption(QStringLiteral("Start"));
  SETAUTOFITBUTTON();
  SHOWFITFOLDER();
  commands::SENDALL(commands::RUNSTOPSEQ());
  // Frames the instrument recorded before it took "START 0" are still on
  // their way: the next ticks take them in (their times go on rising).
  stopTailUntilMs_ = linkClock.elapsed() + STOPTAILMS;
  Journal.Flush(true);
  WATCHLINK(false);
}

void Tmain::StartButtonClick() {
  if (meas_.RESETB) return;
  if (meas_.RUNNING) {
    STOPRUN(false);
    return;
  }
  // A refused Rate or Stepsize text starts nothing (the edit says why).
  if (!RateEdit->ACCEPTED() || !StepsizeEdit->ACCEPTED()) return;
  // Unsaved samples of the previous run may be saved now; Yes followed by a
  // cancelled or failed save keeps them and does not start the run.
  if (!SAVEQUESTION()) return;
  meas_.RUNNING = true;
  StartButton->SetCaption(QStringLiteral("Stop"));
  chart::TIChart* c = IChart;
  c->IChartLineSeries->SetActive(true);
  c->IChartLineSeries->Clear();
  // Fit 1, Fit 2 and Fresnel back to idle; their curves belong to the
  // profile that is replaced now.
  RESETWORKFLOWS();
  meas_.DATANUM = 0;
  acquire::DROPPED = 0;  // the count belongs to the run
  runFull_ = false;
  stopTailUntilMs_ = -1;
  // Every sample of the run goes to its journal as it comes.
  Journal.Begin(QDateTime::currentDateTime());
  MeasurementFile.clear();  // a live measurement until it is saved
  commands::SENDALL(commands::RUNSTARTSEQ(RateEdit->Value(), StepsizeEdit->Value(), meas_.CURDATA.X));
  meas_.SAVEREQUEST = true;
  WATCHLINK(false);
  c->replot();
}

void Tmain::INITPOS() {
  // The face colour tells whether a homing drive is in progress.
  if (InitposButton->Color() == clSilver) {
    commands::SENDALL(commands::HOMESTARTSEQ());
    InitposButton->SetColor(clRed);
    meas_.RESETB = true;
  } else {
    InitposButton->SetColor(clSilver);
    meas_.RESETB = false;
    commands::SENDALL(commands::HOMECANCELSEQ());
  }
}

void Tmain::InitposButtonClick() {
  if (!meas_.RUNNING) INITPOS();
}

void Tmain::MoveButtonClick() {
  if (meas_.RUNNING || meas_.RESETB) return;
  // A motion is started only from texts that are taken; halting needs none.
  if (meas_.CURDATA.STATUS > 0 && (!RateEdit->ACCEPTED() || !MoveEdit->ACCEPTED())) return;
  if (meas_.CURDATA.STATUS > 0) moving = true;  // a motion begins: frames are expected
  commands::SENDALL(commands::MOVESEQ(meas_.CURDATA.STATUS, RateEdit->Value(), MoveEdit->Value()));
  MoveButton->SetCaption(QStringLiteral("Move"));
}

void Tmain::RateButtonClick() {
  if (meas_.RESETB || meas_.RUNNING || !RateEdit->ACCEPTED()) return;
  commands::SENDALL(commands::RATESEQ(RateEdit->Value()));
}

void Tmain::RateEditKeyPress(QChar key) {
  if (meas_.RUNNING || meas_.RESETB || key != QChar(13)) return;
  commands::SENDALL(commands::RATESEQ(RateEdit->Value()));
}

void Tmain::RateEditMouseUp() {
  if (meas_.RUNNING || meas_.RESETB) return;
  commands::SENDALL(commands::RATESEQ(RateEdit->Value()));
}

// The movement is sent only by the Move button.
void Tmain::MoveEditChange() {}
void Tmain::MoveEditKeyPress(QChar) {}
void Tmain::MoveEditMouseUp() {}

void Tmain::StepsizeButtonClick() {
  if (meas_.RESETB || meas_.RUNNING || !StepsizeEdit->ACCEPTED()) return;
  commands::SENDALL(commands::STEPSEQ(StepsizeEdit->Value()));
}

void Tmain::StepsizeEditKeyPress(QChar key) {
  if (meas_.RUNNING || meas_.RESETB || key != QChar(13)) return;
  commands::SENDALL(commands::STEPSEQ(StepsizeEdit->Value()));
}

void Tmain::StepsizeEditMouseUp() {
  if (meas_.RUNNING || meas_.RESETB) return;
  commands::SENDALL(commands::STEPSEQ(StepsizeEdit->Value()));
}
