// The main window: every control, dialog and timer of the program and every
// event handler. The handlers read the controls, call the plain modules
// (measurement state, files, fits, instrument link) and show the result.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "controls.h"
#include "ichart.h"

class QCPPainter;

// The small window shown while the program starts (and, in acquisition mode,
// while it searches for the instrument).
class Tconnectform : public QWidget {
  Q_OBJECT
 public:
  explicit Tconnectform(QWidget* parent = nullptr);
};

namespace app {
// The Connecting window of this process (created by main before Tmain).
extern Tconnectform* connectform;
// Ends the process at once with the given exit code; tests replace it.
extern void (*TERMINATE)(int code);
}  // namespace app

class Tmain : public QWidget {
  Q_OBJECT
 public:
  explicit Tmain(QWidget* parent = nullptr);
  ~Tmain() override;

  // Controls, in creation (= tab) order.
  controls::TCDButton* RateButton;
  controls::TCDButton* MoveButton;
  controls::TCDButton* InitposButton;
  controls::TFloatSpinEdit* RateEdit;
  controls::TFloatSpinEdit* MoveEdit;
  QLineEdit* XOut;
  QLineEdit* Status;
  controls::TCDButton* QuitButton;
  controls::TCDButton* SaveimageButton;
  controls::TCDButton* StartButton;
  controls::TCDButton* SaveButton;
  controls::TFloatSpinEdit* ImaxEdit;
  controls::TFloatSpinEdit* IminEdit;
  chart::TIChart* IChart;
  QLineEdit* IEdit;
  controls::TFloatSpinEdit* XmaxEdit;
  controls::TCDButton* RedrawButton;
  controls::TFloatSpinEdit* XminEdit;
  controls::TCDButton* SelectXButton;
  controls::TCDButton* XzeroButton;
  controls::TCDButton* getposButton;
  QLabel* xposLabel;
  controls::TCDButton* StepsizeButton;
  controls::TFloatSpinEdit* StepsizeEdit;
  controls::TCDButton* FitButton;
  controls::TCDButton* FitescButton;
  controls::TCDButton* FitButton2;
  controls::TCDButton* FitescButton2;
  controls::TCDButton* FresnelButton;
  controls::TCDButton* FresnelescButton;
  // Experiment settings for the slit width and separation: the laser
  // wavelength in nm and the distance from the slit to the sensor plane in
  // mm. Empty or 0 means not set; kept across program starts.
  QLabel* LambdaLabel;
  QLineEdit* LambdaEdit;
  QLabel* DistanceLabel;
  QLineEdit* DistanceEdit;

  // Components without a window.
  QTimer* Timer;   // acquisition poll, 100 ms, off until the instrument start-up
  QTimer* Timer1;  // start-up, 100 ms, runs once
  QString SaveDialogInitialDir;
  QString OpenDialogInitialDir;
  // File name (without folder) the samples on the chart were loaded from or
  // last saved to; empty for a live measurement.
  QString MeasurementFile;

  // Creation and shutdown.
  void FormCreate();
  void FormClose();
  void QuitButtonClick();
  void Timer1Timer();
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

  // Chart ranges and redraw.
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
  void ChartToolsetDataPointDragToolAfterMouseUp();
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
  // Puts the samples read from a file into the list, the chart and the range edits.
  void LOADDRAW(const std::vector<mainunit::DATA_T>& samples);
  void SaveimageButtonClick();

  // Fits.
  void FitButtonClick();
  void FitButton2Click();
  void FitescButtonClick();
  void FitescButton2Click();
  void FresnelButtonClick();
  void FresnelescButtonClick();
  void GETFITINTERVAL();
  void FITP();
  void IChartAfterDraw(QCPPainter* painter);
  // The settings as numbers, 0 when not set (empty, 0, or not a number).
  double LAMBDA() const;
  double DISTANCE() const;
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
  void CLEARFITFLAGS();  // FIT1B, FIT2B and FRESNELB off

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  controls::TCDButton* makeButton(const QString& caption, int left, int top, int width, int height);
  controls::TFloatSpinEdit* makeSpinEdit(double minValue, double maxValue, double step, double value,
                                         int decimals, int left, int top, int width, int height);
  QLineEdit* makeEdit(const QString& text, int left, int top, int width, int height);
  // Shared steps of the Fit 1 and Fit 2 dialogues: the start (curves emptied,
  // interval lines placed, button red, its Esc shown) and the interval pick.
  void beginFitPicks(controls::TCDButton* button, controls::TCDButton* escButton);
  void confirmFitInterval(controls::TCDButton* button);
  // Fit 1 and Fit 2 back to idle: captions, silver faces, Esc buttons hidden.
  void idleFitButtons();
  void renderFitCurves();
  void renderFresnel();
  bool shutdown();
  // Writes the result CSV beside a picture; false (with the reason) when it
  // could not be written.
  bool writeResultCsv(const QString& csvName, const QDateTime& when, QString* error);
  void loadExperimentSettings();
  // Set while a picture is rendered: its caption line.
  QString exportCaption_;
};
