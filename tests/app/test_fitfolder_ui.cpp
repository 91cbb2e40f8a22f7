// Fit folder in the window: the folder asked for, every profile fitted
// behind a progress bar, the table of results (sortable, a double-click
// opens the profile, saved as the CSV of velmarisonde-fit), and Cancel.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "csv_rows.h"
#include "fit/batch/fitbatch.h"
#include "fit/fitcsv.h"
#include "scripted_dialogs.h"

using testsupport::TScriptedDialogs;
using testsupport::TWindowFixture;

namespace {

const QString EXAMPLES = QStringLiteral(VELMA_EXAMPLES_DIR);

class FitFolderUi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    fixture = std::make_unique<TWindowFixture>(M);
    w = fixture->window;
    w->show();
  }
  void TearDown() override { fixture.reset(); }
  void copy(const char* example, const QString& as) {
    ASSERT_TRUE(QFile::copy(EXAMPLES + QLatin1Char('/') + QLatin1String(example), tmp.filePath(as)));
  }
  int column(const char* name) const {
    const QStringList cols = fit::fitcsv::COLUMNS();
    return static_cast<int>(cols.indexOf(QLatin1String(name)));
  }

  QTemporaryDir tmp;
  state::TMeasurement M;
  std::unique_ptr<TWindowFixture> fixture;
  Tmain* w = nullptr;
  TScriptedDialogs d;
};

TEST_F(FitFolderUi, TableOfTheFolderOpensProfilesAndSavesItsCsv) {
  copy("double_slit.txt", QStringLiteral("b.txt"));
  copy("single_slit.txt", QStringLiteral("a.txt"));
  copy("straight_edge.txt", QStringLiteral("c.txt"));
  QFile bad(tmp.filePath(QStringLiteral("d.txt")));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("Time X I Rate\r\n1 2 oops 4\r\n");
  bad.close();

  // Not offered while a pick dialogue is going on.
  w->OPENMEASUREMENT(tmp.filePath(QStringLiteral("a.txt")));
  w->FitButton->click();
  ASSERT_EQ(w->fit1Step(), Tmain::TFit1Step::Interval);
  EXPECT_FALSE(w->FitFolderButton->isEnabled());
  w->FitescButton->click();
  ASSERT_TRUE(w->FitFolderButton->isEnabled());

  d.directories.push_back(tmp.path());
  w->FitFolderButton->click();
  EXPECT_TRUE(d.log.contains(QStringLiteral("dir:Fit folder|") + M.SAVEDIRECTORY));
  app::fitfolder::TFitFolder* t = w->fitFolderTable();
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->progress(), nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(t->table() != nullptr, 60000);
  EXPECT_EQ(t->progress(), nullptr);
  EXPECT_TRUE(t->isVisible());
  QTableWidget* table = t->table();
  ASSERT_EQ(table->rowCount(), 4);
  const char* names[] = {"a.txt", "b.txt", "c.txt", "d.txt"};
  const char* models[] = {"single", "double", "edge", "none"};
  const char* states[] = {"ok", "ok", "ok", "unreadable"};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(table->item(r, 0)->text(), QLatin1String(names[r]));
    EXPECT_EQ(table->item(r, column("model"))->text(), QLatin1String(models[r]));
    EXPECT_EQ(table->item(r, column("state"))->text(), QLatin1String(states[r]));
  }
  EXPECT_TRUE(table->item(3, column("message"))->text().contains(QLatin1String("line 2 could not be read")));

  // Sorting by a number sorts by its value: k1 of the double slit (0.45)
  // before the single slit's (0.62), whichever way the names go.
  table->sortByColumn(column("k1"), Qt::AscendingOrder);
  auto rowOf = [table](const char* name) {
    for (int r = 0; r < table->rowCount(); ++r)
      if (table->item(r, 0)->text() == QLatin1String(name)) return r;
    return -1;
  };
  EXPECT_LT(rowOf("b.txt"), rowOf("a.txt"));
  table->sortByColumn(column("k1"), Qt::DescendingOrder);
  EXPECT_GT(rowOf("b.txt"), rowOf("a.txt"));

  // A double-click opens that profile in the window.
  emit table->cellDoubleClicked(rowOf("b.txt"), 3);
  EXPECT_EQ(w->measurementFile, QStringLiteral("b.txt"));
  EXPECT_EQ(M.DATANUM, 3334);

  // Save CSV writes the table as velmarisonde-fit writes it, in file order.
  const QString csv = tmp.filePath(QStringLiteral("table.csv"));
  d.saveFiles.push_back(csv);
  t->SaveButton()->click();
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_EQ(text, fit::batch::CSV(t->results()));
  const auto rows = testsupport::CSVROWS(text);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1][0], tmp.filePath(QStringLiteral("a.txt")));
}

TEST_F(FitFolderUi, CancelStopsTheFitsAndShowsNoTable) {
  for (int i = 0; i < 40; ++i)
    copy("double_slit.txt", QStringLiteral("p%1.txt").arg(i, 2, 10, QLatin1Char('0')));
  d.directories.push_back(tmp.path());
  w->FitFolderButton->click();
  QPointer<app::fitfolder::TFitFolder> t = w->fitFolderTable();
  ASSERT_FALSE(t.isNull());
  ASSERT_NE(t->progress(), nullptr);
  bool finished = false, cancelled = false;
  QObject::connect(t, &app::fitfolder::TFitFolder::fitsFinished, [&](bool c) {
    finished = true;
    cancelled = c;
  });
  // The user clicks Cancel on the progress bar.
  auto* cancel = t->progress()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  // The fits being made end, no further one starts, nothing is shown.
  EXPECT_TRUE(finished);
  EXPECT_TRUE(cancelled);
  ASSERT_FALSE(t.isNull());
  EXPECT_TRUE(t->cancelled());
  EXPECT_LT(t->Done(), t->total());
  EXPECT_EQ(t->table(), nullptr);
  EXPECT_FALSE(t->isVisible());
  QTRY_VERIFY(t.isNull());
  EXPECT_EQ(w->fitFolderTable(), nullptr);
  // Cancelling the folder question does nothing.
  w->FitFolderButton->click();
  EXPECT_EQ(w->fitFolderTable(), nullptr);
}

}  // namespace
