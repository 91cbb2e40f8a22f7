// The window as a desktop program: it grows (the chart takes the room), has
// a minimum size at which nothing is cut, a menu whose actions are its
// buttons, keys, a title naming the profile, and it remembers its size, the
// measurement folder and the recent profiles across starts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "app/memory.h"
#include "app/menubar.h"
#include "scripted_dialogs.h"

using testsupport::TScriptedDialogs;
using testsupport::TWindowFixture;

namespace {

const QString EXAMPLE = QStringLiteral(VELMA_EXAMPLES_DIR "/single_slit.txt");

// The window shown, past its start-up (the folder question answered with
// Cancel), with the layout done.
void start(Tmain* w) {
  testsupport::PASTSTARTUP(w);
  QApplication::processEvents();
}

// Gives the window a size and lets the layout follow.
void resizeTo(Tmain* w, QSize size) {
  w->resize(size);
  QApplication::processEvents();
  w->layout()->activate();
  w->form()->layout()->activate();
}

std::vector<QWidget*> visibleControls(const Tmain* w) {
  std::vector<QWidget*> out;
  for (QObject* o : w->form()->children())
    if (auto* c = qobject_cast<QWidget*>(o); c != nullptr && c->isVisible()) out.push_back(c);
  return out;
}

QString nameOf(const QWidget* c) {
  if (const auto* b = qobject_cast<const QAbstractButton*>(c)) return b->text();
  return QString::fromLatin1(c->metaObject()->className()) +
         QStringLiteral(" at %1,%2").arg(c->x()).arg(c->y());
}

// Every control shown at times (Esc buttons, the marker read-out with a
// long text) is shown.
void showEverything(Tmain* w) {
  for (QWidget* c : {static_cast<QWidget*>(w->FitescButton), static_cast<QWidget*>(w->FitescButton2),
                     static_cast<QWidget*>(w->FresnelescButton), static_cast<QWidget*>(w->xposLabel)})
    c->show();
  w->xposLabel->setText(QStringLiteral("(-123.45,1234.5)"));
  w->xposLabel->adjustSize();
}

TEST(WindowGrowth, TheChartTakesTheRoomAndTheControlsFollowTheirEdges) {
  TWindowFixture f;
  Tmain* w = f.window;
  start(w);
  const int menuHeight = w->form()->y();
  ASSERT_GT(menuHeight, 0) << "the menu bar sits above the form";
  resizeTo(w, QSize(1047, 764 + menuHeight));
  ASSERT_EQ(w->form()->size(), QSize(1047, 764));
  EXPECT_EQ(w->IChart->geometry(), QRect(32, 88, 696, 504));
  EXPECT_EQ(w->QuitButton->geometry(), QRect(932, 712, 81, 43));
  const int plotWidth = w->IChart->axisRect()->rect().width();
  const int plotHeight = w->IChart->axisRect()->rect().height();

  resizeTo(w, QSize(1600, 1000 + menuHeight));
  ASSERT_EQ(w->form()->size(), QSize(1600, 1000));
  const QSize grow(1600 - 1047, 1000 - 764);
  EXPECT_EQ(w->IChart->geometry(), QRect(32, 88, 696 + grow.width(), 504 + grow.height()));
  w->IChart->replot();
  EXPECT_GE(w->IChart->axisRect()->rect().width(), 1.4 * plotWidth);
  EXPECT_GT(w->IChart->axisRect()->rect().height(), plotHeight);
  const struct {
    QWidget* control;
    QPoint written;
    QPoint shift;  // with the right edge, the bottom edge, or both
  } follow[] = {
      {w->RedrawButton, {901, 24}, {grow.width(), 0}},
      {w->SaveimageButton, {901, 354}, {grow.width(), 0}},
      {w->QuitButton, {932, 712}, {grow.width(), grow.height()}},
      {w->XminEdit, {432, 680}, {grow.width(), grow.height()}},
      {w->XmaxEdit, {576, 680}, {grow.width(), grow.height()}},
      {w->SelectXButton, {504, 616}, {grow.width(), grow.height()}},
      {w->IminEdit, {8, 600}, {0, grow.height()}},
      {w->ImaxEdit, {8, 40}, {0, 0}},
      {w->AutofitButton, {8, 4}, {0, 0}},
  };
  for (const auto& c : follow)
    EXPECT_EQ(c.control->pos(), c.written + c.shift) << nameOf(c.control).toStdString();
  // Back at the written size, everything is where it was written.
  resizeTo(w, QSize(1047, 764 + menuHeight));
  EXPECT_EQ(w->IChart->geometry(), QRect(32, 88, 696, 504));
  EXPECT_EQ(w->RedrawButton->pos(), QPoint(901, 24));
}

// At its minimum size nothing is cut and nothing covers anything that it
// does not already cover at the written size; the evaluation window fits a
// screen 768 pixels high.
TEST(WindowGrowth, NothingIsCutAtTheMinimumSize) {
  for (bool evaluation : {true, false}) {
    SCOPED_TRACE(evaluation ? "evaluation mode" : "acquisition mode");
    TWindowFixture f(evaluation);
    Tmain* w = f.window;
    start(w);
    showEverything(w);
    if (!evaluation) w->ReconnectButton->show();
    resizeTo(w, QSize(1047, 764 + w->form()->y()));
    const std::vector<QWidget*> shown = visibleControls(w);
    std::vector<std::pair<QWidget*, QWidget*>> writtenOverlaps;
    for (QWidget* a : shown)
      for (QWidget* b : shown)
        if (a < b && a->geometry().intersects(b->geometry())) writtenOverlaps.emplace_back(a, b);

    const QSize minimum = w->minimumSizeHint().expandedTo(w->minimumSize());
    resizeTo(w, minimum);
    ASSERT_EQ(w->size(), minimum);
    if (evaluation) {
      EXPECT_LE(minimum.height(), 700);
      EXPECT_LT(minimum.width(), 1047);
    }
    EXPECT_GE(w->IChart->width(), 400);
    EXPECT_GE(w->IChart->height(), 300);
    for (QWidget* a : shown) {
      EXPECT_TRUE(w->form()->rect().contains(a->geometry())) << nameOf(a).toStdString() << " is cut";
      for (QWidget* b : shown) {
        if (!(a < b) || !a->geometry().intersects(b->geometry())) continue;
        const bool written = std::find(writtenOverlaps.begin(), writtenOverlaps.end(),
                                       std::make_pair(a, b)) != writtenOverlaps.end();
        EXPECT_TRUE(written) << nameOf(a).toStdString() << " covers " << nameOf(b).toStdString();
      }
    }
    // The window cannot be made smaller than that.
    resizeTo(w, minimum - QSize(50, 50));
    EXPECT_EQ(w->size(), minimum);
  }
}

// The picture of Save image is the chart as it is shown, at its grown size.
TEST(WindowGrowth, SaveImageWritesTheChartAsShown) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  TWindowFixture f;
  Tmain* w = f.window;
  start(w);
  f.measurement.IMAGEDIRECTORY = tmp.path() + QStringLiteral("/");
  resizeTo(w, QSize(1300, 900 + w->form()->y()));
  w->SaveimageButtonClick();
  const QStringList pictures = QDir(tmp.path()).entryList({QStringLiteral("*.jpg")});
  ASSERT_EQ(pictures.size(), 1);
  EXPECT_EQ(QImageReader(tmp.filePath(pictures[0])).size(), w->IChart->size());
  EXPECT_EQ(w->IChart->size(), QSize(696 + 253, 504 + 136));
}

