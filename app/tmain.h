// The main window: every control, dialog and timer of the program and every
// event handler. The handlers read the controls, call the plain modules
// (measurement state, files, fits, instrument link) and show the result.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "acquire/controller.h"
#include "acquire/journal.h"
#include "app/acquisitionpanel.h"
#include "app/chartpanel.h"
#include "app/connectform.h"
#include "app/controls.h"
#include "app/dialogs.h"
#include "app/experiment.h"
#include "app/fitview.h"
#include "app/formlayout.h"
#include "app/menubar.h"
#include "app/tfitfolder.h"
#include "chart/ichart.h"
#include "chart/overlay.h"
#include "fit/autofit.h"
#include "fit/fitresult.h"
#include "fit/fitunit.h"
#include "fit/workflow.h"
#include "link/comusb.h"

class QCPPainter;

class Tmain : public QWidget {
  Q_OBJECT
 public:
  // The window works on `measurement` and asks its questions through
  // `dialogs`; both belong to the caller and outlive the window. The
  // Connecting window `connecting` (made by main before the window; nullptr:
  // none) shows the port search and goes once the start-up is done. The
  // instrument is reached over `link` (the caller's, outliving the window;
  // nullptr: a link of the window's own).
  Tmain(state::TMeasurement& measurement, app::dialogs::TDialogs& dialogs, Tconnectform* connecting = nullptr,
        velma::link::comusb::TComUsb* link = nullptr, QWidget* parent = nullptr);
  ~Tmain() override;

  Tconnectform* connectForm;
  // The written form (every control below, placed by formLayout()) under
  // the menu bar; the form has the written size 1047 × 764 when the window
  // is as large as written.
  QWidget* form() const { return form_; }
  app::formlayout::TFormLayout& formLayout() const { return *formLayout_; }
  // The menu bar and its actions (app/menubar.h).
  const app::menubar::TMENU& menu() const { return menu_; }
  // The title names the profile on the chart and marks it unsaved; called
  // wherever the file or the unsaved state changes.
  void SHOWTITLE();
  // Stores the window's size, place and maximised state for the next start.
  void rememberWindow() const;
  // Help › Keyboard shortcuts and Help › About Velmarisonde.
  void showKeys();
  void showAbout();
  // Ends the process at once with the given exit code; tests replace it.
  std::function<void(int)> TERMINATE;
  // The measurement the window shows and records into.
  state::TMeasurement& measurement() const { return meas_; }
  // The acquisition: its state (RUNNING, RESETB), its reader and its link.
  acquire::TController& acquisition() const { return *acq_; }

  // The controls of the written form, by kind; formtable builds them in
  // their creation (= tab) order. X zero stays hidden, keeping its place.
  app::controls::TCDButton *RateButton, *MoveButton, *InitposButton, *QuitButton, *SaveimageButton,
      *StartButton, *SaveButton, *RedrawButton, *SelectXButton, *XzeroButton, *getposButton, *StepsizeButton,
      *FitButton, *FitescButton, *FitButton2, *FitescButton2, *FresnelButton, *FresnelescButton;
  app::controls::TFloatSpinEdit *RateEdit, *MoveEdit, *ImaxEdit, *IminEdit, *XmaxEdit, *XminEdit,
      *StepsizeEdit;
  QLineEdit *XOut, *Status, *IEdit;
  QLabel* xposLabel;
  chart::TIChart* IChart;
  // Acquisition mode: the link's status line above the chart and Reconnect,
  // offered while no instrument is connected (see acquisitionpanel).
  QLabel* LinkStatusLabel;
  app::controls::TCDButton* ReconnectButton;
  // Auto fit (Alt+A): the samples in the X range with the model they show.
  app::controls::TCDButton* AutofitButton;
  // The experiment settings: laser wavelength (nm) and slit-sensor distance
  // (mm); empty or 0: not set; kept across program starts (see experiment).
  QLabel *LambdaLabel, *DistanceLabel, *ApertureLabel;
  QLineEdit *LambdaEdit, *DistanceEdit, *ApertureEdit;
  // The automatic fits of a folder's profiles in a table; offered while no
  // run or pick dialogue is going on.
  app::controls::TCDButton* FitFolderButton;

