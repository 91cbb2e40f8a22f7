/*
 * Carries the acquisition controller's signals to the window's controls and runs the port search
 * through the Connecting window. The constructor makes the connections; after that a recorded
 * sample goes to the chart, while a frame goes to the read-outs whether or not it was recorded. A
 * lost link switches the sending controls off and offers Reconnect. The way back is not wired to a
 * signal: after a successful SEARCHAGAIN the caller has to call RECONNECTED itself.
 */
#include "app/acquisitionpanel.h"

#include <initializer_list>
#include <utility>

#include "files/imagename.h"
#include "state/measurement.h"

namespace app::acquisitionpanel {

using acquire::TController;
using acquire::TMoveOffer;
using app::controls::clRed;
using app::controls::clSilver;

// Both widgets are children of the window, which deletes them; the two references only hand the
// pointers back to the caller.
void BUILDLINKCONTROLS(QWidget* window, QLabel*& status, app::controls::TCDButton*& reconnect) {
  status = new QLabel(window);
  status->setGeometry(204, 8, 524, 26);
  status->setStyleSheet(QStringLiteral("color: #b00000;"));
  status->setFocusPolicy(Qt::NoFocus);
  status->hide();
  reconnect = new app::controls::TCDButton(QStringLiteral("Reconnect"), window);
  reconnect->setGeometry(600, 4, 128, 32);
  reconnect->hide();
}

TAcquisitionPanel::TAcquisitionPanel(TController& acq, const TCONTROLS& c, std::function<void()> stateShown)
    : acq_(acq), c_(c), stateShown_(std::move(stateShown)) {
  // This hook captures nothing, so it does not depend on the panel's lifetime. The connections
  // below have the panel as receiver or context and end with it.
  acq_.TIMEOFDAY = [] { return files::imagename::NOW().time().toString(QStringLiteral("HH:mm:ss")); };
  connect(&acq_, &TController::sampleRecorded, this, [this](const state::DATA_T& d) {
    // Replots only when ADD_DRAW returns true, and queued, so several samples handled in one turn
    // of the event loop cost one replot.
    if (c_.IChart->ADD_DRAW(d)) c_.IChart->replot(QCustomPlot::rpQueuedReplot);
  });
  connect(&acq_, &TController::framesRead, this, &TAcquisitionPanel::showFrame);
  connect(&acq_, &TController::stateChanged, this, &TAcquisitionPanel::showState);
  connect(&acq_, &TController::linkGone, this, &TAcquisitionPanel::LINKGONE);
  connect(&acq_, &TController::linkStatusChanged, this, &TAcquisitionPanel::SHOWLINKSTATUS);
}

void TAcquisitionPanel::showFrame() {
  // A spoiled frame shows what was read of it (0 for the rest) but was not recorded.
  const state::DATA_T& d = acq_.reader().measurement().CURDATA;
  c_.XOut->setText(acquire::XTEXT(d));
  c_.IEdit->setText(acquire::ITEXT(d));
  QString status;
  // When STATUSTEXT returns false the earlier status text stays in the read-out.
  if (acquire::STATUSTEXT(d.STATUS, status)) c_.Status->setText(status);
}

void TAcquisitionPanel::showState() {
  c_.StartButton->setCaption(acq_.RUNNING() ? QStringLiteral("Stop") : QStringLiteral("Start"));
  c_.InitposButton->setColor(acq_.RESETB() ? clRed : clSilver);
  if (stateShown_) stateShown_();
}

// Runs the whole search before it returns. BEGINSEARCH has to come first, since it clears a cancel
// left from an earlier search or from closing the window. Without a form nothing is shown and the
// cancel callback keeps answering false.
bool TAcquisitionPanel::SEARCHINSTRUMENT(Tconnectform* form) {
  // The Connecting window names each port as the search reaches it and offers Cancel.
  if (form) form->BEGINSEARCH();
  const bool found = acq_.SEARCHINSTRUMENT(
      [form](const QString& name, int32_t remaining) {
        if (form) form->SHOWSEARCH(name, remaining);
      },
      [form] { return form && form->cancelRequested; });
  // An empty name is what makes SHOWRESULT say that no instrument was found.
  if (form) form->SHOWRESULT(found ? acq_.link().DEVICE : QString());
  return found;
}

bool TAcquisitionPanel::SEARCHAGAIN(Tconnectform* form) {
  if (form) {
    // Shown before the search starts, because the form repaints its progress text only while it is
    // visible.
    form->show();
    form->raise();
  }
  const bool found = SEARCHINSTRUMENT(form);
  if (form) form->hide();
  return found;
}

// Reconnect is not in this list: LINKGONE and RECONNECTED show and hide it, so it stays usable
// while these controls are off.
void TAcquisitionPanel::SETINSTRUMENTCONTROLS(bool enabled) {
  for (QWidget* w :
       std::initializer_list<QWidget*>{c_.InitposButton, c_.RateButton, c_.MoveButton, c_.StepsizeButton,
                                       c_.StartButton, c_.RateEdit, c_.MoveEdit, c_.StepsizeEdit})
    w->setEnabled(enabled);
}

void TAcquisitionPanel::LINKGONE() {
  SHOWMOVEOFFER(TMoveOffer::Move);
  SETINSTRUMENTCONTROLS(false);
  c_.ReconnectButton->show();
}

void TAcquisitionPanel::RECONNECTED() {
  c_.ReconnectButton->hide();
  SETINSTRUMENTCONTROLS(true);
}

void TAcquisitionPanel::SHOWLINKSTATUS() {
  const QString text = acq_.LINKSTATUSTEXT();
  QLabel* label = c_.LinkStatusLabel;
  if (label->text() != text) label->setText(text);
  label->setToolTip(text);  // the whole text where the line is too short for it
  label->setVisible(!text.isEmpty());
  // The text makes room for Reconnect while it is offered.
  label->resize(c_.ReconnectButton->isVisible() ? 440 : 576, label->height());
}

// Unchanged keeps the present caption, so a caller with nothing new to offer does not disturb it.
void TAcquisitionPanel::SHOWMOVEOFFER(TMoveOffer offer) {
  if (offer != TMoveOffer::Unchanged)
    c_.MoveButton->setCaption(offer == TMoveOffer::Stop ? QStringLiteral("Stop") : QStringLiteral("Move"));
}

// Empties the plotted series only; the stored samples and the axis ranges are not touched here.
void TAcquisitionPanel::CLEARPROFILE() {
  c_.IChart->IChartLineSeries->setActive(true);
  c_.IChart->IChartLineSeries->clear();
}

}  // namespace app::acquisitionpanel