// Each menu action clicks its button, and is offered exactly while the
// button is.
TEST(WindowMenu, EachActionIsItsButton) {
  TWindowFixture f;
  Tmain* w = f.window;
  start(w);
  const app::menubar::TMENU& m = w->menu();
  // Auto fit is greyed out until a profile is shown, in the menu too; its
  // action runs it.
  EXPECT_FALSE(m.autofit->isEnabled());
  {
    TScriptedDialogs d;
    w->OPENMEASUREMENT(EXAMPLE);
  }
  EXPECT_TRUE(m.autofit->isEnabled());
  m.autofit->trigger();
  EXPECT_NE(w->autoResult(), nullptr) << "the action ran Auto fit";

  const struct {
    QAction* action;
    QAbstractButton* button;
  } pairs[] = {
      {m.open, w->RedrawButton},
      {m.save, w->SaveButton},
      {m.saveImage, w->SaveimageButton},
      {m.fitFolder, w->FitFolderButton},
      {m.quit, w->QuitButton},
      {m.autofit, w->AutofitButton},
      {m.fit1, w->FitButton},
      {m.fit2, w->FitButton2},
      {m.fresnel, w->FresnelButton},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.action->text().toStdString());
    // Only the click is looked at here: the handlers are the next test's.
    QObject::disconnect(p.button, &QAbstractButton::clicked, w, nullptr);
    QSignalSpy clicked(p.button, &QAbstractButton::clicked);
    p.button->setEnabled(false);
    EXPECT_FALSE(p.action->isEnabled());
    p.action->trigger();
    EXPECT_EQ(clicked.count(), 0) << "a greyed-out button's action does nothing";
    p.button->setEnabled(true);
    EXPECT_TRUE(p.action->isEnabled());
    p.action->trigger();
    EXPECT_EQ(clicked.count(), 1);
  }
}

