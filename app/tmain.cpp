#include "app/tmain.h"

#include <QCloseEvent>
#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/dialogs.h"
#include "state/measurement.h"
#include "state/numtext.h"

using controls::clOlive;
using controls::clRed;
using controls::clSilver;
using state::BBS;
using state::DATA_T;

namespace {
void terminateProcess(int code) {
  std::fflush(nullptr);
  ::_exit(code);
}
}  // namespace

Tconnectform::Tconnectform(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Connecting"));
  setGeometry(585, 186, 325, 163);
  SearchLabel = new QLabel(this);
  SearchLabel->setGeometry(16, 16, 293, 131);
  SearchLabel->setAlignment(Qt::AlignCenter);
  SearchLabel->setWordWrap(true);
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(15);
  SearchLabel->setFont(f);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  CancelButton->setGeometry(117, 122, 91, 32);
  CancelButton->hide();
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelRequested = true; });
}

void Tconnectform::BEGINSEARCH() {
  CancelRequested = false;
  SearchLabel->setGeometry(16, 8, 293, 106);
  CancelButton->show();
}

void Tconnectform::closeEvent(QCloseEvent* event) {
  // Closing the window during a search cancels it; the window is only hidden.
  CancelRequested = true;
  QWidget::closeEvent(event);
}

void Tconnectform::SHOWSEARCH(const QString& NAME, int32_t REMAINING) {
  QString after;
  if (REMAINING <= 0)
    after = QStringLiteral("last port to try");
  else if (REMAINING == 1)
    after = QStringLiteral("1 more port to try after it");
  else
    after = QString::number(REMAINING) + QStringLiteral(" more ports to try after it");
  SearchLabel->setText(QStringLiteral("Looking for the instrument on ") + NAME + QStringLiteral("\n") +
                       after);
  if (isVisible()) repaint();  // the search blocks the event loop: paint now
}

void Tconnectform::SHOWRESULT(const QString& DEVICE) {
  CancelButton->hide();
  SearchLabel->setGeometry(16, 16, 293, 131);
  SearchLabel->setText(DEVICE.isEmpty() ? QStringLiteral("No instrument found")
                                        : QStringLiteral("Instrument found on ") + DEVICE);
  if (isVisible()) repaint();
}

// ---------------------------------------------------------------------------
// Window construction

controls::TCDButton* Tmain::makeButton(const QString& caption, int left, int top, int width, int height) {
  auto* b = new controls::TCDButton(caption, this);
  b->setGeometry(left, top, width, height);
  return b;
}

controls::TFloatSpinEdit* Tmain::makeSpinEdit(double minValue, double maxValue, double step, double value,
                                              int decimals, int left, int top, int width, int height) {
  auto* e = new controls::TFloatSpinEdit(minValue, maxValue, step, value, decimals, this);
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(16);
  e->setFont(f);
  e->setGeometry(left, top, width, height);
  return e;
}

QLineEdit* Tmain::makeEdit(const QString& text, int left, int top, int width, int height) {
  auto* e = new QLineEdit(text, this);
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(16);
  e->setFont(f);
  e->setGeometry(left, top, width, height);
  return e;
}

