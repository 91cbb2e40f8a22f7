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
#include <vector>

#include "acquire/journal.h"
#include "app/connectform.h"
#include "app/controls.h"
#include "app/dialogs.h"
#include "app/tfitfolder.h"
#include "chart/ichart.h"
#include "fit/autofit.h"
#include "fit/fitresult.h"
#include "fit/fitunit.h"

class QCPPainter;

class Tmain : public QWidget {
  Q_OBJECT
 public:
  // The window works on `measurement` and asks its questions through
  // `dialogs`; both belong to the caller and outlive the window. The
  // Connecting window `connecting` (made by main before the window; nullptr:
  // none) shows the port search and goes once the start-up is done.
  Tmain(state::TMeasurement& measurement, dialogs::TDialogs& dialogs, Tconnectform* connecting = nullptr,
        QWidget* parent = nullptr);
  ~Tmain() override;

  Tconnectform* ConnectForm;
  // Ends the process at once with the given exit code; tests replace it.
  std::function<void(int)> TERMINATE;
  // The measurement the window shows and records into.
  state::TMeasurement& Measurement() const { return meas_; }

  // The controls of the written form, by kind; formtable builds them in
  // their creation (= tab) order. X zero stays hidden, keeping its place.
  controls::TCDButton *RateButton, *MoveButton, *InitposButton, *QuitButton, *SaveimageButton, *StartButton,
      *SaveButton, *RedrawButton, *SelectXButton, *XzeroButton, *getposButton, *StepsizeButton, *FitButton,
      *FitescButton, *FitButton2, *FitescButton2, *FresnelButton, *FresnelescButton;
  controls::TFloatSpinEdit *RateEdit, *MoveEdit, *ImaxEdit, *IminEdit, *XmaxEdit, *XminEdit, *StepsizeEdit;
  QLineEdit *XOut, *Status, *IEdit;
  QLabel* xposLabel;
  chart::TIChart* IChart;
  // Acquisition mode: a small text above the chart that says what went wrong
  // on the link (frames dropped during the run, an instrument gone silent).
  // Hidden while there is nothing to say; never takes the focus.
  QLabel* LinkStatusLabel;
  // Acquisition mode: searches the ports for the instrument again; offered
  // (right of LinkStatusLabel) while no instrument is connected.
  controls::TCDButton* ReconnectButton;
  // Auto fit (Alt+A): the samples in the X range with the model they show.
  controls::TCDButton* AutofitButton;
  // The experiment settings: laser wavelength (nm) and slit-sensor distance
  // (mm); empty or 0: not set; kept across program starts (see experiment).
  QLabel *LambdaLabel, *DistanceLabel;
  QLineEdit *LambdaEdit, *DistanceEdit;
  // The automatic fits of a folder's profiles in a table; offered while no
  // run or pick dialogue is going on.
  controls::TCDButton* FitFolderButton;

  // Components without a window.
  QTimer* Timer;         // acquisition poll, 100 ms, off until the instrument start-up
  QTimer* StartupTimer;  // start-up, 100 ms, runs once
  // The moment of a picture's export (local time; tests give a fixed one).
  std::function<QDateTime()> PICTURECLOCK;
  QString SaveDialogInitialDir;
  QString OpenDialogInitialDir;
  // File name (without folder) the samples on the chart were loaded from or
  // last saved to; empty for a live measurement.
  QString MeasurementFile;
  // The journal of the live run (acquisition mode): every recorded sample
  // until the run's samples are saved or discarded.
  journal::TJournal Journal;

  // Creation and shutdown.
  void FormCreate();
  void FormClose();
  void QuitButtonClick();
  void StartupTimerTimer();
  void INITVALUES();
  void INITFIT();  // fit containers and the Fresnel table

  // Acquisition start-up (instrument search, first commands, poll timer on)
  // and the stop commands at exit.
  void ACQUISITIONSTART();
  void ACQUISITIONSTOP();

