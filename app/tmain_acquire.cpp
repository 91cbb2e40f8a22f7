// Acquisition mode: the handlers of the instrument's controls. They read the
// edits and ask their questions; the controller decides what goes to the
// instrument and what state follows; the panel (acquisitionpanel) shows it.
#include "acquire/controller.h"
#include "app/tmain.h"
#include "state/measurement.h"

using acquire::TState;

void Tmain::ACQUISITIONSTART() {
  SEARCHINSTRUMENT();
  Timer->start();  // the poll runs either way; without an instrument its first tick says so
}

void Tmain::ReconnectButtonClick() {
  if (meas_.CONNECTED) return;
  setEnabled(false);  // the search blocks this window; only the Connecting window takes input
  const bool found = panel_->SEARCHAGAIN(connectForm);
  setEnabled(true);
  if (found) {
    acq_->RECONNECTED();
    panel_->RECONNECTED();
  }
  acq_->WATCHLINK(false);
}

void Tmain::OFFERJOURNAL() {
  std::vector<state::DATA_T> samples;
  const auto ask = [this](const acquire::journal::TOFFERED& o) {
    const QString when = o.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString text;
    if (o.damaged == 0)
      text = QStringLiteral("An unsaved run of %1 with %2 samples was found. Restore it?")
                 .arg(when)
                 .arg(o.count);
    else if (o.count > 0)
      text = QStringLiteral(
                 "An unsaved run of %1 was found, but its journal is damaged: %2 samples can be "
                 "read, %3 were damaged. Restore the %2 samples?")
                 .arg(when)
                 .arg(o.count)
                 .arg(o.damaged);
    else
      text = QStringLiteral(
                 "The journal of an unsaved run of %1 was found, but it is damaged: none of its "
                 "samples can be read. Delete it? (No keeps it.)")
                 .arg(when);
    return dialogs_.question(this, QStringLiteral("Restore"), text);
  };
  if (!acq_->RESTORE(ask, samples)) return;
  // Shown as a live measurement that is not saved yet.
  RESETWORKFLOWS();
  LOADDRAW(samples);
  measurementFile.clear();
  SHOWTITLE();
}

void Tmain::showEndedRun() {
  const bool running = acq_->RUNNING();
  const bool ended = wasRunning_ && !running;
  wasRunning_ = running;
  if (ended) showWholeRun();
}

void Tmain::showWholeRun() {
  if (meas_.DATANUM <= 0) return;
  const std::vector<state::DATA_T> run(&meas_.DATA_LIST[1], &meas_.DATA_LIST[1] + meas_.DATANUM);
  chartPanel_->LOADDRAW(run);
}

void Tmain::TimerTimer() {
  if (meas_.NOTCONNECTED) return;
  if (!meas_.CONNECTED) {
    meas_.NOTCONNECTED = true;  // first, so ticks during the message return at once
    dialogs_.information(this, QStringLiteral("Cannot connect to USB"));
    // Nothing to talk to: the instrument's controls wait for a Reconnect.
    panel_->SETINSTRUMENTCONTROLS(false);
    ReconnectButton->show();
  }
  if (connectForm && connectForm->isVisible()) connectForm->hide();
  panel_->SHOWMOVEOFFER(acq_->TICK());
  // Samples of a stopped run's tail came in this tick: the run is shown
  // whole again, once per tick.
  if (tailArrived_) {
    tailArrived_ = false;
    showWholeRun();
  }
}

void Tmain::StartButtonClick() {
  if (acq_->RESETB() || acq_->state() == TState::Disconnected) return;
  if (acq_->RUNNING()) {
    STOPRUN(false);
    return;
  }
  // A refused Rate or Stepsize text starts nothing (the edit says why).
  if (!RateEdit->ACCEPTED() || !StepsizeEdit->ACCEPTED()) return;
  // Unsaved samples of the previous run may be saved now; Yes followed by a
  // cancelled or failed save keeps them and does not start the run.
  if (!SAVEQUESTION()) return;
  acq_->START(RateEdit->number(), StepsizeEdit->number());
  panel_->CLEARPROFILE();
  RESETWORKFLOWS();         // Fit 1, Fit 2 and Fresnel belong to the profile replaced now
  measurementFile.clear();  // a live measurement until it is saved
  SHOWTITLE();
  IChart->replot();
}

void Tmain::InitposButtonClick() {
  if (!acq_->RUNNING()) INITPOS();
}

void Tmain::MoveButtonClick() {
  if (acq_->BUSY()) return;
  // A motion is started only from texts that are taken; halting needs none.
  if (meas_.CURDATA.STATUS > 0 && (!RateEdit->ACCEPTED() || !MoveEdit->ACCEPTED())) return;
  acq_->MOVE(RateEdit->number(), MoveEdit->number());
  panel_->SHOWMOVEOFFER(acquire::TMoveOffer::Move);
}

// Rate and Stepsize go out on their button (a taken text), on Enter and on a
// click in the edit; never during a run or a homing drive (the controller
// refuses them then). The movement is sent only by the Move button.
void Tmain::RateButtonClick() {
  if (!acq_->BUSY() && RateEdit->ACCEPTED()) acq_->SENDRATE(RateEdit->number());
}
void Tmain::RateEditKeyPress(QChar key) {
  if (key == QChar(13)) RateEditMouseUp();
}
void Tmain::StepsizeButtonClick() {
  if (!acq_->BUSY() && StepsizeEdit->ACCEPTED()) acq_->SENDSTEP(StepsizeEdit->number());
}
void Tmain::StepsizeEditKeyPress(QChar key) {
  if (key == QChar(13)) StepsizeEditMouseUp();
}
