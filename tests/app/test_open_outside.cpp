// Opening a measurement file from outside the program: a path given on the
// command line (opened after the start-up's folder question) and a file
// dropped onto the window. Both behave like ReLoad without its file dialog.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <tuple>

#include "scripted_dialogs.h"

using testsupport::TScriptedDialogs;
using testsupport::TWindowFixture;

namespace {

const QString QUESTION = QStringLiteral("question:Save|Measurement is not saved! Save?");
const QByteArray TWOSAMPLES =
    "Time                X             I            Rate\r\n"
    "      1.000000     -2.000000     10.000000      0.000000\r\n"
    "      2.000000      3.000000     20.000000      0.000000\r\n";

enum class Via { CommandLine, Drop };

class OpenOutside : public ::testing::Test {
 protected:
  void SetUp() override {
    M.EXEPATH = QStringLiteral("/opt/velma/velmarisonde");
    fixture = std::make_unique<TWindowFixture>(M);
    w = fixture->window;
    w->show();
    ASSERT_TRUE(tmp.isValid());
    good = tmp.filePath(QStringLiteral("two.txt"));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TWOSAMPLES);
  }
  void TearDown() override {
    fixture.reset();
    M.EXEPATH.clear();
  }

  // One sample already on screen, unsaved or not.
  void oneSampleShown(bool unsaved) {
    M.DATANUM = 1;
    M.DATA_LIST[1] = {5, 7, 0, 0, 1};
    w->IChart->IChartLineSeries->add(5, 7);
    M.SAVEREQUEST = unsaved;
  }

  // Opens the file the way a user outside the program would.
  void open(Via via, const QString& path) {
    if (via == Via::CommandLine) {
      w->startupFile = path;
      d.directories.push_back(tmp.path());  // the folder question comes first
      w->StartupTimerTimer();
    } else {
      drop({QUrl::fromLocalFile(path)});
    }
  }

  void drop(const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    dropAccepted = enter.isAccepted();
    if (!dropAccepted) return;
    QDropEvent ev(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &ev);
    QCoreApplication::processEvents();  // the file opens once the drop is over
  }

  QStringList questionsAndMessages() const {
    QStringList out;
    for (const QString& s : d.log)
      if (!s.startsWith(QStringLiteral("dir:"))) out << s;
    return out;
  }

  QTemporaryDir tmp;
  QString good;
  state::TMeasurement M;
  std::unique_ptr<TWindowFixture> fixture;
  Tmain* w = nullptr;
  TScriptedDialogs d;
  bool dropAccepted = false;
};

struct OpenCase {
  const char* name;
  bool unsaved;  // samples on screen not yet saved
  bool yes;      // answer to the save question
  bool loads;    // the file ends up on screen
  bool stillUnsaved;
};

const OpenCase OPENCASES[] = {
    {"nothing unsaved: opens at once", false, false, true, false},
    {"unsaved, No: opens", true, false, true, false},
    {"unsaved, Yes but the save is cancelled: stays", true, true, false, true},
};

class OpenOutsideCase : public OpenOutside,
                        public ::testing::WithParamInterface<std::tuple<Via, OpenCase>> {};

TEST_P(OpenOutsideCase, LikeReLoadWithoutItsDialogAfterTheSaveQuestion) {
  const auto [via, c] = GetParam();
  SCOPED_TRACE(c.name);
  oneSampleShown(c.unsaved);
  if (c.unsaved) d.questions.push_back(c.yes);
  open(via, good);

  QStringList expected;
  if (c.unsaved) expected << QUESTION;
  if (c.unsaved && c.yes) expected << QStringLiteral("save:") + w->saveDialogInitialDir;
  // No open dialog, and a clean file gives no message, as with ReLoad.
  EXPECT_EQ(questionsAndMessages(), expected);
  if (c.loads) {
    ASSERT_EQ(M.DATANUM, 2);
    EXPECT_DOUBLE_EQ(M.DATA_LIST[1].X, -2);
    EXPECT_DOUBLE_EQ(M.DATA_LIST[2].I, 20);
    EXPECT_EQ(w->IChart->IChartLineSeries->count(), 2);
  } else {
    EXPECT_EQ(M.DATANUM, 1);
    EXPECT_DOUBLE_EQ(M.DATA_LIST[1].X, 5);
    EXPECT_EQ(w->IChart->IChartLineSeries->count(), 1);
  }
  EXPECT_EQ(M.SAVEREQUEST, c.stillUnsaved);
}

INSTANTIATE_TEST_SUITE_P(BothWays, OpenOutsideCase,
                         ::testing::Combine(::testing::Values(Via::CommandLine, Via::Drop),
                                            ::testing::ValuesIn(OPENCASES)));

class OpenOutsideBadPath : public OpenOutside, public ::testing::WithParamInterface<std::tuple<Via, bool>> {};

TEST_P(OpenOutsideBadPath, OneMessageAndNothingChanged) {
  const auto [via, directory] = GetParam();
  // A file that does not exist, or a folder.
  const QString path = directory ? tmp.path() : tmp.filePath(QStringLiteral("no such file.txt"));
  oneSampleShown(false);
  open(via, path);
  const QStringList got = questionsAndMessages();
  ASSERT_EQ(got.size(), 1) << got.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(got.front().startsWith(QStringLiteral("error:ReLoad|") + path +
                                     QStringLiteral(" could not be opened: ")))
      << got.front().toStdString();
  EXPECT_EQ(M.DATANUM, 1);
  EXPECT_DOUBLE_EQ(M.DATA_LIST[1].X, 5);
  EXPECT_EQ(w->IChart->IChartLineSeries->count(), 1);
}

INSTANTIATE_TEST_SUITE_P(BothWays, OpenOutsideBadPath,
                         ::testing::Combine(::testing::Values(Via::CommandLine, Via::Drop),
                                            ::testing::Bool()));

TEST_F(OpenOutside, CommandLineFileOpensAfterTheFolderQuestionWhichStillDecidesTheFolders) {
  w->startupFile = good;
  d.directories.push_back(tmp.path());
  w->StartupTimerTimer();
  ASSERT_FALSE(d.log.isEmpty());
  EXPECT_TRUE(d.log.front().startsWith(QStringLiteral("dir:Select Measure Directory|")));
  EXPECT_EQ(M.DATANUM, 2);
  EXPECT_EQ(M.SAVEDIRECTORY, tmp.path() + QStringLiteral("/"));
  EXPECT_TRUE(w->startupFile.isEmpty());  // opened once, not again
}

TEST_F(OpenOutside, OnlyASingleLocalFileCanBeDroppedAndNothingDuringARun) {
  drop({QUrl(QStringLiteral("https://example.org/two.txt"))});
  EXPECT_FALSE(dropAccepted);
  drop({QUrl::fromLocalFile(good), QUrl::fromLocalFile(good)});
  EXPECT_FALSE(dropAccepted);
  EXPECT_EQ(M.DATANUM, 0);

  w->acquisition().SETSTATE(
      acquire::TState::Running);  // a run is being recorded: its samples are not replaced
  drop({QUrl::fromLocalFile(good)});
  EXPECT_EQ(M.DATANUM, 0);
  EXPECT_TRUE(d.log.isEmpty());
}

}  // namespace