Tmain::Tmain(state::TMeasurement& measurement, dialogs::TDialogs& dialogs, Tconnectform* connecting,
             comusb::TComUsb* link, QWidget* parent)
    : QWidget(parent),
      ConnectForm(connecting),
      TERMINATE(terminateProcess),
      meas_(measurement),
      dialogs_(dialogs),
      ownLink_(link != nullptr ? nullptr : std::make_unique<comusb::TComUsb>()),
      acq_(
          std::make_unique<acquire::TController>(measurement, link != nullptr ? *link : *ownLink_, Journal)) {
  // Measurement files can be dropped onto the window (see dropEvent).
  setAcceptDrops(true);
  setWindowTitle(QStringLiteral("Velmarisonde"));
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(15);
  setFont(f);
  setGeometry(513, 155, 1047, 764);

  RateButton = makeButton(QStringLiteral("Rate [mm/s]"), 744, 92, 144, 48);
  MoveButton = makeButton(QStringLiteral("Move [mm]"), 744, 160, 144, 48);
  InitposButton = makeButton(QStringLiteral("Init position"), 744, 24, 144, 48);
  RateEdit = makeSpinEdit(0.01, 2, 0.01, 2, 2, 896, 96, 141, 26);
  MoveEdit = makeSpinEdit(-250, 250, 0.01, 0, 2, 896, 168, 141, 26);
  XOut = makeEdit(QStringLiteral("X="), 752, 232, 168, 26);
  Status = makeEdit(QStringLiteral("Status On"), 752, 328, 168, 26);
  QuitButton = makeButton(QStringLiteral("Quit"), 932, 712, 81, 43);
  QuitButton->SetColor(clOlive);
  SaveimageButton = makeButton(QStringLiteral("Save image"), 901, 488, 137, 46);
  StartButton = makeButton(QStringLiteral("Start"), 744, 432, 136, 48);
  SaveButton = makeButton(QStringLiteral("Save"), 901, 432, 136, 48);
  ImaxEdit = makeSpinEdit(0, 1000, 0.01, 50, 2, 8, 40, 128, 26);
  IminEdit = makeSpinEdit(0, 10000, 0.01, 0, 2, 8, 600, 128, 26);
  IChart = new chart::TIChart(this);
  IChart->setGeometry(32, 88, 696, 504);
  IEdit = makeEdit(QStringLiteral("I="), 752, 280, 168, 26);
  XmaxEdit = makeSpinEdit(-200, 200, 0.1, 100, 2, 576, 680, 128, 26);
  RedrawButton = makeButton(QStringLiteral("ReLoad"), 744, 488, 136, 46);
  XminEdit = makeSpinEdit(-200, 200, 0.1, -100, 2, 432, 680, 128, 26);
  SelectXButton = makeButton(QStringLiteral("Select X"), 504, 616, 124, 46);
  XzeroButton = makeButton(QStringLiteral("X zero"), 901, 24, 136, 48);
  XzeroButton->hide();
  getposButton = makeButton(QStringLiteral("Get position"), 744, 709, 136, 46);
  xposLabel = new QLabel(QStringLiteral("(x,i)"), this);
  {
    QFont lf(QStringLiteral("Sans"));
    lf.setPixelSize(17);
    xposLabel->setFont(lf);
    xposLabel->move(16, 664);
    xposLabel->resize(28, 19);
    xposLabel->hide();
  }
  StepsizeButton = makeButton(QStringLiteral("Stepsize [mm]"), 744, 376, 136, 48);
  StepsizeEdit = makeSpinEdit(0.01, 10, 0.01, 0.1, 3, 894, 384, 141, 26);
  FitButton = makeButton(QStringLiteral("Fit 1"), 744, 544, 136, 48);
  FitescButton = makeButton(QStringLiteral("Fit Esc."), 901, 544, 137, 48);
  FitescButton->hide();
  FitButton2 = makeButton(QStringLiteral("Fit 2"), 744, 600, 136, 48);
  FitescButton2 = makeButton(QStringLiteral("Fit Esc."), 901, 600, 136, 48);
  FitescButton2->hide();
  FresnelButton = makeButton(QStringLiteral("Fresnel"), 744, 656, 136, 48);
  FresnelescButton = makeButton(QStringLiteral("Fesnel Esc."), 896, 656, 139, 48);
  FresnelescButton->hide();
  // The free strip at the top: Auto fit at its left end, room beside it for
  // a second button (to x = 196), then the link status and Reconnect.
  AutofitButton = makeButton(QStringLiteral("Auto fit"), 8, 4, 88, 32);
  AutofitButton->setToolTip(QStringLiteral("Fit the profile in the X range with the model it shows (Alt+A)"));
  AutofitButton->setEnabled(false);
  LinkStatusLabel = new QLabel(this);
  LinkStatusLabel->setGeometry(204, 8, 524, 26);
  LinkStatusLabel->setStyleSheet(QStringLiteral("color: #b00000;"));
  LinkStatusLabel->setFocusPolicy(Qt::NoFocus);
  LinkStatusLabel->hide();
  ReconnectButton = makeButton(QStringLiteral("Reconnect"), 600, 4, 128, 32);
  ReconnectButton->hide();
  // The experiment settings sit above the chart, right of the intensity
  // maximum edit: free in both modes.
  LambdaLabel = new QLabel(QStringLiteral("Laser \u03BB [nm]"), this);
  LambdaEdit = makeEdit(QString(), 0, 40, 96, 26);
  DistanceLabel = new QLabel(QStringLiteral("Slit\u2013sensor L [mm]"), this);
  DistanceEdit = makeEdit(QString(), 0, 40, 96, 26);
  {
    int x = 168;
    for (auto [label, edit] :
         {std::pair<QLabel*, QLineEdit*>{LambdaLabel, LambdaEdit}, {DistanceLabel, DistanceEdit}}) {
      label->adjustSize();
      label->move(x, 40 + (26 - label->height()) / 2);
      x += label->width() + 6;
      edit->move(x, 40);
      x += edit->width() + 24;
      edit->setValidator(new controls::TEntryValidator(edit));
      label->setBuddy(edit);
    }
    LambdaEdit->setToolTip(QStringLiteral("Wavelength of the laser in nm (empty: not set)"));
    DistanceEdit->setToolTip(
        QStringLiteral("Distance from the slit to the sensor plane in mm (empty: not set)"));
  }
  // In the free strip above the chart, right of where Auto fit sits.
  FitFolderButton = makeButton(QStringLiteral("Fit folder\u2026"), 96, 4, 100, 32);
  FitFolderButton->setToolTip(QStringLiteral("Fit every profile (*.txt) of a folder automatically"));

  Timer = new QTimer(this);
  Timer->setInterval(100);
  Timer1 = new QTimer(this);
  Timer1->setInterval(100);

  connect(RateButton, &QPushButton::clicked, this, &Tmain::RateButtonClick);
  connect(MoveButton, &QPushButton::clicked, this, &Tmain::MoveButtonClick);
  connect(InitposButton, &QPushButton::clicked, this, &Tmain::InitposButtonClick);
  connect(RateEdit, &controls::TFloatSpinEdit::KeyPress, this, &Tmain::RateEditKeyPress);
  connect(RateEdit, &controls::TFloatSpinEdit::MouseUp, this, &Tmain::RateEditMouseUp);
  connect(MoveEdit, &QDoubleSpinBox::valueChanged, this, &Tmain::MoveEditChange);
  connect(MoveEdit, &controls::TFloatSpinEdit::KeyPress, this, &Tmain::MoveEditKeyPress);
  connect(MoveEdit, &controls::TFloatSpinEdit::MouseUp, this, &Tmain::MoveEditMouseUp);
  connect(QuitButton, &QPushButton::clicked, this, &Tmain::QuitButtonClick);
  connect(SaveimageButton, &QPushButton::clicked, this, &Tmain::SaveimageButtonClick);
  connect(StartButton, &QPushButton::clicked, this, &Tmain::StartButtonClick);
  connect(SaveButton, &QPushButton::clicked, this, &Tmain::SaveButtonClick);
  connect(ImaxEdit, &controls::TFloatSpinEdit::KeyPress, this, &Tmain::ImaxEditKeyPress);
  connect(ImaxEdit, &controls::TFloatSpinEdit::MouseUp, this, &Tmain::ImaxEditMouseUp);
  connect(IminEdit, &controls::TFloatSpinEdit::KeyPress, this, &Tmain::IminEditKeyPress);
  connect(IminEdit, &controls::TFloatSpinEdit::MouseUp, this, &Tmain::IminEditMouseUp);
  connect(XmaxEdit, &controls::TFloatSpinEdit::KeyPress, this, &Tmain::XmaxEditKeyPress);
  connect(XmaxEdit, &controls::TFloatSpinEdit::MouseUp, this, &Tmain::XmaxEditMouseUp);
  connect(RedrawButton, &QPushButton::clicked, this, &Tmain::RedrawButtonClick);
  connect(XminEdit, &controls::TFloatSpinEdit::KeyPress, this, &Tmain::XminEditKeyPress);
  connect(XminEdit, &controls::TFloatSpinEdit::MouseUp, this, &Tmain::XminEditMouseUp);
  connect(SelectXButton, &QPushButton::clicked, this, &Tmain::SelectXButtonClick);
  connect(getposButton, &QPushButton::clicked, this, &Tmain::getposButtonClick);
  connect(StepsizeButton, &QPushButton::clicked, this, &Tmain::StepsizeButtonClick);
  connect(StepsizeEdit, &controls::TFloatSpinEdit::KeyPress, this, &Tmain::StepsizeEditKeyPress);
  connect(StepsizeEdit, &controls::TFloatSpinEdit::MouseUp, this, &Tmain::StepsizeEditMouseUp);
  connect(FitFolderButton, &QPushButton::clicked, this, &Tmain::FitFolderButtonClick);
  connect(FitButton, &QPushButton::clicked, this, &Tmain::FitButtonClick);
  connect(FitescButton, &QPushButton::clicked, this, &Tmain::FitescButtonClick);
  connect(FitButton2, &QPushButton::clicked, this, &Tmain::FitButton2Click);
  connect(FitescButton2, &QPushButton::clicked, this, &Tmain::FitescButton2Click);
  connect(FresnelButton, &QPushButton::clicked, this, &Tmain::FresnelButtonClick);
  connect(FresnelescButton, &QPushButton::clicked, this, &Tmain::FresnelescButtonClick);
  connect(ReconnectButton, &QPushButton::clicked, this, &Tmain::ReconnectButtonClick);
  connect(AutofitButton, &QPushButton::clicked, this, &Tmain::AutofitButtonClick);
  // Alt+A anywhere in the window; a disabled button ignores it.
  auto* autofitKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_A), this);
  connect(autofitKey, &QShortcut::activated, AutofitButton, &QPushButton::click);
  connect(Timer, &QTimer::timeout, this, &Tmain::TimerTimer);
  connect(Timer1, &QTimer::timeout, this, &Tmain::Timer1Timer);
  IChart->OnDrag = [this](chart::TConstantLine* line, QPointF& p) {
    ChartToolsetDataPointDragToolDrag(line, p);
  };
  IChart->OnAfterDraw = [this](QCPPainter* p) { IChartAfterDraw(p); };
  loadExperimentSettings();
  connect(LambdaEdit, &QLineEdit::textChanged, this, &Tmain::ExperimentEditChange);
  connect(DistanceEdit, &QLineEdit::textChanged, this, &Tmain::ExperimentEditChange);
  // Leaving a box with a refused text shows the reason beside it.
  connect(LambdaEdit, &QLineEdit::editingFinished, this, [this] { markExperimentEdits(LambdaEdit); });
  connect(DistanceEdit, &QLineEdit::editingFinished, this, [this] { markExperimentEdits(DistanceEdit); });

  CONNECTACQUISITION();
  fits_.RUNNING = [this] { return acq_->RUNNING(); };
  FormCreate();
  // The start-up timer counts from the moment the window has been built.
  Timer1->start();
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
  SaveDialogInitialDir = meas_.SAVEDIRECTORY;
  FitButton->SetCaption(QStringLiteral("Fit 1"));
  FitButton2->SetCaption(QStringLiteral("Fit 2"));
  // Last: prepare the fitting subsystem (fit containers, then the Fresnel table).
  INITFIT();
}

