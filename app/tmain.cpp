#include "app/tmain.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>
#include <cstdio>

#include "app/dialogs.h"
#include "app/formtable.h"
#include "app/memory.h"
#include "files/droppedfile.h"
#include "files/imagename.h"
#include "state/measurement.h"

using state::BBS;

namespace {
void terminateProcess(int code) {
  std::fflush(nullptr);
  ::_exit(code);
}
}  // namespace

// ---------------------------------------------------------------------------
// Window construction

Tmain::Tmain(state::TMeasurement& measurement, app::dialogs::TDialogs& dialogs, Tconnectform* connecting,
             velma::link::comusb::TComUsb* link, QWidget* parent)
    : QWidget(parent),
      connectForm(connecting),
      TERMINATE(terminateProcess),
      PICTURECLOCK(files::imagename::NOW),
      meas_(measurement),
      dialogs_(dialogs),
      ownLink_(link != nullptr ? nullptr : std::make_unique<velma::link::comusb::TComUsb>()),
      acq_(
          std::make_unique<acquire::TController>(measurement, link != nullptr ? *link : *ownLink_, journal)) {
  // Measurement files can be dropped onto the window (see dropEvent).
  setAcceptDrops(true);
  setWindowTitle(QStringLiteral("Velmarisonde"));
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(15);
  setFont(f);

  buildForm();
  buildMenuBar();

  Timer = new QTimer(this);
  Timer->setInterval(100);
  StartupTimer = new QTimer(this);
  StartupTimer->setInterval(100);

  // The stored settings come in before their edits are wired: loading them
  // stores and redraws nothing.
  experiment_ =
      std::make_unique<app::experiment::TExperimentEdits>(LambdaEdit, DistanceEdit, ApertureEdit, this);
  app::formtable::WIRE(*this);
  connect(ReconnectButton, &QPushButton::clicked, this, &Tmain::ReconnectButtonClick);
  connect(Timer, &QTimer::timeout, this, &Tmain::TimerTimer);
  connect(StartupTimer, &QTimer::timeout, this, &Tmain::StartupTimerTimer);
  IChart->onDrag = [this](chart::TConstantLine* line, QPointF& p) {
    ChartToolsetDataPointDragToolDrag(line, p);
  };
  chartPanel_ = makeChartPanel();
  IChart->OnAfterDraw = [this](QCPPainter* p) { IChartAfterDraw(p); };

  // A sample after Stop belongs to the stopped run's tail (see TimerTimer).
  connect(acq_.get(), &acquire::TController::sampleRecorded, this, [this] {
    if (!acq_->RUNNING()) tailArrived_ = true;
    SHOWTITLE();
  });
  connect(acq_.get(), &acquire::TController::stateChanged, this, &Tmain::SHOWTITLE);
  panel_ = std::make_unique<app::acquisitionpanel::TAcquisitionPanel>(
      *acq_,
      app::acquisitionpanel::TCONTROLS{StartButton, InitposButton, MoveButton, RateButton, StepsizeButton,
                                       ReconnectButton, RateEdit, MoveEdit, StepsizeEdit, XOut, IEdit, Status,
                                       LinkStatusLabel, IChart},
      [this] {
        SETAUTOFITBUTTON();
        SHOWFITFOLDER();
        showEndedRun();
      });
  fits_.RUNNING = [this] { return acq_->RUNNING(); };
  FormCreate();
  // The start-up timer counts from the moment the window has been built.
  StartupTimer->start();
}

void Tmain::buildForm() {
  // The form at its written size under the menu bar; the window manager
  // places the window (or the stored place is given back before it shows).
  form_ = new QWidget(this);
  form_->resize(1047, 764);
  formLayout_ = new app::formlayout::TFormLayout(form_, QSize(1047, 764));

  // The controls in creation order: the written form with Auto fit, the
  // link's status and Reconnect, then the experiment settings and Fit
  // folder (see formtable).
  app::formtable::BUILDFORM(*this);
  app::acquisitionpanel::BUILDLINKCONTROLS(form_, LinkStatusLabel, ReconnectButton);
  formLayout_->place(LinkStatusLabel, LinkStatusLabel->geometry(), app::formlayout::OWNSIZE);
  formLayout_->place(ReconnectButton, ReconnectButton->geometry(), app::formlayout::RIGHT);
  app::formtable::BUILDSETTINGS(*this);
  formLayout_->setShrink(app::formtable::SHRINK(*this, meas_.EVAULB));
  app::formtable::SETTABORDER(*this, false);
  RedrawButton->setFocus();
}

// The menu bar above the form; the window is as large as the form at its
// written size and the menu bar.
void Tmain::buildMenuBar() {
  app::menubar::THANDLERS handlers;
  handlers.recentFiles = app::memory::RECENT;
  handlers.openRecent = [this](const QString& file) { OPENFROMOUTSIDE(file); };
  handlers.exportChart = [this] { EXPORTCHART(); };
  handlers.keys = [this] { showKeys(); };
  handlers.about = [this] { showAbout(); };
  menu_ = app::menubar::BUILDMENU(this,
                                  {RedrawButton, SaveButton, SaveimageButton, FitFolderButton, QuitButton,
                                   AutofitButton, FitButton, FitButton2, FresnelButton},
                                  handlers);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->setMenuBar(menu_.bar);
  outer->addWidget(form_);
  resize(1047, 764 + menu_.bar->sizeHint().height());
}

