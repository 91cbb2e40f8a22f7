// Acquisition mode: the window's face of the acquisition controller. The
// handlers read the edits and ask their questions; the controller decides
// what goes to the instrument and what state follows; the window shows it.
#include "acquire/controller.h"
#include "app/tmain.h"
#include "files/imagename.h"
#include "state/measurement.h"

using acquire::TState;
using controls::clRed;
using controls::clSilver;
using state::DATA_T;

void Tmain::CONNECTACQUISITION() {
  acq_->TIMEOFDAY = [] { return imagename::NOW().time().toString(QStringLiteral("HH:mm:ss")); };
  connect(acq_.get(), &acquire::TController::sampleRecorded, this, [this](const DATA_T& d) {
    if (IChart->ADD_DRAW(d)) IChart->replot(QCustomPlot::rpQueuedReplot);
  });
  connect(acq_.get(), &acquire::TController::framesRead, this, [this] {
    // A spoiled frame shows what was read of it (0 for the rest) but was not recorded.
    XOut->setText(acquire::XTEXT(meas_.CURDATA));
    IEdit->setText(acquire::ITEXT(meas_.CURDATA));
    QString status;
    if (acquire::STATUSTEXT(meas_.CURDATA.STATUS, status)) Status->setText(status);
  });
  connect(acq_.get(), &acquire::TController::stateChanged, this, [this] {
    StartButton->SetCaption(acq_->RUNNING() ? QStringLiteral("Stop") : QStringLiteral("Start"));
    InitposButton->SetColor(acq_->RESETB() ? clRed : clSilver);
    SETAUTOFITBUTTON();
    SHOWFITFOLDER();
  });
  connect(acq_.get(), &acquire::TController::linkGone, this, &Tmain::LINKGONE);
  connect(acq_.get(), &acquire::TController::linkStatusChanged, this, &Tmain::SHOWLINKSTATUS);
}

bool Tmain::SEARCHINSTRUMENT() {
  // The Connecting window names each port as the search reaches it and offers Cancel.
  if (ConnectForm) ConnectForm->BEGINSEARCH();
  const bool found = acq_->SEARCHINSTRUMENT(
      [this](const QString& name, int32_t remaining) {
        if (ConnectForm) ConnectForm->SHOWSEARCH(name, remaining);
      },
      [this] { return ConnectForm && ConnectForm->CancelRequested; });
  if (ConnectForm) ConnectForm->SHOWRESULT(found ? acq_->Link().DEVICE : QString());
  return found;
}

void Tmain::ACQUISITIONSTART() {
  SEARCHINSTRUMENT();
  Timer->start();  // the poll runs either way; without an instrument its first tick says so
}

void Tmain::ACQUISITIONSTOP() { acq_->Reader().STOPCOMMANDS(); }

void Tmain::ReconnectButtonClick() {
  if (meas_.CONNECTED) return;
  setEnabled(false);  // the search blocks this window; only the Connecting window takes input
  if (ConnectForm) {
    ConnectForm->show();
    ConnectForm->raise();
  }
  const bool found = SEARCHINSTRUMENT();
  if (ConnectForm) ConnectForm->hide();
  setEnabled(true);
  if (found) {
    acq_->RECONNECTED();
    ReconnectButton->hide();
    SETINSTRUMENTCONTROLS(true);
  }
  acq_->WATCHLINK(false);
}

void Tmain::SETINSTRUMENTCONTROLS(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{InitposButton, RateButton, MoveButton, StepsizeButton,
                                                    StartButton, RateEdit, MoveEdit, StepsizeEdit})
    w->setEnabled(enabled);
}

void Tmain::LINKGONE() {
  MoveButton->SetCaption(QStringLiteral("Move"));
  SETINSTRUMENTCONTROLS(false);
  ReconnectButton->show();
}

void Tmain::SHOWLINKSTATUS() {
  const QString text = acq_->LINKSTATUSTEXT();
  if (LinkStatusLabel->text() != text) LinkStatusLabel->setText(text);
  LinkStatusLabel->setVisible(!text.isEmpty());
  // The text makes room for Reconnect while it is offered.
  LinkStatusLabel->resize(ReconnectButton->isVisible() ? 440 : 576, LinkStatusLabel->height());
}