  // Components without a window.
  QTimer* Timer;         // acquisition poll, 100 ms, off until the instrument start-up
  QTimer* StartupTimer;  // start-up, 100 ms, runs once
  // The moment of a picture's export (local time; tests give a fixed one).
  std::function<QDateTime()> PICTURECLOCK;
  QString saveDialogInitialDir;
  QString openDialogInitialDir;
  // File name (without folder) the samples on the chart were loaded from or
  // last saved to; empty for a live measurement.
  QString measurementFile;
  // The journal of the live run (acquisition mode): every recorded sample
  // until the run's samples are saved or discarded.
  acquire::journal::TJournal journal;

  // Creation and shutdown.
  void FormCreate();
  void FormClose();
  void QuitButtonClick();
  // The program is told to end from outside (SIGTERM, SIGHUP, SIGINT):
  // nobody is there to answer the save question, so unsaved samples stay in
  // the run's journal (offered at the next start); the stop commands go out,
  // the port and its lock are closed and the process ends with 128 + signo.
  void endOnSignal(int signo);
  // The same without ending the process: for a way out that ends it anyway
  // (a lost display, on which the system's window layer calls exit()).
  void endFromOutside();
  void StartupTimerTimer();
  void INITVALUES();
  void INITFIT();  // fit containers and the Fresnel table

  // Acquisition start-up (instrument search, first commands, poll timer on)
  // and the stop commands at exit.
  void ACQUISITIONSTART();
  void ACQUISITIONSTOP() { acq_->reader().STOPCOMMANDS(); }

  // Acquisition and stage (acquisition mode): the handlers read the edits and
  // call the controller; the panel shows what follows (acquisitionpanel).
  void TimerTimer();
  void READUSB() { acq_->READUSB(); }
  void StartButtonClick();
  void InitposButtonClick();
  void INITPOS() { acq_->INITPOS(); }
  void MoveButtonClick();
  void RateButtonClick();
  void RateEditKeyPress(QChar key);
  void RateEditMouseUp() { acq_->SENDRATE(RateEdit->number()); }
  void MoveEditChange() {}
  void MoveEditKeyPress(QChar) {}
  void MoveEditMouseUp() {}
  void StepsizeButtonClick();
  void StepsizeEditKeyPress(QChar key);
  void StepsizeEditMouseUp() { acq_->SENDSTEP(StepsizeEdit->number()); }
  void SHOWLINKSTATUS() { panel_->SHOWLINKSTATUS(); }
  bool SEARCHINSTRUMENT() { return panel_->SEARCHINSTRUMENT(connectForm); }
  void ReconnectButtonClick();
  void LINKGONE() { panel_->LINKGONE(); }
  // Ends a run: the stop commands; frames recorded before them still come.
  // full: the sample list is full (said in the status strip).
  void STOPRUN(bool full) { acq_->STOPRUN(full); }
  void SETINSTRUMENTCONTROLS(bool enabled) { panel_->SETINSTRUMENTCONTROLS(enabled); }
  // Offers a journal left behind by a run that did not end (after the
  // folder question at start).
  void OFFERJOURNAL();

  // The chart's ranges, marker lines and interval zoom: the handlers hand
  // over to the chart panel (app/chartpanel.h says what each does).
  void LOADDRAW(const std::vector<state::DATA_T>& samples) { chartPanel_->LOADDRAW(samples); }
  void REDRAW() { chartPanel_->REDRAW(); }
  void SETXMAX() { chartPanel_->SETXMAX(); }
  void SETIMAX() { chartPanel_->SETIMAX(); }
  void SETIMIN() { chartPanel_->SETIMIN(); }
  void ImaxEditKeyPress(QChar key) { chartPanel_->ImaxEditKeyPress(key); }
  void ImaxEditMouseUp() { chartPanel_->ImaxEditMouseUp(); }
  void IminEditKeyPress(QChar key) { chartPanel_->IminEditKeyPress(key); }
  void IminEditMouseUp() { chartPanel_->IminEditMouseUp(); }
  void XmaxEditKeyPress(QChar key) { chartPanel_->XmaxEditKeyPress(key); }
  void XmaxEditMouseUp() { chartPanel_->XmaxEditMouseUp(); }
  void XminEditKeyPress(QChar key) { chartPanel_->XminEditKeyPress(key); }
  void XminEditMouseUp() { chartPanel_->XminEditMouseUp(); }
  void ChartToolsetDataPointDragToolDrag(chart::TConstantLine* l, QPointF& p) {
    chartPanel_->ChartToolsetDataPointDragToolDrag(l, p);
  }
  void getposButtonClick() { chartPanel_->getposButtonClick(); }
  void SelectXButtonClick() { chartPanel_->SelectXButtonClick(); }
  int32_t GETPOS() { return chartPanel_->GETPOS(); }

