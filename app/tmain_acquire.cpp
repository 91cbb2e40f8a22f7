// Acquisition mode: the instrument start-up, the 100 ms poll, measurement runs
// and stage positioning. Commands are never acknowledged; what the stage does
// is learnt from the status and position in the data frames.
#include "acquisition.h"
#include "commands.h"
#include "dialogs.h"
#include "fitunit.h"
#include "mainunit.h"
#include "tmain.h"

using namespace mainunit;
using controls::clRed;
using controls::clSilver;

void Tmain::ACQUISITIONSTART() {
  acquire::STARTUP();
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
  const bool frame = acquire::READUSB([this](const DATA_T& d) {
    if (IChart->ADD_DRAW(d)) IChart->replot(QCustomPlot::rpQueuedReplot);
  });
  if (!frame) return;
  XOut->setText(acquire::XTEXT(CURDATA));
  IEdit->setText(acquire::ITEXT(CURDATA));
  QString status;
  if (acquire::STATUSTEXT(CURDATA.STATUS, status)) Status->setText(status);
}

void Tmain::StartButtonClick() {
  if (RESETB) return;
  if (RUNNING) {
    RUNNING = false;
    StartButton->SetCaption(QStringLiteral("Start"));
    commands::SENDALL(commands::RUNSTOPSEQ());
    return;
  }
  // Unsaved samples of the previous run may be saved now; Yes followed by a
  // cancelled or failed save keeps them and does not start the run.
  if (!SAVEQUESTION()) return;
  RUNNING = true;
  StartButton->SetCaption(QStringLiteral("Stop"));
  chart::TIChart* c = IChart;
  c->IChartLineSeries->SetActive(true);
  c->IChartLineSeries->Clear();
  c->HideMarksAndFits();
  // A Fresnel curve belongs to the profile it was matched to.
  c->FresnelChartLineSeries->Clear();
  c->FresnelChartLineSeries->SetActive(false);
  idleFitButtons();
  getposButton->show();
  fitunit::FIT1B = false;
  fitunit::FIT2B = false;
  DATANUM = 0;
  commands::SENDALL(commands::RUNSTARTSEQ(RateEdit->Value(), StepsizeEdit->Value(), CURDATA.X));
  SAVEREQUEST = true;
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
  commands::SENDALL(commands::MOVESEQ(CURDATA.STATUS, RateEdit->Value(), MoveEdit->Value()));
  MoveButton->SetCaption(QStringLiteral("Move"));
}

void Tmain::RateButtonClick() {
  if (RESETB || RUNNING) return;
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
  if (RESETB || RUNNING) return;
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