  // Acquisition and stage (acquisition mode).
  void TimerTimer();
  void READUSB();
  void StartButtonClick();
  void InitposButtonClick();
  void INITPOS();
  void MoveButtonClick();
  void RateButtonClick();
  void RateEditKeyPress(QChar key);
  void RateEditMouseUp();
  void MoveEditChange();
  void MoveEditKeyPress(QChar key);
  void MoveEditMouseUp();
  void StepsizeButtonClick();
  void StepsizeEditKeyPress(QChar key);
  void StepsizeEditMouseUp();
  // After each tick's read: the silence watch (frames are expected during a
  // run, a homing drive or a stage motion; about 2 s without a whole frame is
  // said in LinkStatusLabel) and the dropped-frame count.
  void WATCHLINK(bool wholeFrame);
  QString LINKSTATUSTEXT() const;
  // The search for the instrument with the Connecting window (start-up and
  // Reconnect); true when it was found and the first commands were sent.
  bool SEARCHINSTRUMENT();
  void ReconnectButtonClick();
  // The port failed (pulled cable, device gone): the port is closed already;
  // a run or a motion ends, its samples stay, and Reconnect is offered.
  void LINKGONE();
  // Ends a run: the stop commands; frames recorded before them still come.
  // full: the sample list is full (said in the status strip).
  void STOPRUN(bool full);
  // The controls that send to the instrument.
  void SETINSTRUMENTCONTROLS(bool enabled);
  // Offers a journal left behind by a run that did not end (after the
  // folder question at start).
  void OFFERJOURNAL();

  // Chart ranges and redraw. LOADDRAW puts a record (read from a file or
  // restored) into the list, the chart and the range edits.
  void LOADDRAW(const std::vector<state::DATA_T>& samples);
  void REDRAW();
  void SETXMAX();
  void SETIMAX();
  void SETIMIN();
  void ImaxEditKeyPress(QChar key);
  void ImaxEditMouseUp();
  void IminEditKeyPress(QChar key);
  void IminEditMouseUp();
  void XmaxEditKeyPress(QChar key);
  void XmaxEditMouseUp();
  void XminEditKeyPress(QChar key);
  void XminEditMouseUp();

  // Marker lines, read-out and interval zoom.
  void ChartToolsetDataPointDragToolDrag(chart::TConstantLine* line, QPointF& point);
  void getposButtonClick();
  void SelectXButtonClick();
  int32_t GETPOS();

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
  QString StartupFile;
  void SaveimageButtonClick();