void Tmain::FormCreate() {
  INITVALUES();
  if (meas_.EVAULB) return;  // evaluation mode: no instrument, the poll timer stays off
  ACQUISITIONSTART();
}

void Tmain::Timer1Timer() {
  Timer1->stop();  // runs once; no second tick while the folder dialog is open
  if (meas_.EVAULB) {
    if (ConnectForm) ConnectForm->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{InitposButton, XzeroButton, RateButton, MoveButton,
                                                      StartButton, StepsizeButton, RateEdit, MoveEdit,
                                                      StepsizeEdit, IEdit, XOut, Status})
      w->hide();
    const QPoint anchor = XzeroButton->pos();
    RedrawButton->move(anchor.x(), anchor.y());
    FitButton->move(anchor.x(), anchor.y() + 55);
    FitButton2->move(anchor.x(), anchor.y() + 110);
    FresnelButton->move(anchor.x(), anchor.y() + 165);
    getposButton->move(anchor.x(), anchor.y() + 220);
    SaveButton->move(SaveButton->x(), anchor.y() + 275);
    SaveimageButton->move(SaveimageButton->x(), anchor.y() + 330);
  }
  // measures/ beside the program, unless that is an installed (read-only)
  // folder: then the user's documents folder.
  const QString initial = meas_.QUESTIONFOLDER();
  const QString chosen = dialogs_.SelectDirectory(this, QStringLiteral("Select Measure Directory"), initial);
  if (!chosen.isEmpty()) {
    meas_.SAVEDIRECTORY = chosen + QLatin1String(BBS);
    meas_.IMAGEDIRECTORY = chosen + QLatin1String(BBS);
    // Save opens where the user works, not beside the program (which may
    // be a read-only installation folder).
    SaveDialogInitialDir = meas_.SAVEDIRECTORY;
  }
  // A run that a crash or a power cut ended is offered back first.
  if (!meas_.EVAULB) OFFERJOURNAL();
  // A file named on the command line opens now, as if picked with ReLoad.
  if (!StartupFile.isEmpty()) {
    const QString name = StartupFile;
    StartupFile.clear();
    OPENFROMOUTSIDE(name);
  }
}

