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
#include "state/mainunit.h"

using namespace mainunit;
using controls::clRed;
using controls::clSilver;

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
  if (app::connectform) app::connectform->BEGINSEARCH();
  comusb::ONSEARCH = [](const QString& name, int32_t remaining) {
    if (app::connectform) app::connectform->SHOWSEARCH(name, remaining);
  };
  comusb::SEARCHCANCELLED = [] { return app::connectform && app::connectform->CancelRequested; };
  searchOuterPause = comusb::PAUSE;
  sinceSearchEvents.start();
  comusb::PAUSE = pauseDuringSearch;
  const bool found = acquire::STARTUP();
  comusb::PAUSE = searchOuterPause;
  comusb::ONSEARCH = nullptr;
  comusb::SEARCHCANCELLED = nullptr;
  if (app::connectform) app::connectform->SHOWRESULT(found ? comusb::DEVICE : QString());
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
  if (CONNECTED) return;
  // The search blocks this window; only the Connecting window takes input.
  setEnabled(false);
  if (app::connectform) {
    app::connectform->show();
    app::connectform->raise();
  }
  const bool found = SEARCHINSTRUMENT();
  if (app::connectform) app::connectform->hide();
  setEnabled(true);
  if (!found) {
    WATCHLINK(false);
    return;
  }
  // As after a normal start.
  NOTCONNECTED = false;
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
  CONNECTED = false;
  NOTCONNECTED = true;  // the ticks return at once from now on
  // A run ends with its samples (still unsaved, still in the journal).
  if (RUNNING) {
    RUNNING = false;
    StartButton->SetCaption(QStringLiteral("Start"));
    SHOWFITFOLDER();
  }
  SETAUTOFITBUTTON();
  stopTailUntilMs_ = -1;
  // A homing drive or a motion ends: nothing will report its end.
  if (RESETB) {
    RESETB = false;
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
    const int32_t n = static_cast<int32_t>(std::min<size_t>(c.samples.size(), RUNCAPACITY));
    const QString text = QStringLiteral("An unsaved run of %1 with %2 samples was found. Restore it?")
                             .arg(c.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                             .arg(n);
    if (!dialogs::Current().Question(this, QStringLiteral("Restore"), text)) {
      QFile::remove(path);
      continue;
    }
    // Shown as a live measurement that is not saved yet; the journal stays
    // until it is saved or discarded.
    RESETWORKFLOWS();
    LOADDRAW(std::vector<DATA_T>(c.samples.begin(), c.samples.begin() + n));
    MeasurementFile.clear();
    SAVEREQUEST = true;
    Journal.Adopt(path);
    return;  // one measurement at a time; others wait for the next start
  }
}

void Tmain::ACQUISITIONSTOP() { acquire::STOPCOMMANDS(); }

void Tmain::TimerTimer() {
  if (NOTCONNECTED) return;
  if (!CONNECTED) {
    // The flag comes first, so ticks during the message return at once.
    NOTCONNECTED = true;
    dialogs::Current().Information(this, QStringLiteral("Cannot connect to USB"));
    ReconnectButton->show();
  }
  if (app::connectform && app::connectform->isVisible()) app::connectform->hide();
  const bool linked = CONNECTED;
  READUSB();
  if (linked && !CONNECTED) return;  // the link has gone during the read
  if (!RUNNING && CURDATA.STATUS == 0) MoveButton->SetCaption(QStringLiteral("Stop"));
  if (CURDATA.STATUS != 0) MoveButton->SetCaption(QStringLiteral("Move"));
  if (RESETB && CURDATA.STATUS == 2) {
    // The homing drive reached the negative end stop: that point is -100 mm.
    RESETB = false;
    InitposButton->SetColor(clSilver);
    commands::SENDALL(commands::HOMEDONESEQ());
  }
}

void Tmain::READUSB() {
  const auto onSample = [this](const DATA_T& d) {
    Journal.Append(d);
    SAVEREQUEST = true;  // a sample after a save is not saved
    if (IChart->ADD_DRAW(d)) IChart->replot(QCustomPlot::rpQueuedReplot);
  };
  // Every frame waiting, up to a bound; CURDATA ends as the last one read.
  bool whole = false;
  bool any = false;
  for (int32_t k = 0; k < acquire::MAXFRAMESPERTICK; ++k) {
    const bool tail = !RUNNING && stopTailUntilMs_ >= 0 && linkClock.elapsed() < stopTailUntilMs_;
    const acquire::TFRAME frame = acquire::READUSB(onSample, tail);
    if (frame == acquire::TFRAME::NONE) break;
    any = true;
    whole = whole || frame == acquire::TFRAME::WHOLE;
    if (RUNNING && DATANUM >= RUNCAPACITY) STOPRUN(true);
  }
  Journal.Flush();
  if (CONNECTED && comusb::SERIALHANDLER <= 0) {
    LINKGONE();
    return;
  }
  WATCHLINK(whole);
  if (!any) return;
  // A spoiled frame shows what was read of it (0 for the rest) but was not recorded.
  XOut->setText(acquire::XTEXT(CURDATA));
  IEdit->setText(acquire::ITEXT(CURDATA));
  QString status;
  if (acquire::STATUSTEXT(CURDATA.STATUS, status)) Status->setText(status);
}