// The menu actions do what their buttons do, through the real handlers.
TEST(WindowMenu, ActionsAndKeysDoWhatTheirButtonsDo) {
  TWindowFixture f;
  Tmain* w = f.window;
  start(w);
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  const app::menubar::TMENU& m = w->menu();
  const struct {
    const char* name;
    std::function<void()> press;
    const char* asked;  // the start of the first question the action asks
  } cases[] = {
      {"Ctrl+O", [w] { QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier); }, "open:"},
      {"File > Open", [&m] { m.open->trigger(); }, "open:"},
      {"Ctrl+S", [w] { QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier); }, "save:"},
      {"File > Save", [&m] { m.save->trigger(); }, "save:"},
      {"F1", [w] { QTest::keyClick(w, Qt::Key_F1); }, "info:<table><tr><td><b>Ctrl+O</b>"},
      {"Help > About", [&m] { m.about->trigger(); }, "about:About Velmarisonde|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedDialogs d;
    c.press();
    ASSERT_FALSE(d.log.isEmpty());
    EXPECT_TRUE(d.log[0].startsWith(QString::fromUtf8(c.asked))) << d.log[0].toStdString();
  }
  // The About box names the version of this build and the Qt version.
  {
    TScriptedDialogs d;
    m.about->trigger();
    ASSERT_EQ(d.log.size(), 1);
    EXPECT_TRUE(d.log[0].contains(QStringLiteral("Velmarisonde " VELMA_VERSION)));
    EXPECT_TRUE(d.log[0].contains(QString::fromLatin1(qVersion())));
  }
  // Ctrl+Q is Quit: the save question of unsaved samples first (No: the
  // samples stay in memory, the program ends).
  testsupport::terminatedCode() = -1;
  f.measurement.DATANUM = 1;
  f.measurement.SAVEREQUEST = true;
  TScriptedDialogs d;
  QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
  ASSERT_EQ(d.log.size(), 1);
  EXPECT_EQ(d.log[0], QStringLiteral("question:Save|Measurement is not saved! Save?"));
  EXPECT_EQ(testsupport::terminatedCode(), 0);
}

TEST(WindowTitle, NamesTheProfileAndMarksItUnsaved) {
  const struct {
    QString file;
    bool live;
    QString title;
  } cases[] = {
      {{}, false, QStringLiteral("Velmarisonde")},
      {QStringLiteral("single_slit.txt"), false, QStringLiteral("single_slit.txt[*] \u2014 Velmarisonde")},
      {QStringLiteral("single_slit.txt"), true, QStringLiteral("single_slit.txt[*] \u2014 Velmarisonde")},
      {{}, true, QStringLiteral("unsaved run[*] \u2014 Velmarisonde")},
  };
  for (const auto& c : cases) EXPECT_EQ(app::menubar::TITLE(c.file, c.live), c.title);

  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  TWindowFixture f;
  Tmain* w = f.window;
  start(w);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Velmarisonde"));
  TScriptedDialogs d;
  w->OPENMEASUREMENT(EXAMPLE);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("single_slit.txt[*] \u2014 Velmarisonde"));
  EXPECT_FALSE(w->isWindowModified());
  // Changed samples (as a run appends them) are unsaved until saved.
  f.measurement.SAVEREQUEST = true;
  w->SHOWTITLE();
  EXPECT_TRUE(w->isWindowModified());
  d.saveFiles.push_back(tmp.filePath(QStringLiteral("copy.txt")));
  w->SaveButtonClick();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("copy.txt[*] \u2014 Velmarisonde"));
  EXPECT_FALSE(w->isWindowModified());
  // A save that fails keeps the mark.
  f.measurement.SAVEREQUEST = true;
  d.saveFiles.push_back(tmp.filePath(QStringLiteral("no/such/folder/x.txt")));
  w->SaveButtonClick();
  EXPECT_TRUE(w->isWindowModified());
}