// Quit and the close box: the save question, the stop commands for the
// instrument, then the process ends at once. Returns false when the user's
// Yes to the save question was followed by a failed or cancelled save: then
// the program stays open with its samples.
bool Tmain::shutdown() {
  if (!SAVEQUESTION()) return false;
  // Saved or deliberately discarded: the journal of the run is no longer needed.
  Journal.Remove();
  if (!meas_.EVAULB) ACQUISITIONSTOP();
  TERMINATE(0);
  return true;
}

void Tmain::QuitButtonClick() { shutdown(); }

void Tmain::FormClose() { shutdown(); }

void Tmain::closeEvent(QCloseEvent* event) {
  // The process normally ends inside FormClose; reaching here means it stays.
  FormClose();
  event->ignore();
}

// ---------------------------------------------------------------------------
// Experiment settings (wavelength and slit-sensor distance)

namespace {
// The program's settings store (per user): organisation and program name.
const QString SETTINGSORG = QStringLiteral("Velmarisonde");
const QString SETTINGSAPP = QStringLiteral("Velmarisonde");
const QString LAMBDAKEY = QStringLiteral("experiment/wavelength_nm");
const QString DISTANCEKEY = QStringLiteral("experiment/distance_mm");

// A setting's number ("," or "." as the decimal separator); 0 when empty,
// 0, not a number or outside the physical limits lo..hi.
double settingValue(const QLineEdit* e, double lo, double hi) {
  double v = 0.0;
  return numtext::READENTRY(e->text(), lo, hi, v) == numtext::TENTRY::Number ? v : 0.0;
}

// Why a setting's text gives no number; empty when it gives one or is empty
// (or 0: not set).
QString settingRefusal(const QLineEdit* e, double lo, double hi, const QString& unit) {
  double v = 0.0;
  const numtext::TENTRY r = numtext::READENTRY(e->text(), lo, hi, v);
  if (r == numtext::TENTRY::Empty || (r == numtext::TENTRY::OutOfRange && v == 0.0)) return {};
  return controls::REFUSALTEXT(r, e->text(), lo, hi, unit);
}
}  // namespace

