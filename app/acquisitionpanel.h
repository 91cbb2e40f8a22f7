// The window's face of the acquisition controller: the controller's state,
// frames and link text shown in the acquisition controls (Start's caption,
// Init position's face, Move's offer, the read-outs, the link's status line,
// Reconnect and which controls may send), and the port search shown in the
// Connecting window. It decides nothing: the controller does, and the
// window's handlers read the edits and call the controller.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <functional>

#include "acquire/controller.h"
#include "app/connectform.h"
#include "app/controls.h"
#include "chart/ichart.h"

namespace app::acquisitionpanel {

// The acquisition controls of the window (its members; they outlive the panel).
struct TCONTROLS {
  app::controls::TCDButton *StartButton, *InitposButton, *MoveButton, *RateButton, *StepsizeButton,
      *ReconnectButton;
  app::controls::TFloatSpinEdit *RateEdit, *MoveEdit, *StepsizeEdit;
  QLineEdit *XOut, *IEdit, *Status;
  QLabel* LinkStatusLabel;
  chart::TIChart* IChart;
};

// The link's status line above the chart and Reconnect right of it, made on
// the window, hidden until there is something to say or to offer. The status
// line says what went wrong on the link (frames dropped during the run, an
// instrument gone silent) and never takes the focus.
void BUILDLINKCONTROLS(QWidget* window, QLabel*& status, app::controls::TCDButton*& reconnect);

class TAcquisitionPanel : public QObject {
  Q_OBJECT
 public:
  // Shows from now on what the controller says: a recorded sample on the
  // chart, the last frame's X, I and status in the read-outs, the state in
  // Start's caption and Init position's face (then stateShown, the window's
  // part), a lost link (LINKGONE) and the link text (SHOWLINKSTATUS). The
  // controller (the window's) outlives the panel.
  TAcquisitionPanel(acquire::TController& acq, const TCONTROLS& c, std::function<void()> stateShown);

  // The search for the instrument, named port by port in the Connecting
  // window `form` (nullptr: none) with its Cancel; true when it was found and
  // the first commands were sent.
  bool SEARCHINSTRUMENT(Tconnectform* form);
  // Reconnect's search: the Connecting window shown for it and hidden after.
  bool SEARCHAGAIN(Tconnectform* form);
  // The controls that send to the instrument.
  void SETINSTRUMENTCONTROLS(bool enabled);
  // The port failed: the controls that send are off, Move offers a motion,
  // Reconnect is offered.
  void LINKGONE();
  // Reconnect found the instrument: it goes, the controls send again.
  void RECONNECTED();
  // Shows the controller's link text in the status line (hidden when
  // empty), making room for Reconnect while it is offered.
  void SHOWLINKSTATUS();
  // Move's caption as a tick (or a sent motion) offers it.
  void SHOWMOVEOFFER(acquire::TMoveOffer offer);
  // A run begins: the profile on the chart is emptied and takes the samples.
  void CLEARPROFILE();

 private:
  void showFrame();
  void showState();

  acquire::TController& acq_;
  TCONTROLS c_;
  std::function<void()> stateShown_;
};

}  // namespace app::acquisitionpanel
