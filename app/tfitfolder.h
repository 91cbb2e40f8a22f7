// The folder table of the window: every *.txt profile of a folder fitted
// automatically on Qt's global thread pool behind a progress bar that can be
// cancelled (a QFutureWatcher carries the count of files fitted and the
// cancel), then one row per file (the columns of the CSV, sortable). A
// double-click asks the window to open that profile; "Save CSV…" writes the
// table as velmarisonde-fit writes it.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QFutureWatcher>
#include <QString>
#include <vector>

#include "app/dialogs.h"
#include "fit/batch/fitbatch.h"

class QProgressDialog;
class QTableWidget;
class QPushButton;

namespace app::fitfolder {

class TFitFolder : public QDialog {
  Q_OBJECT
 public:
  // Starts fitting the profiles of folder at once; the progress dialog is
  // shown over parent, the table when every file is done.
  // Save CSV asks through `dialogs` (the window's; it outlives the table).
  TFitFolder(const QString& folder, const fit::autofit::TOPTIONS& options, app::dialogs::TDialogs& dialogs,
             QWidget* parent);
  ~TFitFolder() override;

  QProgressDialog* progress() const { return progress_; }  // nullptr once the fits are over
  QTableWidget* table() const { return table_; }
  QPushButton* SaveButton() const { return save_; }
  const std::vector<fit::batch::TFILEFIT>& results() const { return results_; }
  bool cancelled() const { return cancelled_; }
  // Files whose fit finished (after a cancel: before it).
  int Done() const { return done_; }
  int total() const { return files_.size(); }

  // Writes the table as CSV to a file the user names; false when cancelled or
  // not written (the reason shown).
  bool SAVECSV();

 signals:
  // The user double-clicked the row of this profile.
  void openProfile(const QString& path);
  // The fits ended: all done (the table is shown) or cancelled (nothing is
  // shown and the dialog deletes itself later).
  void fitsFinished(bool cancelled);

 private:
  void fitsOver();
  void cancel();
  void fillTable();

  app::dialogs::TDialogs& dialogs_;
  QString folder_;
  fit::autofit::TOPTIONS options_;
  QStringList files_;
  std::vector<fit::batch::TFILEFIT> results_;
  QFuture<fit::batch::TFILEFIT> fits_;
  QFutureWatcher<fit::batch::TFILEFIT> watcher_;
  int done_ = 0;
  bool cancelled_ = false, over_ = false;
  QProgressDialog* progress_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace app::fitfolder