double Tmain::LAMBDA() const { return settingValue(LambdaEdit, LAMBDAMIN, LAMBDAMAX); }
double Tmain::DISTANCE() const { return settingValue(DistanceEdit, DISTANCEMIN, DISTANCEMAX); }

QStringList Tmain::EXPERIMENTREFUSALS() const {
  QStringList out;
  const QString l = settingRefusal(LambdaEdit, LAMBDAMIN, LAMBDAMAX, QStringLiteral("nm"));
  if (!l.isEmpty()) out << QStringLiteral("Laser \u03BB: ") + l;
  const QString d = settingRefusal(DistanceEdit, DISTANCEMIN, DISTANCEMAX, QStringLiteral("mm"));
  if (!d.isEmpty()) out << QStringLiteral("Slit\u2013sensor L: ") + d;
  return out;
}

void Tmain::loadExperimentSettings() {
  QSettings s(SETTINGSORG, SETTINGSAPP);
  for (auto [key, edit] :
       {std::pair<QString, QLineEdit*>{LAMBDAKEY, LambdaEdit}, {DISTANCEKEY, DistanceEdit}}) {
    const double v = s.value(key, 0.0).toDouble();
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    edit->setText(v > 0 ? loc.toString(v, 'g', 12) : QString());
  }
}

void Tmain::markExperimentEdits(QLineEdit* popup) {
  // A box whose text gives no number says why (no b or g follows from it).
  controls::MARKREFUSAL(LambdaEdit, settingRefusal(LambdaEdit, LAMBDAMIN, LAMBDAMAX, QStringLiteral("nm")),
                        popup == LambdaEdit);
  controls::MARKREFUSAL(DistanceEdit,
                        settingRefusal(DistanceEdit, DISTANCEMIN, DISTANCEMAX, QStringLiteral("mm")),
                        popup == DistanceEdit);
}

void Tmain::ExperimentEditChange() {
  markExperimentEdits(nullptr);
  QSettings s(SETTINGSORG, SETTINGSAPP);
  for (auto [key, v] : {std::pair<QString, double>{LAMBDAKEY, LAMBDA()}, {DISTANCEKEY, DISTANCE()}}) {
    if (v > 0)
      s.setValue(key, v);
    else
      s.remove(key);
  }
  // b and g on the chart follow the settings at once.
  IChart->replot();
}

// ---------------------------------------------------------------------------
// Chart ranges and redraw