  // Measurement files and pictures.
  void SaveButtonClick();
  void RedrawButtonClick();
  enum class TSaveResult { Saved, Cancelled, Failed };
  TSaveResult SAVEFILEP();
  // Asks about unsaved samples; false when the action that asked must not go
  // on (Yes, then the save was cancelled or failed).
  bool SAVEQUESTION();
  // Reads a measurement file and shows it, with ReLoad's messages; a file
  // that cannot be read leaves the measurement on screen as it was.
  void OPENMEASUREMENT(const QString& name);
  // A file given on the command line or dropped on the window: ReLoad
  // without its file dialog (nothing during a run; the save question first).
  void OPENFROMOUTSIDE(const QString& name);
  // The file named on the command line, opened once the start-up (with its
  // folder question) is done; empty for none.
  QString startupFile;
  void SaveimageButtonClick();
  // File › Export… (Ctrl+E): the chart as shown, caption included, to PDF,
  // SVG or PNG (at a chosen resolution) through a save dialog that offers
  // the measurement folder and the profile's name.
  void EXPORTCHART();
  // The resolutions an exported PNG may have (600 dpi of a large chart is
  // already some 10000 pixels wide).
  static constexpr int EXPORTDPIMIN = 30, EXPORTDPIMAX = 600;

  // Fits.
  void FitFolderButtonClick();
  // The folder table of the last Fit folder (nullptr when none is open).
  app::fitfolder::TFitFolder* fitFolderTable() const { return fitFolder_.data(); }
  void FitButtonClick();
  void FitButton2Click();
  void FitescButtonClick();
  void FitescButton2Click();
  void FresnelButtonClick();
  void FresnelescButtonClick();
  // Auto fit: the workflows reset, then the samples inside the X range fitted
  // with the model chosen from them; curve, formula and result lines like
  // Fit 1 / Fit 2 (the edge's like the Fresnel fit's). Offered while a
  // profile is shown and no run or pick dialogue goes on.
  void AutofitButtonClick();
  bool AUTOFITALLOWED() const;
  void SETAUTOFITBUTTON();
  void GETFITINTERVAL();
  void FITP();
  void IChartAfterDraw(QCPPainter* painter);
  // The experiment settings (app::experiment::TExperimentEdits): λ and L as
  // numbers (0: not set), why they give none, a text changed.
  double LAMBDA() const { return experiment_->LAMBDA(); }
  double DISTANCE() const { return experiment_->DISTANCE(); }
  double APERTURE() const { return experiment_->APERTURE(); }
  QStringList EXPERIMENTREFUSALS() const { return experiment_->REFUSALS(); }
  void ExperimentEditChange();
  // Every text line the chart shows over the plot after a fit, in drawing
  // order: the formula lines, then the results, the warnings and, while a
  // picture is exported, its caption.
  // Each line: HTML, its colour, and whether it is one of the formula lines
  // (title font and colour).
  using TOverlayLine = chart::TOVERLAYLINE;
  std::vector<TOverlayLine> OVERLAYTEXT() const;
  // Where the last drawing put the block of added lines (results, warnings,
  // caption), in chart pixels; empty when there was none.
  QRect resultBlockRect() const { return lastResultRect_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  state::TMeasurement& meas_;
  app::dialogs::TDialogs& dialogs_;
  // The fit workflows: steps, results shown, the automatic fit, the straight
  // edge and the fit state (picks, parameters, Fresnel match).
  fit::workflow::TFitWorkflows fits_{meas_};
  // The chart's ranges, marker lines and interval zoom (made in tmain_chart.cpp).
  std::unique_ptr<app::chartpanel::TChartPanel> chartPanel_;
  std::unique_ptr<app::chartpanel::TChartPanel> makeChartPanel();
  // The chart side of the fit workflows, made on the spot.
  app::fitview::TFitView fitView() { return {*IChart, fits_, meas_}; }
  // The pick lines' positions and the X range, for a workflow click.
  fit::workflow::TPICKS picks() const;
  // A workflow click's change shown: lines, curves, buttons, then a redraw
  // when the workflow fitted (a replot otherwise).
  void showClick(const fit::workflow::TCHANGE& change);
  // The chart and the buttons after the controller was reset.
  void showReset();

 public:
  // The three pick workflows as states (fit::workflow::TFitWorkflows). A pick step
  // names the pick the next click confirms; Shown is a finished workflow
  // whose curve is on the chart. Captions, button faces, Esc buttons and the
  // FIT1B/FIT2B/FRESNELB flags follow from the states.
  using TFit1Step = fit::workflow::TFit1Step;
  using TFit2Step = fit::workflow::TFit2Step;
  using TFresnelStep = fit::workflow::TFresnelStep;
  TFit1Step fit1Step() const { return fits_.fit1Step(); }
  TFit2Step fit2Step() const { return fits_.fit2Step(); }
  TFresnelStep fresnelStep() const { return fits_.fresnelStep(); }
  // Every workflow back to idle: curves, marker lines, results and the
  // Fresnel pattern gone, Get position offered again. ReLoad, opening a file
  // from outside, Start and the Esc buttons use it.
  void RESETWORKFLOWS();
  // The result lines and CSV of a finished fit: a snapshot taken when the
  // fit ended (the picks of a later dialogue do not change it); nullptr while
  // no finished fit is shown.
  const fit::fitresult::TRESULT* shownResult() const { return fits_.shownResult(); }
  // The state of the pick workflows: picks, parameters, Fresnel match.
  const fit::fitunit::TFitState& fitState() const { return fits_.fitState(); }
  fit::fitunit::TFitState& fitState() { return fits_.fitState(); }
  // The automatic fit on the chart (its model NONE when no pattern was
  // found); nullptr while none is shown.
  const fit::autofit::TRESULT* autoResult() const { return fits_.autoResult(); }

 private:
  // Buttons, Esc buttons, Get position, curves, Auto fit, Fit folder and the
  // residual strip as the workflows say.
  void SHOWWORKFLOWS();
  // Fit folder is offered while no run and no pick dialogue is going on.
  void SHOWFITFOLDER();
  QPointer<app::fitfolder::TFitFolder> fitFolder_;
  QRect lastResultRect_;
  // True while the Fresnel workflow shows its fitted edge.
  bool edgeFitShown() const { return fits_.edgeFitShown(); }
  // The curves and the residual strip drawn anew (REDRAW).
  void renderFitCurves();
  void renderFresnel();
  void renderEdgeFit();
  void renderResiduals();
  bool shutdown();
  // A run that has just ended (Stop, a full list, a lost link) is shown whole,
  // with the ranges a loaded file gets: the stage may have moved anywhere.
  void showEndedRun();
  void showWholeRun();
  bool wasRunning_ = false;
  bool tailArrived_ = false;  // a stopped run's tail brought samples since the last tick
  // Acquisition mode: the stop commands, then the port and its lock closed.
  void stopInstrument();

  // Writes the result CSV beside a picture; false (with the reason) when it
  // could not be written.
  bool writeResultCsv(const QString& csvName, const QDateTime& when, QString* error);
  std::unique_ptr<app::experiment::TExperimentEdits> experiment_;  // λ and L
  // The form with its controls (formtable), then the menu bar above it.
  void buildForm();
  void buildMenuBar();
  QWidget* form_ = nullptr;
  app::formlayout::TFormLayout* formLayout_ = nullptr;
  app::menubar::TMENU menu_;
  // Set while a picture is rendered: its caption line.
  QString exportCaption_;

  // The acquisition (last: it goes before the journal and the link it uses).
  std::unique_ptr<velma::link::comusb::TComUsb> ownLink_;  // when the caller gave none
  std::unique_ptr<acquire::TController> acq_;
  // Shows the controller's state, frames and link text in the controls.
  std::unique_ptr<app::acquisitionpanel::TAcquisitionPanel> panel_;
};