void Tmain::OFFERJOURNAL() {
  QString path;
  std::vector<DATA_T> samples;
  const auto ask = [this](const QDateTime& when, int32_t n) {
    return dialogs_.Question(this, QStringLiteral("Restore"),
                             QStringLiteral("An unsaved run of %1 with %2 samples was found. Restore it?")
                                 .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                 .arg(n));
  };
  if (!Journal.OFFER(ask, path, samples)) return;
  // Shown as a live measurement that is not saved yet; the journal stays
  // until it is saved or discarded.
  RESETWORKFLOWS();
  LOADDRAW(samples);
  MeasurementFile.clear();
  meas_.SAVEREQUEST = true;
  Journal.Adopt(path);
}

void Tmain::TimerTimer() {
  if (meas_.NOTCONNECTED) return;
  if (!meas_.CONNECTED) {
    meas_.NOTCONNECTED = true;  // first, so ticks during the message return at once
    dialogs_.Information(this, QStringLiteral("Cannot connect to USB"));
    ReconnectButton->show();
  }
  if (ConnectForm && ConnectForm->isVisible()) ConnectForm->hide();
  const acquire::TMoveOffer offer = acq_->TICK();
  if (offer != acquire::TMoveOffer::Unchanged)
    MoveButton->SetCaption(offer == acquire::TMoveOffer::Stop ? QStringLiteral("Stop")
                                                              : QStringLiteral("Move"));
}

void Tmain::READUSB() { acq_->READUSB(); }

void Tmain::STOPRUN(bool full) { acq_->STOPRUN(full); }

void Tmain::StartButtonClick() {
  if (acq_->RESETB() || acq_->State() == TState::Disconnected) return;
  if (acq_->RUNNING()) {
    STOPRUN(false);
    return;
  }
  // A refused Rate or Stepsize text starts nothing (the edit says why).
  if (!RateEdit->ACCEPTED() || !StepsizeEdit->ACCEPTED()) return;
  // Unsaved samples of the previous run may be saved now; Yes followed by a
  // cancelled or failed save keeps them and does not start the run.
  if (!SAVEQUESTION()) return;
  acq_->START(RateEdit->Value(), StepsizeEdit->Value());
  IChart->IChartLineSeries->SetActive(true);
  IChart->IChartLineSeries->Clear();
  RESETWORKFLOWS();         // Fit 1, Fit 2 and Fresnel belong to the profile replaced now
  MeasurementFile.clear();  // a live measurement until it is saved
  IChart->replot();
}

void Tmain::INITPOS() { acq_->INITPOS(); }

void Tmain::InitposButtonClick() {
  if (!acq_->RUNNING()) INITPOS();
}

void Tmain::MoveButtonClick() {
  if (acq_->BUSY()) return;
  // A motion is started only from texts that are taken; halting needs none.
  if (meas_.CURDATA.STATUS > 0 && (!RateEdit->ACCEPTED() || !MoveEdit->ACCEPTED())) return;
  acq_->MOVE(RateEdit->Value(), MoveEdit->Value());
  MoveButton->SetCaption(QStringLiteral("Move"));
}

// Rate and Stepsize go out on their button (a taken text), on Enter and on a
// click in the edit; never during a run or a homing drive. The movement is
// sent only by the Move button.
void Tmain::RateButtonClick() {
  if (!acq_->BUSY() && RateEdit->ACCEPTED()) acq_->SENDRATE(RateEdit->Value());
}
void Tmain::RateEditKeyPress(QChar key) {
  if (key == QChar(13)) RateEditMouseUp();
}
void Tmain::RateEditMouseUp() {
  if (!acq_->BUSY()) acq_->SENDRATE(RateEdit->Value());
}
void Tmain::MoveEditChange() {}
void Tmain::MoveEditKeyPress(QChar) {}
void Tmain::MoveEditMouseUp() {}
void Tmain::StepsizeButtonClick() {
  if (!acq_->BUSY() && StepsizeEdit->ACCEPTED()) acq_->SENDSTEP(StepsizeEdit->Value());
}
void Tmain::StepsizeEditKeyPress(QChar key) {
  if (key == QChar(13)) StepsizeEditMouseUp();
}
void Tmain::StepsizeEditMouseUp() {
  if (!acq_->BUSY()) acq_->SENDSTEP(StepsizeEdit->Value());
}
