// Acquisition mode: the instrument start-up, the 100 ms poll, measurement runs
// and stage positioning. Commands are never acknowledged; what the stage does
// is learnt from the status and position in the data frames.
#include <QCoreApplication>
#include <QElapsedTimer>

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

// The link's own pause, chained by the pause used during the port search.
comusb::PAUSEFN searchOuterPause = nullptr;
QElapsedTimer sinceSearchEvents;

// The link's pause while the port search runs: the pause itself, then, about
// every 50 ms, the pending paint and window-system events, so the Connecting
// window stays drawn while a silent port costs its two minutes. The poll
// counts, and so the search's time-outs, stay as they are; user input waits
// until the search has ended.
void pauseDuringSearch(int ms) {
  searchOuterPause(ms);
  if (sinceSearchEvents.elapsed() >= 50) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceSearchEvents.start();
  }
}

QString timeOfDay() { return imagename::NOW().time().toString(QStringLiteral("HH:mm:ss")); }

}  // namespace

void Tmain::ACQUISITIONSTART() {
  // The Connecting window names each port as the search reaches it.
  comusb::ONSEARCH = [](const QString& name, int32_t remaining) {
    if (app::connectform) app::connectform->SHOWSEARCH(name, remaining);
  };
  searchOuterPause = comusb::PAUSE;
  sinceSearchEvents.start();
  comusb::PAUSE = pauseDuringSearch;
  const bool found = acquire::STARTUP();
  comusb::PAUSE = searchOuterPause;
  comusb::ONSEARCH = nullptr;
  if (app::connectform) app::connectform->SHOWRESULT(found ? comusb::DEVICE : QString());
  acquire::RESETREADER();
  // The poll runs either way; without an instrument its first tick says so.
  Timer->start();
}

void Tmain::ACQUISITIONSTOP() { acquire::STOPCOMMANDS(); }

void Tmain::TimerTimer() {
  if (NOTCONNECTED) return;
  if (!CONNECTED) {
    // The flag comes first, so ticks during the message return at once.
    NOTCONNECTED = true;
    dialogs::Current().Information(this, QStringLiteral("Cannot connect to USB"));
  }
  if (app::connectform && app::connectform->isVisible()) app::connectform->hide();
  READUSB();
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
  const acquire::TFRAME frame = acquire::READUSB([this](const DATA_T& d) {
    if (IChart->ADD_DRAW(d)) IChart->replot(QCustomPlot::rpQueuedReplot);
  });
  WATCHLINK(frame == acquire::TFRAME::WHOLE);
  if (frame == acquire::TFRAME::NONE) return;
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
}

QString Tmain::LINKSTATUSTEXT() const {
  QStringList parts;
  if (silent) {
    const bool heardSince = lastWholeMs >= 0 && lastWholeMs >= watchSinceMs;
    parts << QStringLiteral("no data from the instrument since ") +
                 (heardSince ? lastWholeTime : watchSinceTime);
  }
  if (acquire::DROPPED == 1)
    parts << QStringLiteral("1 unreadable frame dropped");
  else if (acquire::DROPPED > 1)
    parts << QString::number(acquire::DROPPED) + QStringLiteral(" unreadable frames dropped");
  return parts.join(QStringLiteral("; "));
}

void Tmain::StartButtonClick() {
  if (RESETB) return;
  if (RUNNING) {
    RUNNING = false;
    StartButton->SetCaption(QStringLiteral("Start"));
    commands::SENDALL(commands::RUNSTOPSEQ());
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
  acquire::DROPPED = 0;     // the count belongs to the run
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
