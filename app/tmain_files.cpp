// Measurement files (Save, ReLoad, the save question) and picture export.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeData>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "app/dialogs.h"
#include "app/tmain.h"
#include "files/imagename.h"
#include "files/measfile.h"
#include "fit/fitresult.h"
#include "fit/fitunit.h"
#include "state/measurement.h"

using state::BBS;
using state::DATA_T;

namespace {
const QString SAVEQUESTIONTEXT = QStringLiteral("Measurement is not saved! Save?");
}

Tmain::TSaveResult Tmain::SAVEFILEP() {
  const QString name = dialogs_.SaveFile(this, SaveDialogInitialDir);
  if (name.isEmpty()) return TSaveResult::Cancelled;
  meas_.SAVEFILE = name;
  QString error;
  // Every stored sample is written; the file is replaced only once complete.
  if (!measfile::WRITEFILE(name, &meas_.DATA_LIST[1], meas_.DATANUM, &error)) {
    dialogs_.Error(this, QStringLiteral("Save"), error);
    return TSaveResult::Failed;
  }
  meas_.SAVEREQUEST = false;
  MeasurementFile = QFileInfo(name).fileName();
  // A run that goes on keeps its journal: its later samples are not saved.
  if (!acq_->RUNNING()) Journal.Remove();
  return TSaveResult::Saved;
}

bool Tmain::SAVEQUESTION() {
  // A run that recorded no sample leaves nothing to lose: no question.
  if (meas_.SAVEREQUEST && meas_.DATANUM > 0 &&
      dialogs_.Question(this, QStringLiteral("Save"), SAVEQUESTIONTEXT)) {
    // Yes, but nothing was saved: the samples stay unsaved and the action
    // that asked does not go on.
    if (SAVEFILEP() != TSaveResult::Saved) return false;
  }
  meas_.SAVEREQUEST = false;
  // Saved, discarded or nothing to save: the journal of the samples goes.
  if (!acq_->RUNNING()) Journal.Remove();
  return true;
}

void Tmain::SaveButtonClick() {
  const bool before = meas_.SAVEREQUEST;
  meas_.SAVEREQUEST = false;
  // A write that failed leaves the samples counted as unsaved.
  if (SAVEFILEP() == TSaveResult::Failed) meas_.SAVEREQUEST = before;
}

void Tmain::RedrawButtonClick() {
  if (acq_->RUNNING()) return;
  if (!SAVEQUESTION()) return;
  OpenDialogInitialDir = meas_.SAVEDIRECTORY;
  const QString name = dialogs_.OpenFile(this, OpenDialogInitialDir);
  if (name.isEmpty()) return;
  OPENMEASUREMENT(name);
}

void Tmain::OPENFROMOUTSIDE(const QString& name) {
  // Same guards as ReLoad: not during a run, and unsaved samples are asked
  // about first.
  if (acq_->RUNNING()) return;
  if (!SAVEQUESTION()) return;
  OPENMEASUREMENT(name);
}

namespace {
// The local file of a drag, or empty when it carries no single local file.
QString droppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  return urls.front().toLocalFile();
}
}  // namespace

