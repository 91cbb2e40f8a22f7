/*
 * Fits a folder's profiles in the background and shows the outcome as a sortable table that can be
 * saved as CSV. The constructor starts the fits, and a future watcher reports progress and the end
 * to the window's thread. From there either fitsOver() fills and shows the table or cancel()
 * discards the dialog; cancelled_ and over_ let only the first of them act.
 */
#include "app/tfitfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>

#include "app/dialogs.h"
#include "fit/fitcsv.h"

namespace app::fitfolder {

namespace {

// Table cells: numbers as numbers (so that a click on the header sorts them
// by value), the rest as text.
QTableWidgetItem* cell(const QString& text) {
  auto* item = new QTableWidgetItem;
  bool number = false;
  const double v = text.toDouble(&number);
  if (number)
    item->setData(Qt::DisplayRole, v);
  else
    item->setText(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

}  // namespace

TFitFolder::TFitFolder(const QString& folder, const fit::autofit::TOPTIONS& options,
                       app::dialogs::TDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), folder_(folder), options_(options) {
  setWindowTitle(QStringLiteral("Fit folder: %1").arg(QDir::toNativeSeparators(folder)));
  files_ = fit::batch::EXPAND({folder});

  progress_ = new QProgressDialog(QStringLiteral("Fitting %1 profiles in %2 \u2026")
                                      .arg(files_.size())
                                      .arg(QDir::toNativeSeparators(folder)),
                                  QStringLiteral("Cancel"), 0, static_cast<int>(files_.size()), parent);
  progress_->setWindowTitle(QStringLiteral("Fit folder"));
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setMinimumDuration(0);
  // With auto close and auto reset on, the dialog would reset and hide itself at the last file;
  // fitsOver() is to end it instead.
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  progress_->setValue(0);
  connect(progress_, &QProgressDialog::canceled, this, &TFitFolder::cancel);

  // The fits run on Qt's pool; the watcher brings their count and their end
  // to this thread.
  connect(&watcher_, &QFutureWatcherBase::progressValueChanged, this, [this](int value) {
    // The count shown never goes back, even if a smaller value is reported late.
    done_ = std::max(done_, value);
    if (progress_ != nullptr) progress_->setValue(done_);
  });
  connect(&watcher_, &QFutureWatcherBase::finished, this, &TFitFolder::fitsOver);
  fits_ = fit::batch::START(files_, options_, QThreadPool::globalInstance());
  // The future is set after the signals are connected, so that even fits that end at once are
  // noticed.
  watcher_.setFuture(fits_);
}

TFitFolder::~TFitFolder() {
  // Cancelling first keeps the wait short: only fits already running are waited for, not the whole
  // queue.
  fits_.cancel();
  fits_.waitForFinished();
  delete progress_;
}

void TFitFolder::fitsOver() {
  // The watcher also reports finished after a cancel; cancelled_ is set by then, so no table is
  // built.
  if (cancelled_ || over_) return;
  over_ = true;
  // Progress reports can be skipped when they come quickly, so the full count is set here.
  done_ = static_cast<int>(files_.size());
  results_ = fit::batch::RESULTS(fits_, static_cast<int>(files_.size()));
  // setValue() on a modal progress dialog handles events, so this slot can run from inside it.
  // deleteLater() lets that call return first, and the null pointer makes later reports skip the
  // dialog.
  progress_->deleteLater();
  progress_ = nullptr;
  fillTable();
  show();
  emit fitsFinished(false);
}

void TFitFolder::cancel() {
  if (cancelled_ || over_) return;
  cancelled_ = true;
  // The files being fitted finish; no further one starts.
  fits_.cancel();
  // This blocks the window's thread until the running fits are done.
  fits_.waitForFinished();
  // Fits that ended during the wait may not have been reported yet: with 3 reported and 5 counted
  // by the future, done_ becomes 5.
  done_ = std::max(done_, fits_.progressValue());
  if (progress_ != nullptr) {
    progress_->deleteLater();
    progress_ = nullptr;
  }
  emit fitsFinished(true);
  // Deletion is deferred, so receivers of fitsFinished(true) can still read Done() during the
  // signal.
  deleteLater();
}

void TFitFolder::fillTable() {
  auto* layout = new QVBoxLayout(this);
  int ok = 0;
  for (const fit::batch::TFILEFIT& f : results_)
    if (f.ok()) ++ok;
  layout->addWidget(
      new QLabel(QStringLiteral("%1 profiles, %2 fitted ok. Double-click a row to open the profile.")
                     .arg(results_.size())
                     .arg(ok),
                 this));
  const QStringList columns = fit::fitcsv::COLUMNS();
  table_ = new QTableWidget(static_cast<int>(results_.size()), columns.size(), this);
  table_->setHorizontalHeaderLabels(columns);
  for (int row = 0; row < static_cast<int>(results_.size()); ++row) {
    const fit::batch::TFILEFIT& f = results_[static_cast<size_t>(row)];
    const QStringList fields = fit::batch::FIELDS(f);
    for (int col = 0; col < fields.size(); ++col) {
      // The first column stays text even for a file name that looks like a number. It shows the
      // bare name, while the full path is kept in UserRole for the double-click.
      QTableWidgetItem* item =
          col == 0 ? new QTableWidgetItem(QFileInfo(f.path).fileName()) : cell(fields[col]);
      if (col == 0) {
        item->setData(Qt::UserRole, f.path);
        item->setToolTip(f.path);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      }
      table_->setItem(row, col, item);
    }
  }
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Sorting goes on only after the table is filled: otherwise setItem() could move a row while its
  // remaining cells are still being set.
  table_->setSortingEnabled(true);
  table_->sortByColumn(0, Qt::AscendingOrder);
  table_->resizeColumnsToContents();
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    // After sorting, a row number no longer matches an index in results_, so the path is taken
    // from the item.
    const QTableWidgetItem* item = table_->item(row, 0);
    if (item != nullptr) emit openProfile(item->data(Qt::UserRole).toString());
  });
  layout->addWidget(table_);
  auto* buttons = new QHBoxLayout;
  save_ = new QPushButton(QStringLiteral("Save CSV\u2026"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  buttons->addWidget(save_);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(save_, &QPushButton::clicked, this, [this] { SAVECSV(); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  resize(1000, 480);
}

bool TFitFolder::SAVECSV() {
  const QString name = dialogs_.saveFile(this, folder_);
  if (name.isEmpty()) return false;
  // The rows are written in the order of results_, whatever column the table is sorted by.
  const QByteArray csv = fit::batch::CSV(results_).toUtf8();
  // QSaveFile replaces the target only in commit(), so a failed write leaves an existing file as
  // it was.
  QSaveFile out(name);
  if (!out.open(QIODevice::WriteOnly) || out.write(csv) != csv.size() || !out.commit()) {
    dialogs_.error(this, QStringLiteral("Save CSV"),
                   QStringLiteral("%1 could not be written: %2").arg(name, out.errorString()));
    return false;
  }
  return true;
}

}  // namespace app::fitfolder