void Tmain::WATCHLINK(bool wholeFrame) {
  const qint64 now = linkClock.elapsed();
  if (wholeFrame) {
    lastWholeMs = now;
    lastWholeTime = timeOfDay();
    moving = CURDATA.STATUS == 0;  // only a whole frame tells whether the stage moves
  }
  if (RUNNING || RESETB || moving) {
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
  else if (notFound_ && NOTCONNECTED)
    parts << QStringLiteral("No instrument found");
  if (runFull_)
    parts << QStringLiteral("Run stopped: the profile holds its maximum of %1 samples").arg(RUNCAPACITY);
  if (acquire::DROPPED == 1)
    parts << QStringLiteral("1 unreadable frame dropped");
  else if (acquire::DROPPED > 1)
    parts << QString::number(acquire::DROPPED) + QStringLiteral(" unreadable frames dropped");
  return parts.join(QStringLiteral("; "));
}

void Tmain::STOPRUN(bool full) {
  // The frames waiting were recorded during the run: they are taken in first.
  if (!full) READUSB();
  if (!RUNNING) return;  // the link went while reading
  RUNNING = false;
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
  if (RESETB) return;
  if (RUNNING) {
    STOPRUN(false);
    return;
  }
  // A refused Rate or Stepsize text starts nothing (the edit says why).
  if (!RateEdit->ACCEPTED() || !StepsizeEdit->ACCEPTED()) return;
  // Unsaved samples of the previous run may be saved now; Yes followed by a
  // cancelled or failed save keeps them and does not start the run.
  if (!SAVEQUESTION()) return;
  RUNNING = true;
  StartButton->SetCaption(QStringLiteral("Stop"));
  chart::TIChart* c = IChart;
  c->IChartLineSeries->SetActive(true);
  c->IChartLineSeries->Clear();
  // Fit 1, Fit 2 and Fresnel back to idle; their curves belong to the
  // profile that is replaced now.
  RESETWORKFLOWS();
  DATANUM = 0;
  acquire::DROPPED = 0;  // the count belongs to the run
  runFull_ = false;
  stopTailUntilMs_ = -1;
  // Every sample of the run goes to its journal as it comes.
  Journal.Begin(QDateTime::currentDateTime());
  MeasurementFile.clear();  // a live measurement until it is saved
  commands::SENDALL(commands::RUNSTARTSEQ(RateEdit->Value(), StepsizeEdit->Value(), CURDATA.X));
  SAVEREQUEST = true;
  WATCHLINK(false);
  c->replot();
}

void Tmain::INITPOS() {
  // The face colour tells whether a homing drive is in progress.
  if (InitposButton->Color() == clSilver) {
    commands::SENDALL(commands::HOMESTARTSEQ());
    InitposButton->SetColor(clRed);
    RESETB = true;
  } else {
    InitposButton->SetColor(clSilver);
    RESETB = false;
    commands::SENDALL(commands::HOMECANCELSEQ());
  }
}

void Tmain::InitposButtonClick() {
  if (!RUNNING) INITPOS();
}

void Tmain::MoveButtonClick() {
  if (RUNNING || RESETB) return;
  // A motion is started only from texts that are taken; halting needs none.
  if (CURDATA.STATUS > 0 && (!RateEdit->ACCEPTED() || !MoveEdit->ACCEPTED())) return;
  if (CURDATA.STATUS > 0) moving = true;  // a motion begins: frames are expected
  commands::SENDALL(commands::MOVESEQ(CURDATA.STATUS, RateEdit->Value(), MoveEdit->Value()));
  MoveButton->SetCaption(QStringLiteral("Move"));
}

void Tmain::RateButtonClick() {
  if (RESETB || RUNNING || !RateEdit->ACCEPTED()) return;
  commands::SENDALL(commands::RATESEQ(RateEdit->Value()));
}

void Tmain::RateEditKeyPress(QChar key) {
  if (RUNNING || RESETB || key != QChar(13)) return;
  commands::SENDALL(commands::RATESEQ(RateEdit->Value()));
}

void Tmain::RateEditMouseUp() {
  if (RUNNING || RESETB) return;
  commands::SENDALL(commands::RATESEQ(RateEdit->Value()));
}

// The movement is sent only by the Move button.
void Tmain::MoveEditChange() {}
void Tmain::MoveEditKeyPress(QChar) {}
void Tmain::MoveEditMouseUp() {}

void Tmain::StepsizeButtonClick() {
  if (RESETB || RUNNING || !StepsizeEdit->ACCEPTED()) return;
  commands::SENDALL(commands::STEPSEQ(StepsizeEdit->Value()));
}

void Tmain::StepsizeEditKeyPress(QChar key) {
  if (RUNNING || RESETB || key != QChar(13)) return;
  commands::SENDALL(commands::STEPSEQ(StepsizeEdit->Value()));
}

void Tmain::StepsizeEditMouseUp() {
  if (RUNNING || RESETB) return;
  commands::SENDALL(commands::STEPSEQ(StepsizeEdit->Value()));
}