void Tmain::dragEnterEvent(QDragEnterEvent* event) {
  if (!droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Tmain::dropEvent(QDropEvent* event) {
  const QString name = droppedFile(event->mimeData());
  if (name.isEmpty()) return;
  event->acceptProposedAction();
  // The save question and the messages are modal: they open after the drop
  // has finished, so the file manager that started the drag is not held.
  QTimer::singleShot(0, this, [this, name] { OPENFROMOUTSIDE(name); });
}

void Tmain::OPENMEASUREMENT(const QString& name) {
  std::vector<DATA_T> samples;
  const measfile::ReadResult r = measfile::READFILE(name, samples);
  if (!r.opened) {
    // The measurement on screen stays as it was.
    dialogs_.Error(this, QStringLiteral("ReLoad"), measfile::READMESSAGE(name, r));
    return;
  }
  if (samples.empty()) {
    // Nothing to show: the profile on screen and its fit stay as they were.
    dialogs_.Information(
        this, measfile::READMESSAGE(name, r) + QStringLiteral(" The profile on screen stays as it was."));
    return;
  }
  // Reset what belongs to the earlier measurement, the Fresnel curve
  // included: it was matched to the earlier profile.
  RESETWORKFLOWS();
  LOADDRAW(samples);
  MeasurementFile = QFileInfo(name).fileName();
  const QString message = measfile::READMESSAGE(name, r);
  if (!message.isEmpty()) dialogs_.Information(this, message);
}

void Tmain::LOADDRAW(const std::vector<DATA_T>& samples) {
  const int32_t n = static_cast<int32_t>(samples.size());
  for (int32_t i = 1; i <= n; ++i) meas_.DATA_LIST[i] = samples[static_cast<size_t>(i - 1)];
  meas_.DATANUM = n;
  chart::TIChart* c = IChart;
  c->IChartLineSeries->Clear();
  if (n > 0) {
    double imax = -1000000;
    for (int32_t i = 1; i <= n; ++i)
      if (meas_.DATA_LIST[i].I > imax) imax = meas_.DATA_LIST[i].I;
    // Ranges fitted to the record (the newest sample counts). Both X ends
    // come from the smallest and the largest X, whichever way the stage
    // moved, each moved out by 2.5 % of the record's span (so -100..100
    // shows -105..105, and a record that starts at X = 0 still gets room on
    // its left); a record without span gets one millimetre either side. The
    // axis takes exactly what its edits show.
    double xlo = meas_.DATA_LIST[1].X, xhi = meas_.DATA_LIST[1].X;
    for (int32_t i = 2; i <= n; ++i) {
      xlo = std::min(xlo, meas_.DATA_LIST[i].X);
      xhi = std::max(xhi, meas_.DATA_LIST[i].X);
    }
    const double smallest = xlo, largest = xhi;
    const double margin = xhi > xlo ? 0.025 * (xhi - xlo) : 1.0;
    xlo -= margin;
    xhi += margin;
    XminEdit->SetValue(xlo);
    XmaxEdit->SetValue(xhi);
    // The edits keep six decimals; a rounded end never cuts a sample off.
    if (XminEdit->Value() > smallest) XminEdit->SetValue(XminEdit->Value() - 1e-6);
    if (XmaxEdit->Value() < largest) XmaxEdit->SetValue(XmaxEdit->Value() + 1e-6);
    c->SetIMin(0);
    c->SetIMax(1.05 * imax);
    c->SetXMax(XmaxEdit->Value());
    c->SetXMin(XminEdit->Value());
    ImaxEdit->SetValue(imax);
    IminEdit->SetValue(0);
    // Every sample goes to the series; the chart shows what lies inside.
    for (int32_t i = 1; i <= n; ++i) c->IChartLineSeries->Add(meas_.DATA_LIST[i].X, meas_.DATA_LIST[i].I);
    if (meas_.EVAULB) meas_.CURDATA = meas_.DATA_LIST[n];
  }
  SETAUTOFITBUTTON();
  c->replot();
}

void Tmain::SaveimageButtonClick() {
  const QDateTime now = imagename::NOW();
  // The counter goes on past names that are taken (an earlier start of the
  // program in the same minute): no picture or CSV is ever replaced.
  meas_.IMAGENUM = imagename::FREECOUNTER(meas_.IMAGEDIRECTORY, now, meas_.IMAGENUM + 1);
  const QString name = imagename::IMAGENAME(meas_.IMAGEDIRECTORY, now, meas_.IMAGENUM);
  // The chart as on screen, formula text included, at its current size,
  // with a caption naming the measurement and the moment of the export.
  exportCaption_ = fitresult::CAPTION(MeasurementFile, now);
  const QImage image = IChart->toPixmap(IChart->width(), IChart->height(), 1.0).toImage();
  exportCaption_.clear();
  // A missing picture folder (e.g. prints/ after the folder question was
  // cancelled) is created; if that fails, opening the file says why.
  QDir().mkpath(QFileInfo(name).absolutePath());
  QFile file(name);
  QString error;
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    error = file.errorString();
  } else {
    QImageWriter writer(&file, "jpg");
    writer.setQuality(75);
    if (!writer.write(image)) error = writer.errorString();
    file.close();
    if (error.isEmpty() && file.error() != QFileDevice::NoError) error = file.errorString();
  }
  if (!error.isEmpty()) {
    dialogs_.Error(this, QStringLiteral("Save image"),
                   QStringLiteral("Cannot write %1: %2").arg(name, error));
    return;
  }
  // A shown fit result also goes beside the picture as CSV.
  // Not during a pick dialogue: its numbers belong to no finished fit.
  const bool slitFit = IChart->FitIChartLineSeries->Active() && (fit_.FIT1B || fit_.FIT2B);
  if (!(slitFit || edgeFitShown() || autoShown_) || !ShownResult()) return;
  const QString csvName = imagename::CSVNAME(name);
  if (!writeResultCsv(csvName, now, &error))
    dialogs_.Error(this, QStringLiteral("Save image"),
                   QStringLiteral("Cannot write %1: %2").arg(csvName, error));
}

bool Tmain::writeResultCsv(const QString& csvName, const QDateTime& when, QString* error) {
  fitresult::TRESULT r = *ShownResult();
  fitresult::SETEXPERIMENT(r, LAMBDA(), DISTANCE());
  QSaveFile f(csvName);
  if (!f.open(QIODevice::WriteOnly)) {
    *error = f.errorString();
    return false;
  }
  f.write(fitresult::CSVTEXT(r, MeasurementFile, when).toUtf8());
  if (!f.commit()) {
    *error = f.errorString();
    return false;
  }
  return true;
}
