// Measurement files (Save, ReLoad, the save question, a file given from
// outside) and the picture export; files/ reads and writes the files.
#include <QFileInfo>

#include "app/dialogs.h"
#include "app/memory.h"
#include "app/tmain.h"
#include "chart/chartexport.h"
#include "files/exportfile.h"
#include "files/imagename.h"
#include "files/measfile.h"
#include "fit/fitresult.h"
#include "state/measurement.h"

Tmain::TSaveResult Tmain::SAVEFILEP() {
  const QString name = dialogs_.saveFile(this, saveDialogInitialDir);
  if (name.isEmpty()) return TSaveResult::Cancelled;
  QString error;
  // Every stored sample is written; the file is replaced only once complete.
  if (!files::measfile::SAVEMEASUREMENT(meas_, name, &error)) {
    dialogs_.error(this, QStringLiteral("Save"), error);
    return TSaveResult::Failed;
  }
  measurementFile = QFileInfo(name).fileName();
  app::memory::ADDRECENT(name);
  // A run that goes on keeps its journal: its later samples are not saved.
  if (!acq_->RUNNING()) journal.remove();
  return TSaveResult::Saved;
}

bool Tmain::SAVEQUESTION() {
  // A run that recorded no sample leaves nothing to lose: no question.
  if (meas_.SAVEREQUEST && meas_.DATANUM > 0 &&
      dialogs_.question(this, QStringLiteral("Save"), QStringLiteral("Measurement is not saved! Save?"))) {
    // Yes, but nothing was saved: the samples stay unsaved and the action
    // that asked does not go on.
    if (SAVEFILEP() != TSaveResult::Saved) return false;
  }
  meas_.SAVEREQUEST = false;
  SHOWTITLE();
  // Saved, discarded or nothing to save: the journal of the samples goes.
  if (!acq_->RUNNING()) journal.remove();
  return true;
}

void Tmain::SaveButtonClick() {
  const bool before = meas_.SAVEREQUEST;
  meas_.SAVEREQUEST = false;
  // A write that failed leaves the samples counted as unsaved.
  if (SAVEFILEP() == TSaveResult::Failed) meas_.SAVEREQUEST = before;
  SHOWTITLE();
}

void Tmain::RedrawButtonClick() {
  if (acq_->RUNNING()) return;
  if (!SAVEQUESTION()) return;
  openDialogInitialDir = meas_.SAVEDIRECTORY;
  const QString name = dialogs_.openFile(this, openDialogInitialDir);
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

void Tmain::OPENMEASUREMENT(const QString& name) {
  std::vector<state::DATA_T> samples;
  const files::measfile::TReadResult r = files::measfile::READFILE(name, samples);
  const QString message = files::measfile::READMESSAGE(name, r);
  if (!r.opened) {
    // The measurement on screen stays as it was.
    dialogs_.error(this, QStringLiteral("ReLoad"), message);
    return;
  }
  if (samples.empty()) {
    // Nothing to show: the profile on screen and its fit stay as they were.
    dialogs_.information(this, message + QStringLiteral(" The profile on screen stays as it was."));
    return;
  }
  // Reset what belongs to the earlier measurement, the Fresnel curve
  // included: it was matched to the earlier profile.
  RESETWORKFLOWS();
  LOADDRAW(samples);
  measurementFile = QFileInfo(name).fileName();
  app::memory::ADDRECENT(name);
  SHOWTITLE();
  if (!message.isEmpty()) dialogs_.information(this, message);
}

void Tmain::SaveimageButtonClick() {
  const QDateTime now = PICTURECLOCK();
  // The counter goes on past names that are taken (an earlier start of the
  // program in the same minute): no picture or CSV is ever replaced.
  const files::imagename::TPICTURE picture =
      files::imagename::NEXTPICTURE(meas_.IMAGEDIRECTORY, now, meas_.IMAGENUM);
  meas_.IMAGENUM = picture.counter;
  // The chart as on screen, formula text included, at its current size,
  // with a caption naming the measurement and the moment of the export.
  exportCaption_ = fit::fitresult::CAPTION(measurementFile, now);
  const QImage image = IChart->toPixmap(IChart->width(), IChart->height(), 1.0).toImage();
  exportCaption_.clear();
  QString error;
  if (!files::exportfile::WRITEJPEG(picture.image, image, &error)) {
    dialogs_.error(this, QStringLiteral("Save image"), files::exportfile::CANNOTWRITE(picture.image, error));
    return;
  }
  // A shown fit result also goes beside the picture as CSV.
  // Not during a pick dialogue: its numbers belong to no finished fit.
  const bool slitFit = IChart->FitIChartLineSeries->active() && (fitState().FIT1B || fitState().FIT2B);
  if (!(slitFit || edgeFitShown() || autoResult() != nullptr) || !shownResult()) return;
  if (!writeResultCsv(picture.csv, now, &error))
    dialogs_.error(this, QStringLiteral("Save image"), files::exportfile::CANNOTWRITE(picture.csv, error));
}

void Tmain::EXPORTCHART() {
  using chart::chartexport::TFORMAT;
  const QString base =
      measurementFile.isEmpty() ? QStringLiteral("chart") : QFileInfo(measurementFile).completeBaseName();
  QString name = dialogs_.exportFile(this, meas_.IMAGEDIRECTORY + base + QStringLiteral(".pdf"));
  if (name.isEmpty()) return;
  std::optional<TFORMAT> format = chart::chartexport::FORMATOF(name);
  if (!format) {
    // A name of another extension: a PDF beside it, nothing replaced by surprise.
    format = TFORMAT::PDF;
    name += QStringLiteral(".pdf");
  }
  int dpi = app::memory::EXPORTDPI();
  if (*format == TFORMAT::PNG) {
    const std::optional<int> asked = dialogs_.number(this, QStringLiteral("Export"),
                                                     QStringLiteral("Resolution of the PNG picture [dpi]:"),
                                                     dpi, EXPORTDPIMIN, EXPORTDPIMAX);
    if (!asked) return;
    dpi = *asked;
    app::memory::STOREEXPORTDPI(dpi);
  }
  // The chart as on screen, with the caption naming the profile and the
  // moment, as Save image writes it.
  const QDateTime now = PICTURECLOCK();
  exportCaption_ = fit::fitresult::CAPTION(measurementFile, now);
  QString error;
  const bool written = chart::chartexport::WRITE(*IChart, name, *format, dpi, exportCaption_, &error);
  exportCaption_.clear();
  IChart->replot();
  if (!written) dialogs_.error(this, QStringLiteral("Export"), files::exportfile::CANNOTWRITE(name, error));
}

bool Tmain::writeResultCsv(const QString& csvName, const QDateTime& when, QString* error) {
  fit::fitresult::TRESULT r = *shownResult();
  fit::fitresult::SETEXPERIMENT(r, LAMBDA(), DISTANCE());
  return files::exportfile::WRITETEXT(csvName, fit::fitresult::CSVTEXT(r, measurementFile, when), error);
}