void Tmain::REDRAW() {
  // Every stored sample is offered, the newest included.
  IChart->IChartLineSeries->Clear();
  for (int32_t i = 1; i <= meas_.DATANUM; ++i) IChart->ADD_DRAW(meas_.DATA_LIST[i]);
  renderFitCurves();
  renderFresnel();
  renderEdgeFit();
  renderResiduals();
  IChart->replot();
}

void Tmain::SETXMAX() {
  IChart->IChartLineSeries->Clear();
  // Applied exactly as entered: a minimum above the maximum is not corrected.
  IChart->SetXMax(XmaxEdit->Value());
  IChart->SetXMin(XminEdit->Value());
  REDRAW();
}

void Tmain::SETIMAX() {
  IChart->IChartLineSeries->Clear();
  if (IminEdit->Value() >= ImaxEdit->Value()) ImaxEdit->SetValue(IminEdit->Value() + 0.001);
  IChart->SetIMin(IminEdit->Value());
  IChart->SetIMax(ImaxEdit->Value());
  REDRAW();
}

void Tmain::SETIMIN() {
  IChart->IChartLineSeries->Clear();
  if (ImaxEdit->Value() <= IminEdit->Value()) IminEdit->SetValue(ImaxEdit->Value() - 0.001);
  IChart->SetIMin(IminEdit->Value());
  IChart->SetIMax(ImaxEdit->Value());
  REDRAW();
}

void Tmain::ImaxEditKeyPress(QChar key) {
  if (key == QChar(13)) SETIMAX();
}
void Tmain::ImaxEditMouseUp() { SETIMAX(); }
void Tmain::IminEditKeyPress(QChar key) {
  if (key == QChar(13)) SETIMIN();
}
void Tmain::IminEditMouseUp() { SETIMIN(); }
void Tmain::XmaxEditKeyPress(QChar key) {
  if (key == QChar(13)) SETXMAX();
}
void Tmain::XmaxEditMouseUp() { SETXMAX(); }
void Tmain::XminEditKeyPress(QChar key) {
  if (key == QChar(13)) SETXMAX();
}
void Tmain::XminEditMouseUp() { SETXMAX(); }

// ---------------------------------------------------------------------------
// Marker lines, read-out and interval zoom

int32_t Tmain::GETPOS() { return meas_.GETPOS_AT(IChart->ChartConstantLine1->Position()); }

void Tmain::ChartToolsetDataPointDragToolDrag(chart::TConstantLine* line, QPointF& point) {
  // The read-out shows where the marker is: when the marker itself is being
  // dragged, where this step puts it (the handler does not change the point).
  chart::TConstantLine* m = IChart->MarkerConstantLine;
  if (m->Active()) {
    const double x = line == m ? point.x() : m->Position();
    xposLabel->setText(QStringLiteral("(") + numtext::GENERAL(x, 5) + QStringLiteral(")"));
    xposLabel->adjustSize();
  }
}

void Tmain::ChartToolsetDataPointDragToolAfterMouseUp() {}

void Tmain::getposButtonClick() {
  chart::TConstantLine* m = IChart->MarkerConstantLine;
  m->SetActive(!m->Active());
  xposLabel->setVisible(m->Active());
  IChart->replot();
}

void Tmain::SelectXButtonClick() {
  chart::TIChart* c = IChart;
  if (SelectXButton->Caption() == QLatin1String("Select X")) {
    SelectXButton->SetCaption(QStringLiteral("Select Interval"));
    SelectXButton->SetColor(clRed);
    c->SetPickLines(true, true, false);
    c->MarkerConstantLine->SetActive(false);
    const double w = (c->XMax() - c->XMin()) * 0.25;
    c->ChartConstantLine1->SetPosition(c->XMin() + w);
    c->ChartConstantLine2->SetPosition(c->XMax() - w);
    c->replot();
    return;
  }
  double x1 = c->ChartConstantLine1->Position();
  double x2 = c->ChartConstantLine2->Position();
  if (x1 > x2) std::swap(x1, x2);
  SelectXButton->SetCaption(QStringLiteral("Select X"));
  SelectXButton->SetColor(clSilver);
  c->SetPickLines(false, false, false);
  c->MarkerConstantLine->SetActive(false);
  c->IChartLineSeries->Clear();
  XminEdit->SetValue(x1);
  XmaxEdit->SetValue(x2);
  // The axis takes the picked interval itself, beyond the edits' limits if need be.
  c->SetXMax(x2);
  c->SetXMin(x1);
  for (int32_t i = 1; i <= meas_.DATANUM; ++i) c->ADD_DRAW(meas_.DATA_LIST[i]);
  c->replot();
}