  // Fits.
  void FitFolderButtonClick();
  // The folder table of the last Fit folder (nullptr when none is open).
  fitfolder::TFitFolder* FitFolderTable() const { return fitFolder_.data(); }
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
  // The settings as numbers, 0 when not set (empty, 0, or not a number).
  double LAMBDA() const;
  double DISTANCE() const;
  // Physical limits of the settings: a text outside them gives no b or g.
  static constexpr double LAMBDAMIN = 200, LAMBDAMAX = 2000;      // nm
  static constexpr double DISTANCEMIN = 10, DISTANCEMAX = 20000;  // mm
  // Why λ or L gives no number, one line each (empty: both usable or unset).
  QStringList EXPERIMENTREFUSALS() const;
  void ExperimentEditChange();
  // Every text line the chart shows over the plot after a fit, in drawing
  // order: the formula lines, then the results, the warnings and, while a
  // picture is exported, its caption.
  struct TOverlayLine {
    QString html;
    QColor color;
    bool written;  // one of the formula lines (title font and colour)
  };
  std::vector<TOverlayLine> OVERLAYTEXT() const;
  // Where the last drawing put the block of added lines (results, warnings,
  // caption), in chart pixels; empty when there was none.
  QRect ResultBlockRect() const { return lastResultRect_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  state::TMeasurement& meas_;
  dialogs::TDialogs& dialogs_;
  // The picks, parameters and Fresnel match of the pick workflows.
  fitunit::TFitState fit_;
  controls::TCDButton* makeButton(const QString& caption, int left, int top, int width, int height);
  // The interval zoom: true from the first Select X click (the interval
  // lines shown) until the second applies the interval; the button's
  // caption and face follow it (SHOWSELECTX).
  bool pickingInterval_ = false;
  void SHOWSELECTX();
  // Shared steps of the Fit 1 and Fit 2 dialogues: the start (curves emptied,
  // interval lines placed, button red, its Esc shown) and the interval pick.
  void beginFitPicks();
  void confirmFitInterval();

 public:
  // The three pick workflows as states. A pick step names the pick the next
  // click confirms; Shown is a finished workflow whose curve is on the chart.
  // Captions, button faces, Esc buttons and the FIT1B/FIT2B/FRESNELB flags
  // follow from the states (SHOWWORKFLOWS).
  enum class TFit1Step { Idle, Interval, MaxPos, MaxValue, MinPos, Shown };
  enum class TFit2Step { Idle, Interval, MaxPos, Min1, Min2, Shown };
  enum class TFresnelStep { Idle, MaxP1, MaxP2, Bg, Shown };
  TFit1Step Fit1Step() const { return fit1Step_; }
  TFit2Step Fit2Step() const { return fit2Step_; }
  TFresnelStep FresnelStep() const { return fresnelStep_; }
  // Every workflow back to idle: curves, marker lines, results and the
  // Fresnel pattern gone, Get position offered again. ReLoad, opening a file
  // from outside, Start and the Esc buttons use it.
  void RESETWORKFLOWS();
  // The result lines and CSV of a finished fit: a snapshot taken when the
  // fit ended (the picks of a later dialogue do not change it); nullptr while
  // no finished fit is shown.
  const fitresult::TRESULT* ShownResult() const { return hasResult_ ? &shownResult_ : nullptr; }
  // The state of the pick workflows: picks, parameters, Fresnel match.
  const fitunit::TFitState& FitState() const { return fit_; }
  fitunit::TFitState& FitState() { return fit_; }
  // The automatic fit on the chart (its model NONE when no pattern was
  // found); nullptr while none is shown.
  const autofit::TRESULT* AutoResult() const { return autoShown_ ? &auto_ : nullptr; }

 private:
  void SHOWWORKFLOWS();
  // Fit folder is offered while no run and no pick dialogue is going on.
  void SHOWFITFOLDER();
  // A pick step of Fit 1, Fit 2 or Fresnel is going on.
  bool PICKING() const;
  QPointer<fitfolder::TFitFolder> fitFolder_;
  TFit1Step fit1Step_ = TFit1Step::Idle;
  TFit2Step fit2Step_ = TFit2Step::Idle;
  TFresnelStep fresnelStep_ = TFresnelStep::Idle;
  fitresult::TRESULT shownResult_;
  bool hasResult_ = false;
  QRect lastResultRect_;
  // The straight edge fitted after the Fresnel picks: its parameters (I0,
  // edge, w, A at 1..4) and lit side, for its curve.
  double edgeB_[6] = {};
  int edgeSide_ = 1;
  void FITEDGE();
  // True while the Fresnel workflow shows its fitted edge.
  bool edgeFitShown() const;
  // The automatic fit as a state beside the three workflows: shown until a
  // reset or a new dialogue. autoX_/autoY_ are the samples it fitted.
  bool autoShown_ = false;
  autofit::TRESULT auto_;
  std::vector<double> autoX_, autoY_;
  QStringList autoFormula_;  // the formula lines of a slit model
  void dropAutoFit();
  // Lines shared by the fits: the results and warnings of shownResult_, and
  // the straight edge's block under a title line.
  void appendResultLines(std::vector<TOverlayLine>& out) const;
  void appendEdgeLines(std::vector<TOverlayLine>& out, const QString& title) const;
  // The residual strip for the fit shown (hidden when none is).
  void renderResiduals();
  // The X interval the straight edge was fitted on.
  double edgeXlo_ = 0, edgeXhi_ = 0;
  void renderFitCurves();
  void renderFresnel();
  void renderEdgeFit();
  bool shutdown();

  // Silence watch state (acquisition mode).
  QElapsedTimer linkClock;       // monotonic milliseconds since the window was built
  bool moving = false;           // the last whole frame said status 0, or a Move began a motion
  qint64 watchSinceMs = -1;      // link clock when frames became expected, -1: not expected
  qint64 lastWholeMs = -1;       // link clock at the last whole frame, -1: none yet
  QString lastWholeTime;         // local time of day of the last whole frame
  QString watchSinceTime;        // local time of day when the watch began
  bool silent = false;           // the silence is being said
  bool linkLost_ = false;        // the port failed; said until a Reconnect succeeds
  bool notFound_ = false;        // the last search found no instrument
  bool runFull_ = false;         // the last run ended with a full list
  qint64 stopTailUntilMs_ = -1;  // link clock until which a stopped run's tail is taken in
  // Writes the result CSV beside a picture; false (with the reason) when it
  // could not be written.
  bool writeResultCsv(const QString& csvName, const QDateTime& when, QString* error);
  void loadExperimentSettings();
  // Why the text of the λ or L box gives no number; empty when it gives one.
  QString lambdaRefusal() const;
  QString distanceRefusal() const;
  // Marks the λ and L boxes whose text is refused; the reason pops up
  // beside `popup` (nullptr: beside none).
  void markExperimentEdits(QLineEdit* popup);
  // Set while a picture is rendered: its caption line.
  QString exportCaption_;
};