Tmain::~Tmain() {
  // The window's own parts go after this body, in ~QWidget, which hides the
  // window first: an edit losing the focus then still signals its handlers
  // here, on a window that is no longer a Tmain. Nothing of the window
  // listens any more from now on.
  for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void Tmain::INITVALUES() {
  meas_.INITFOLDERS();
  saveDialogInitialDir = meas_.SAVEDIRECTORY;
  FitButton->setCaption(QStringLiteral("Fit 1"));
  FitButton2->setCaption(QStringLiteral("Fit 2"));
  // Last: prepare the fitting subsystem (fit containers, then the Fresnel table).
  INITFIT();
}

void Tmain::FormCreate() {
  INITVALUES();
  if (meas_.EVAULB) return;  // evaluation mode: no instrument, the poll timer stays off
  ACQUISITIONSTART();
}

void Tmain::StartupTimerTimer() {
  StartupTimer->stop();  // runs once; no second tick while the folder dialog is open
  if (meas_.EVAULB) {
    if (connectForm) connectForm->hide();
    app::formtable::EVALUATIONLAYOUT(*this);
  }
  // measures/ beside the program, unless that is an installed (read-only)
  // folder: then the user's documents folder.
  // The folder chosen last comes first, while it exists.
  const QString last = app::memory::LASTFOLDER();
  const QString initial = last.isEmpty() ? meas_.QUESTIONFOLDER() : last + QLatin1String(BBS);
  const QString chosen = dialogs_.selectDirectory(this, QStringLiteral("Select Measure Directory"), initial);
  if (!chosen.isEmpty()) {
    app::memory::STOREFOLDER(chosen);
    meas_.SAVEDIRECTORY = chosen + QLatin1String(BBS);
    meas_.IMAGEDIRECTORY = chosen + QLatin1String(BBS);
    // Save opens where the user works, not beside the program (which may
    // be a read-only installation folder).
    saveDialogInitialDir = meas_.SAVEDIRECTORY;
  }
  // A run that a crash or a power cut ended is offered back first.
  if (!meas_.EVAULB) OFFERJOURNAL();
  // A file named on the command line opens now, as if picked with ReLoad.
  if (!startupFile.isEmpty()) {
    const QString name = startupFile;
    startupFile.clear();
    OPENFROMOUTSIDE(name);
  }
}

// Quit and the close box: the save question, the stop commands for the
// instrument, then the process ends at once. Returns false when the user's
// Yes to the save question was followed by a failed or cancelled save: then
// the program stays open with its samples.
bool Tmain::shutdown() {
  if (!SAVEQUESTION()) return false;
  rememberWindow();
  // Saved or deliberately discarded: the journal of the run is no longer needed.
  journal.remove();
  stopInstrument();
  TERMINATE(0);
  return true;
}

// The stop commands, then the port closed: its lock file goes with it, so
// the next user of the PC can open the port.
void Tmain::stopInstrument() {
  if (meas_.EVAULB) return;
  ACQUISITIONSTOP();
  acq_->link().ENDUSB();
}

void Tmain::endFromOutside() {
  rememberWindow();
  if (meas_.SAVEREQUEST)
    journal.flush(true);
  else
    journal.remove();
  stopInstrument();
}

void Tmain::endOnSignal(int signo) {
  endFromOutside();
  TERMINATE(128 + signo);
}

void Tmain::QuitButtonClick() { shutdown(); }

void Tmain::rememberWindow() const { app::memory::STOREWINDOW(*this); }

void Tmain::SHOWTITLE() {
  const bool live = measurementFile.isEmpty() && (acq_->RUNNING() || meas_.DATANUM > 0);
  setWindowTitle(app::menubar::TITLE(measurementFile, live));
  setWindowModified(meas_.SAVEREQUEST && meas_.DATANUM > 0);
}

void Tmain::showKeys() { dialogs_.information(this, app::menubar::KEYSTEXT()); }

void Tmain::showAbout() {
  dialogs_.about(this, QStringLiteral("About Velmarisonde"), app::menubar::ABOUTTEXT());
}

void Tmain::FormClose() { shutdown(); }

void Tmain::closeEvent(QCloseEvent* event) {
  // The process normally ends inside FormClose; reaching here means it stays.
  FormClose();
  event->ignore();
}

// ---------------------------------------------------------------------------
// Experiment settings (wavelength and slit-sensor distance)

void Tmain::ExperimentEditChange() {
  experiment_->CHANGED();
  // b and g on the chart follow the settings at once.
  IChart->replot();
}

// A measurement file dropped on the window opens as with ReLoad.
void Tmain::dragEnterEvent(QDragEnterEvent* event) {
  if (!files::droppedfile::LOCALFILE(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Tmain::dropEvent(QDropEvent* event) {
  const QString name = files::droppedfile::LOCALFILE(event->mimeData());
  if (name.isEmpty()) return;
  event->acceptProposedAction();
  // The save question and the messages are modal: they open after the drop
  // has finished, so the file manager that started the drag is not held.
  QTimer::singleShot(0, this, [this, name] { OPENFROMOUTSIDE(name); });
}