// The folder question offers the folder chosen last; the recent list keeps
// the newest ten profiles and drops files that are gone; the window comes
// back at its size.
TEST(WindowMemory, FolderRecentFilesAndSizeSurviveARestart) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  QStringList files;
  for (int i = 0; i < 12; ++i) {
    const QString name = tmp.filePath(QStringLiteral("p%1.txt").arg(i));
    ASSERT_TRUE(QFile::copy(EXAMPLE, name));
    files << name;
  }
  {
    TWindowFixture first;
    Tmain* w = first.window;
    w->show();
    TScriptedDialogs d;
    d.directories.push_back(tmp.path());
    w->StartupTimerTimer();
    for (const QString& file : files) w->OPENMEASUREMENT(file);
    w->OPENMEASUREMENT(files[3]);  // opened again: to the top, once
    resizeTo(w, QSize(1234, 876));
    w->QuitButtonClick();
    ASSERT_EQ(testsupport::terminatedCode(), 0);
  }
  ASSERT_TRUE(QFile::remove(files[10]));

  TWindowFixture second(true, false);
  Tmain* w = second.window;
  EXPECT_TRUE(app::memory::RESTOREWINDOW(*w));
  w->show();
  QApplication::processEvents();
  EXPECT_EQ(w->size(), QSize(1234, 876));
  TScriptedDialogs d;
  w->StartupTimerTimer();
  ASSERT_FALSE(d.log.isEmpty());
  EXPECT_EQ(d.log[0], QStringLiteral("dir:Select Measure Directory|") + tmp.path() + QStringLiteral("/"));

  // The recent list: newest first, ten at most, the deleted file left out.
  const QStringList expected = {files[3], files[11], files[9], files[8], files[7],
                                files[6], files[5],  files[4], files[2]};
  EXPECT_EQ(app::memory::RECENT(), expected);
  QMenu* recent = w->menu().recent;
  emit recent->aboutToShow();
  ASSERT_EQ(recent->actions().size(), expected.size());
  EXPECT_TRUE(recent->actions()[0]->text().endsWith(QStringLiteral("p3.txt")));
  // Choosing one opens it as ReLoad would.
  recent->actions()[1]->trigger();
  EXPECT_EQ(w->measurementFile, QStringLiteral("p11.txt"));
}

// Every control says what it does, and the ones with a key name it.
TEST(WindowHints, EveryControlHasATooltipNamingItsKey) {
  for (bool evaluation : {true, false}) {
    SCOPED_TRACE(evaluation ? "evaluation mode" : "acquisition mode");
    TWindowFixture f(evaluation);
    Tmain* w = f.window;
    start(w);
    showEverything(w);
    for (QWidget* c : visibleControls(w)) {
      if (c == w->IChart || c == w->LambdaLabel || c == w->DistanceLabel || c == w->ApertureLabel)
        continue;  // see below
      EXPECT_FALSE(c->toolTip().isEmpty()) << nameOf(c).toStdString();
    }
    const struct {
      QWidget* control;
      const char* key;
    } keys[] = {{w->RedrawButton, "Ctrl+O"},
                {w->SaveButton, "Ctrl+S"},
                {w->QuitButton, "Ctrl+Q"},
                {w->AutofitButton, "Alt+A"}};
    for (const auto& k : keys) EXPECT_TRUE(k.control->toolTip().contains(QLatin1String(k.key))) << k.key;
    // The settings' labels name their edits (the edits carry the hint).
    EXPECT_EQ(w->LambdaLabel->buddy(), w->LambdaEdit);
    EXPECT_EQ(w->DistanceLabel->buddy(), w->DistanceEdit);
    EXPECT_EQ(w->ApertureLabel->buddy(), w->ApertureEdit);
  }
}

// --version and --help answer on the terminal, with no window and no
// display; an unknown option is a usage error.
TEST(CommandLine, VersionAndHelpAnswerOnTheTerminal) {
  const struct {
    QStringList args;
    int exitCode;
    QString out;
  } cases[] = {
      {{QStringLiteral("--version")}, 0, QStringLiteral("velmarisonde " VELMA_VERSION "\n")},
      {{QStringLiteral("-v")}, 0, QStringLiteral("velmarisonde " VELMA_VERSION "\n")},
      {{QStringLiteral("--help")}, 0, QStringLiteral("--version")},
      {{QStringLiteral("-h")}, 0, QStringLiteral("[FILE]")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELMA_PROGRAM), c.args);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.exitCode);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (c.out.endsWith(QLatin1Char('\n')))
      EXPECT_EQ(out, c.out);
    else
      EXPECT_TRUE(out.contains(c.out)) << out.toStdString();
  }
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(VELMA_PROGRAM), {QStringLiteral("--no-such-option")});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError())
                  .contains(QStringLiteral("velmarisonde: Unknown option 'no-such-option'.")));
}

}  // namespace
