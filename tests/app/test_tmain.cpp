// The main window in both modes: layout, start-up folder choice, the chart's
// range edits and shutdown.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "chart_marks.h"
#include "scripted_dialogs.h"

using testsupport::TScriptedDialogs;
using testsupport::TWindowFixture;

namespace {

// Fills the caller's vector with the controls that evaluation mode hides and acquisition mode
// keeps. The returned pointer leads into that vector, so it holds only until the vector changes or
// goes; the tests below loop over the vector itself.
QWidget* const* instrumentControls(Tmain* w, std::vector<QWidget*>& out) {
  out = {w->InitposButton, w->XzeroButton, w->RateButton,   w->MoveButton, w->StartButton, w->StepsizeButton,
         w->RateEdit,      w->MoveEdit,    w->StepsizeEdit, w->IEdit,      w->XOut,        w->Status};
  return out.data();
}

// Reads the window before any start-up tick has run, so the positions here are those set while
// building it. The evaluation mode test relies on the same figures for what does not move, such as
// the Esc buttons.
TEST(MainWindow, ControlsStartAsBuilt) {
  TWindowFixture f;
  Tmain* w = f.window;

  EXPECT_EQ(w->windowTitle(), QStringLiteral("Velmarisonde"));
  EXPECT_EQ(w->form()->size(), QSize(1047, 764));
  EXPECT_EQ(w->font().pixelSize(), 15);
  // Each geometry is x, y, width, height in the coordinates of the form. A control moved on
  // purpose needs its row changed here, and also its place in the mode tests below where it is
  // listed there.
  struct {
    app::controls::TCDButton* b;
    const char* caption;
    QRect geometry;
  } buttons[] = {
      {w->RateButton, "Rate [mm/s]", {744, 92, 144, 48}},
      {w->MoveButton, "Move [mm]", {744, 160, 144, 48}},
      {w->InitposButton, "Init position", {744, 24, 144, 48}},
      {w->QuitButton, "Quit", {932, 712, 81, 43}},
      {w->SaveimageButton, "Save image", {901, 488, 137, 46}},
      {w->StartButton, "Start", {744, 432, 136, 48}},
      {w->SaveButton, "Save", {901, 432, 136, 48}},
      {w->RedrawButton, "ReLoad", {744, 488, 136, 46}},
      {w->SelectXButton, "Select X", {504, 616, 124, 46}},
      {w->XzeroButton, "X zero", {901, 24, 136, 48}},
      {w->getposButton, "Get position", {744, 709, 136, 46}},
      {w->StepsizeButton, "Stepsize [mm]", {744, 376, 136, 48}},
      {w->FitButton, "Fit 1", {744, 544, 136, 48}},
      {w->FitescButton, "Fit Esc.", {901, 544, 137, 48}},
      {w->FitButton2, "Fit 2", {744, 600, 136, 48}},
      {w->FitescButton2, "Fit Esc.", {901, 600, 136, 48}},
      {w->FresnelButton, "Fresnel", {744, 656, 136, 48}},
      {w->FresnelescButton, "Fesnel Esc.", {896, 656, 139, 48}},
  };
  for (const auto& b : buttons) {
    EXPECT_EQ(b.b->caption(), QString::fromLatin1(b.caption));
    EXPECT_EQ(b.b->geometry(), b.geometry) << b.caption;
    // Quit alone is olive; the other buttons in the table have to be silver.
    EXPECT_EQ(b.b->Color(), b.b == w->QuitButton ? app::controls::clOlive : app::controls::clSilver)
        << b.caption;
  }
  // The numbers are compared exactly, not within a tolerance, so an edit has to give back its
  // bounds, step and value as they were set, without rounding them to the shown decimals.
  struct {
    app::controls::TFloatSpinEdit* e;
    double min, max, step, value;
    int decimals;
    QRect geometry;
  } edits[] = {
      {w->RateEdit, 0.01, 2, 0.01, 2, 2, {896, 96, 141, 26}},
      {w->MoveEdit, -250, 250, 0.01, 0, 2, {896, 168, 141, 26}},
      {w->ImaxEdit, 0, 1000, 0.01, 50, 2, {8, 40, 128, 26}},
      {w->IminEdit, 0, 10000, 0.01, 0, 2, {8, 600, 128, 26}},
      {w->XmaxEdit, -200, 200, 0.1, 100, 2, {576, 680, 128, 26}},
      {w->XminEdit, -200, 200, 0.1, -100, 2, {432, 680, 128, 26}},
      {w->StepsizeEdit, 0.01, 10, 0.01, 0.1, 3, {894, 384, 141, 26}},
  };
  for (const auto& e : edits) {
    EXPECT_EQ(e.e->minValue(), e.min);
    EXPECT_EQ(e.e->maxValue(), e.max);
    EXPECT_EQ(e.e->singleStep(), e.step);
    EXPECT_EQ(e.e->number(), e.value);
    EXPECT_EQ(e.e->shownDecimals(), e.decimals);
    EXPECT_EQ(e.e->geometry(), e.geometry);
    EXPECT_EQ(e.e->font().pixelSize(), 16);
  }
  // Three decimals are shown even when the last ones are zero, so the value 0.1 reads 0.100.
  EXPECT_EQ(w->StepsizeEdit->text(), QStringLiteral("0.100"));
  EXPECT_EQ(w->IChart->geometry(), QRect(32, 88, 696, 504));
  EXPECT_EQ(w->XOut->text(), QStringLiteral("X="));
  EXPECT_EQ(w->IEdit->text(), QStringLiteral("I="));
  EXPECT_EQ(w->Status->text(), QStringLiteral("Status On"));
  EXPECT_EQ(w->xposLabel->text(), QStringLiteral("(x,i)"));
  EXPECT_FALSE(w->Timer->isActive());
  EXPECT_EQ(w->Timer->interval(), 100);
  EXPECT_EQ(w->StartupTimer->interval(), 100);
  // Hidden from the start, in both modes.
  w->show();
  // A child of a hidden window reports itself as not visible whatever its own state, so this check
  // means something only after show().
  for (QWidget* h : std::initializer_list<QWidget*>{w->XzeroButton, w->xposLabel, w->FitescButton,
                                                    w->FitescButton2, w->FresnelescButton})
    EXPECT_FALSE(h->isVisible());
}

// Tab starts at ReLoad (which has the focus at start), goes round the chart
// from the top left (the strip above it, the intensity edits, Select X and
// the X edits under it), then down the right column to Quit.
TEST(MainWindow, TabGoesFromReloadAroundTheChartThenDownTheColumn) {
  // Each mode gets a window of its own, and the trace names the mode in the message when a check
  // inside the loop fails.
  for (bool evaluation : {true, false}) {
    SCOPED_TRACE(evaluation ? "evaluation mode" : "acquisition mode");
    TWindowFixture f(evaluation);
    Tmain* w = f.window;
    testsupport::PASTSTARTUP(w);
    // The part both modes share: the strip above the chart and the edits around it. The right
    // column differs by mode and is appended below.
    QList<QWidget*> expected = {w->RedrawButton,  w->AutofitButton, w->FitFolderButton, w->LambdaEdit,
                                w->DistanceEdit,  w->ApertureEdit,  w->ImaxEdit,        w->IminEdit,
                                w->SelectXButton, w->XminEdit,      w->XmaxEdit};
    if (evaluation)
      expected << QList<QWidget*>{w->FitButton,  w->FitButton2,      w->FresnelButton, w->getposButton,
                                  w->SaveButton, w->SaveimageButton, w->QuitButton};
    else
      expected << QList<QWidget*>{w->InitposButton,   w->RateButton,   w->RateEdit,    w->MoveButton,
                                  w->MoveEdit,        w->XOut,         w->IEdit,       w->Status,
                                  w->StepsizeButton,  w->StepsizeEdit, w->StartButton, w->SaveButton,
                                  w->SaveimageButton, w->FitButton,    w->FitButton2,  w->FresnelButton,
                                  w->getposButton,    w->QuitButton};
    // The chain as Tab walks it: the visible controls of the form that take
    // the focus by Tab (not the parts inside them, such as a spin edit's
    // text field).
    QList<QWidget*> chain;
    // Qt links the widgets of a window in a closed ring, so the walk ends when it is back at
    // ReLoad. The test comes at the end of the loop because the start and the stop are the same
    // widget; checked first, the loop would never run.
    QWidget* cur = w->RedrawButton;
    do {
      if (cur->parentWidget() == w->form() && cur->isVisible() && cur->isEnabled() &&
          (cur->focusPolicy() & Qt::TabFocus) && !chain.contains(cur))
        chain << cur;
      // The ring also holds hidden, disabled and inner widgets. They are stepped through here and
      // only kept out of the list by the condition above.
      cur = cur->nextInFocusChain();
    } while (cur != w->RedrawButton);
    // The Auto fit button is disabled until a profile is shown.
    expected.removeAll(w->AutofitButton);
    EXPECT_EQ(chain, expected);
    // focusWidget() of a window names the child that has or would get the focus, so this does not
    // depend on the window being the active one on the desktop.
    EXPECT_EQ(w->focusWidget(), w->RedrawButton);
  }
}

// Lets the real timer fire instead of calling its handler, so that the timer's connection and its
// stopping are covered as well as the layout.
TEST(MainWindow, EvaluationModeLayoutAfterTheFirstTick) {
  TWindowFixture f(true);
  Tconnectform connecting;
  connecting.show();
  Tmain* w = f.window;
  w->connectForm = &connecting;  // built without one; the start-up tick hides it
  w->show();
  // Has to exist before the timer starts, because the folder question comes up inside the tick and
  // is looked for in this log. No folder is scripted, so the question ends as cancelled.
  TScriptedDialogs d;
  w->StartupTimer->start();
  // Runs the event loop until the log has an entry or the wait times out. Without the loop the
  // timer could not fire.
  QTRY_VERIFY(!d.log.isEmpty());  // the first tick asks for the folder
  EXPECT_FALSE(w->StartupTimer->isActive());
  EXPECT_FALSE(connecting.isVisible());
  std::vector<QWidget*> ctl;
  instrumentControls(w, ctl);
  for (QWidget* c : ctl) EXPECT_FALSE(c->isVisible()) << c->metaObject()->className();
  // The buttons left over move into one column at x = 901, from y = 24 in steps of 55: 24, 79, 134
  // and so on to 354. From top to bottom this is the order in which Tab visits them in this mode,
  // up to Save image.
  EXPECT_EQ(w->RedrawButton->pos(), QPoint(901, 24));
  EXPECT_EQ(w->FitButton->pos(), QPoint(901, 79));
  EXPECT_EQ(w->FitButton2->pos(), QPoint(901, 134));
  EXPECT_EQ(w->FresnelButton->pos(), QPoint(901, 189));
  EXPECT_EQ(w->getposButton->pos(), QPoint(901, 244));
  EXPECT_EQ(w->SaveButton->pos(), QPoint(901, 299));
  EXPECT_EQ(w->SaveimageButton->pos(), QPoint(901, 354));
  // The button is moved but not resized: 136 by 46 is its size as built.
  EXPECT_EQ(w->RedrawButton->size(), QSize(136, 46));
  // The Esc buttons keep their places.
  EXPECT_EQ(w->FitescButton->pos(), QPoint(901, 544));
  // The fixture was created first and is therefore destroyed last. Without this reset the window
  // would still point to the connecting form after that form is gone.
  w->connectForm = nullptr;
}

// Calls the tick's handler directly, so no waiting is needed. The controls stay where they were
// built, and X zero is the one in the list that is hidden.
TEST(MainWindow, AcquisitionModeKeepsEveryControl) {
  TWindowFixture f(false);
  Tmain* w = f.window;
  w->show();
  TScriptedDialogs d;
  w->StartupTimerTimer();
  std::vector<QWidget*> ctl;
  instrumentControls(w, ctl);
  for (QWidget* c : ctl) EXPECT_EQ(c->isVisible(), c != w->XzeroButton);
  EXPECT_EQ(w->RedrawButton->pos(), QPoint(744, 488));
  EXPECT_EQ(w->StartButton->pos(), QPoint(744, 432));
}

// The wavelength and distance settings lie in free space in both modes: inside
// the window, clear of every other control, also of those shown only at times
// (Esc buttons, the position read-out with a long text).
TEST(MainWindow, ExperimentSettingsLieInFreeSpaceInBothModes) {
  // The free space differs by mode, since evaluation mode moves the buttons, so both layouts are
  // checked in full.
  for (bool evaluation : {true, false}) {
    SCOPED_TRACE(evaluation ? "evaluation mode" : "acquisition mode");
    TWindowFixture f(evaluation);
    Tmain* w = f.window;
    testsupport::PASTSTARTUP(w);
    for (QWidget* shownAtTimes : std::initializer_list<QWidget*>{w->FitescButton, w->FitescButton2,
                                                                 w->FresnelescButton, w->xposLabel})
      shownAtTimes->show();
    // A long read-out makes the label wide. The label has to be resized after the text is set, or
    // its geometry would still be that of the old text.
    w->xposLabel->setText(QStringLiteral("(-123.45,1234.5)"));
    w->xposLabel->adjustSize();
    const std::vector<QWidget*> added = {w->LambdaLabel, w->LambdaEdit, w->DistanceLabel, w->DistanceEdit};
    for (QWidget* a : added) {
      EXPECT_TRUE(a->isVisible());
      EXPECT_TRUE(w->form()->rect().contains(a->geometry())) << a->metaObject()->className();
      // The children of the form may include objects that are not widgets; the cast gives null for
      // those and they are skipped.
      for (QObject* o : w->form()->children()) {
        auto* other = qobject_cast<QWidget*>(o);
        // The four added controls are left out of the comparison, as each would otherwise be found
        // to intersect itself.
        if (!other || !other->isVisible() || std::find(added.begin(), added.end(), other) != added.end())
          continue;
        EXPECT_FALSE(a->geometry().intersects(other->geometry()))
            << a->metaObject()->className() << " covers " << other->metaObject()->className() << " at "
            << other->x() << "," << other->y();
      }
    }
    // The buddy is the edit that gets the focus when the label's shortcut key is used, so each
    // label has to point to its own edit.
    EXPECT_EQ(w->LambdaLabel->buddy(), w->LambdaEdit);
    EXPECT_EQ(w->DistanceLabel->buddy(), w->DistanceEdit);
  }
}

// The folder offered is derived from the program's path: /opt/velma/velmarisonde gives
// /opt/velma/measures/. The answer is scripted without a final slash and stored with one, for both
// the data and the images.
TEST(MainWindow, FolderChosenAtStartUp) {
  state::TMeasurement m;
  m.EXEPATH = QStringLiteral("/opt/velma/velmarisonde");
  TWindowFixture f(m);
  TScriptedDialogs d;
  d.directories.push_back(QStringLiteral("/data/lab3"));
  f.window->StartupTimerTimer();
  // Stops the test here if the question was not asked exactly once, because the next line reads
  // the first entry.
  ASSERT_EQ(d.log.size(), 1);
  EXPECT_EQ(d.log[0], QStringLiteral("dir:Select Measure Directory|/opt/velma/measures/"));
  EXPECT_EQ(f.measurement.SAVEDIRECTORY, QStringLiteral("/data/lab3/"));
  EXPECT_EQ(f.measurement.IMAGEDIRECTORY, QStringLiteral("/data/lab3/"));
  // Save opens in the chosen folder too, not beside the program.
  EXPECT_EQ(f.window->saveDialogInitialDir, QStringLiteral("/data/lab3/"));
  // The save question is logged with the folder it opens in, which shows that the chosen folder
  // reaches the dialog and not just the stored setting.
  f.window->SaveButtonClick();
  EXPECT_EQ(d.log.back(), QStringLiteral("save:/data/lab3/"));
  f.measurement.EXEPATH.clear();
}

// An installed program (read-only, whoever runs it) asks in the user's
// documents folder; what is chosen there is where Save and Save image write.
TEST(MainWindow, InstalledProgramAsksInTheDocumentsFolder) {
  QTemporaryDir install, home;
  ASSERT_TRUE(install.isValid() && home.isValid());
  // The measures folder beside the program does exist here, so it is the mark, not a missing
  // folder, that makes the program ask in the documents folder.
  ASSERT_TRUE(QDir().mkpath(install.path() + "/measures"));
  ASSERT_TRUE(QDir().mkpath(home.path() + "/Documents"));
  // The documents folder of the XDG user folders (none configured here: the
  // standard $HOME/Documents).
  const QByteArray oldHome = qgetenv("HOME");
  // The environment belongs to the whole process, so the old value is put back at the end for the
  // tests that follow. The window lives in an inner block and is gone by then.
  qputenv("HOME", home.path().toUtf8());
  {
    // The file stays empty: its being there is what counts. The block closes it before the window
    // is built.
    QFile mark(install.path() + "/" + state::INSTALLEDMARK);
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  }
  {
    state::TMeasurement m;
    m.EXEPATH = install.path() + "/velmarisonde";
    TWindowFixture f(m);
    TScriptedDialogs d;
    d.directories.push_back(home.path() + "/Documents");
    f.window->StartupTimerTimer();
    ASSERT_EQ(d.log.size(), 1);
    // The documents folder is offered without a final slash; the slash is added when the answer is
    // stored.
    EXPECT_EQ(d.log[0], QStringLiteral("dir:Select Measure Directory|") + home.path() + "/Documents")
        << d.log[0].toStdString();
    EXPECT_EQ(f.measurement.SAVEDIRECTORY, home.path() + "/Documents/");
    EXPECT_EQ(f.measurement.IMAGEDIRECTORY, home.path() + "/Documents/");
  }
  qputenv("HOME", oldHome);
}

// With no folder scripted the question counts as cancelled. Data then goes to the folder derived
// from the program's path, while images keep the relative prints/, and Save opens in the data
// folder.
TEST(MainWindow, FolderQuestionCancelledKeepsTheStartFolders) {
  state::TMeasurement m;
  m.EXEPATH = QStringLiteral("/opt/velma/velmarisonde");
  TWindowFixture f(m);
  TScriptedDialogs d;
  f.window->StartupTimerTimer();
  EXPECT_EQ(f.measurement.SAVEDIRECTORY, QStringLiteral("/opt/velma/measures/"));
  EXPECT_EQ(f.measurement.IMAGEDIRECTORY, QStringLiteral("prints/"));
  f.window->SaveButtonClick();
  EXPECT_EQ(d.log.back(), QStringLiteral("save:/opt/velma/measures/"));
  f.measurement.EXEPATH.clear();
}

// Under the fixture, ending the program is recorded and does not end the process, which is why a
// second block can run after Quit. The death test below covers the real ending.
TEST(MainWindow, QuitAndCloseEndWithCodeZero) {
  {
    TWindowFixture f;
    TScriptedDialogs d;
    QTest::mouseClick(f.window->QuitButton, Qt::LeftButton);
    EXPECT_EQ(testsupport::terminatedCode(), 0);
    EXPECT_TRUE(d.log.isEmpty());  // nothing unsaved: no question
  }
  {
    TWindowFixture f;
    f.window->show();
    TScriptedDialogs d;
    f.window->close();
    EXPECT_EQ(testsupport::terminatedCode(), 0);
  }
}

TEST(MainWindowDeathTest, QuitEndsTheRealProcessWithCodeZero) {
  // In this style the child process starts the test program anew and runs just this test, instead
  // of carrying on from a fork, which matters once a library has started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process with the real dialogs and no fixture. If Quit merely
  // returned, the child would end with code 3 and the check for code 0 would fail.
  EXPECT_EXIT(
      {
        state::TMeasurement m;
        app::dialogs::TQtDialogs q;
        Tmain w(m, q);
        w.QuitButtonClick();
        std::_Exit(3);  // not reached when Quit ends the process
      },
      ::testing::ExitedWithCode(0), "");
}

// ----- chart ranges ----------------------------------------------------------

void pressEnter(app::controls::TFloatSpinEdit* e, double value) {
  // Enters a value as a user would. Selecting the old text first makes the typed digits replace
  // it, and formatting with the edit's own locale gives the decimal separator that it accepts.
  // Return is what applies the value to the chart.
  e->setFocus();
  e->edit()->selectAll();
  QTest::keyClicks(e, e->locale().toString(value, 'f', 3));
  QTest::keyClick(e, Qt::Key_Return);
}

// The edit being entered gives way, by 0.001. A minimum of 60 under a maximum of 50 becomes 50 -
// 0.001 = 49.999; a maximum of 0 over a minimum of 0 becomes 0.001. In the third row the maximum
// would have to exceed 2000, but ImaxEdit ends at 1000, so it stops there and the minimum stays
// 2000.
TEST(ChartRanges, IntensityEditsKeepTheirBoundsApart) {
  struct {
    const char* name;
    double imin, imax;  // start values
    bool editMax;       // Enter in ImaxEdit, else in IminEdit
    double typed;
    double expectMin, expectMax;
  } cases[] = {
      {"min above max", 0, 50, false, 60, 49.999, 50},
      {"max zero", 0, 50, true, 0, 0, 0.001},
      {"max limited by its edit", 2000, 50, true, 50, 2000, 1000},
      {"ordinary max", 0, 50, true, 80, 0, 80},
  };
  for (const auto& c : cases) {
    TWindowFixture f;
    Tmain* w = f.window;
    w->show();
    // Setting a number from code only fills the edit. Enter in one edit then hands both bounds to
    // the chart, so the third row finds 2000 as the chart's minimum although only the maximum was
    // typed.
    w->IminEdit->setNumber(c.imin);
    w->ImaxEdit->setNumber(c.imax);
    pressEnter(c.editMax ? w->ImaxEdit : w->IminEdit, c.typed);
    // The bounds come from a subtraction or addition of 0.001, so they are compared within a tiny
    // tolerance. The edit holds 49.999 in full although it shows two decimals.
    EXPECT_NEAR(w->IminEdit->number(), c.expectMin, 1e-12) << c.name;
    EXPECT_NEAR(w->ImaxEdit->number(), c.expectMax, 1e-12) << c.name;
    EXPECT_NEAR(w->IChart->iMin(), c.expectMin, 1e-12) << c.name;
    EXPECT_NEAR(w->IChart->iMax(), c.expectMax, 1e-12) << c.name;
  }
}

TEST(ChartRanges, XEditsApplyAsEnteredAndRedraw) {
  TWindowFixture f;
  Tmain* w = f.window;
  w->show();
  // Samples are stored from index 1, so DATANUM is both the count and the index of the last one.
  // With the maximum at 50 the samples at -60 and 0 remain and the one at 60 drops out.
  f.measurement.DATANUM = 3;
  f.measurement.DATA_LIST[1] = {-60, 10, 0, 0, 1};
  f.measurement.DATA_LIST[2] = {0, 10, 0, 0, 2};
  f.measurement.DATA_LIST[3] = {60, 10, 0, 0, 3};
  pressEnter(w->XmaxEdit, 50);
  EXPECT_EQ(w->IChart->xMax(), 50);
  EXPECT_EQ(w->IChart->xMin(), -100);
  EXPECT_EQ(w->IChart->IChartLineSeries->count(), 2);
  // A minimum above the maximum is kept as entered and admits nothing.
  pressEnter(w->XminEdit, 70);
  EXPECT_EQ(w->IChart->xMin(), 70);
  EXPECT_EQ(w->IChart->IChartLineSeries->count(), 0);
  // Releasing the mouse over an edit applies it too.
  w->XminEdit->setNumber(-100);
  // Both numbers are set from code and do not reach the chart yet. One click in the maximum's text
  // field applies the two together, so the minimum is -100 again and all three samples return.
  w->XmaxEdit->setNumber(100);
  QTest::mouseClick(w->XmaxEdit->edit(), Qt::LeftButton);
  EXPECT_EQ(w->IChart->xMin(), -100);
  EXPECT_EQ(w->IChart->IChartLineSeries->count(), 3);
}

// Typing 80 without Return leaves the chart at its start maximum of 50, so half-typed numbers
// never rescale it.
TEST(ChartRanges, OtherKeysOnlyEdit) {
  TWindowFixture f;
  Tmain* w = f.window;
  w->show();
  w->ImaxEdit->setFocus();
  w->ImaxEdit->edit()->selectAll();
  QTest::keyClicks(w->ImaxEdit, QStringLiteral("80"));
  EXPECT_EQ(w->IChart->iMax(), 50);
}

// The bounds themselves are admitted: -100 and 100 in X, 0 and 50 in intensity. A value just
// outside is refused, and so is a sample with NaN in either coordinate.
TEST(ChartRanges, AddDrawAdmitsInsideBoundsOnly) {
  TWindowFixture f;
  chart::TIChart* c = f.window->IChart;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    double x, i;
    bool added;
  } cases[] = {{-100, 0, true},      {100, 50, true},     {0, 25, true},    {-100.0001, 10, false},
               {10, 50.0001, false}, {10, -0.001, false}, {nan, 10, false}, {10, nan, false}};
  for (const auto& s : cases) {
    // The series grows from row to row, so the count is taken anew each time. The return value and
    // the change in the count have to agree.
    const int before = c->IChartLineSeries->count();
    state::DATA_T d;
    d.X = s.x;
    d.I = s.i;
    EXPECT_EQ(c->ADD_DRAW(d), s.added) << s.x << "," << s.i;
    EXPECT_EQ(c->IChartLineSeries->count(), before + (s.added ? 1 : 0));
  }
}

// A sample outside the range is left out of the drawing but stays in the measurement. The one at
// 80 is missing under a maximum of 50 and appears once the maximum is 100, without being measured
// again.
TEST(ChartRanges, RedrawKeepsTheNewestSampleAndRaisingTheMaximumShowsHiddenOnes) {
  TWindowFixture f;
  Tmain* w = f.window;
  w->show();
  f.measurement.DATANUM = 2;
  f.measurement.DATA_LIST[1] = {0, 10, 0, 0, 1};
  f.measurement.DATA_LIST[2] = {1, 80, 0, 0, 2};  // above the intensity maximum of 50
  w->REDRAW();
  EXPECT_EQ(w->IChart->IChartLineSeries->count(), 1);
  pressEnter(w->ImaxEdit, 100);
  EXPECT_EQ(w->IChart->IChartLineSeries->count(), 2);
}

TEST(Chart, AxesAndSeriesAsSetUp) {
  TWindowFixture f;
  chart::TIChart* c = f.window->IChart;
  EXPECT_EQ(c->intensityAxis()->label(), QStringLiteral("Intensity [mV]"));
  EXPECT_EQ(c->positionAxis()->label(), QStringLiteral("X [mm]"));
  EXPECT_EQ(c->positionAxis()->range(), QCPRange(-100, 100));
  EXPECT_EQ(c->intensityAxis()->range(), QCPRange(0, 50));
  EXPECT_FALSE(c->positionAxis()->grid()->visible());
  EXPECT_FALSE(c->intensityAxis()->subTicks());
  EXPECT_FALSE(c->legend->visible());
  // The constant lines have their positions from the start but are not active, so a position
  // outside the axis range, such as 200, is allowed here.
  struct {
    chart::TConstantLine* l;
    bool vertical;
    QColor color;
    double pos;
  } lines[] = {{c->ChartConstantLine1, true, QColor(0, 255, 0), 10},
               {c->ChartConstantLine2, true, QColor(255, 0, 0), 200},
               {c->ChartConstantLine3, false, QColor(0, 0, 255), 0},
               {c->MarkerConstantLine, true, QColor(0, 0, 255), 0}};
  for (const auto& l : lines) {
    EXPECT_EQ(l.l->vertical(), l.vertical);
    EXPECT_EQ(l.l->Color(), l.color);
    EXPECT_EQ(l.l->position(), l.pos);
    EXPECT_FALSE(l.l->active());
  }
  EXPECT_TRUE(c->IChartLineSeries->active());
  EXPECT_FALSE(c->FitIChartLineSeries->active());
  EXPECT_FALSE(c->FitIChartLineSeries1->active());
  EXPECT_FALSE(c->FresnelChartLineSeries->active());
  // The two fits are told apart by colour: the first is red, the second blue.
  EXPECT_EQ(c->FitIChartLineSeries->curve()->pen().color(), QColor(255, 0, 0));
  EXPECT_EQ(c->FitIChartLineSeries1->curve()->pen().color(), QColor(0, 0, 255));
}

TEST(Chart, LabelledMarksAtMost100PixelsApart) {
  TWindowFixture f;
  chart::TIChart* c = f.window->IChart;
  f.window->show();
  // The pixel distances depend on the final size of the chart, and the marks are worked out when
  // it is drawn. Hence the wait for the window and the replot before reading them.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window));
  c->replot();
  for (QCPAxis* a : {c->positionAxis(), c->intensityAxis()}) {
    const QVector<double> ticks = a->tickVector();
    // Fewer than two marks would leave the loop without a pair to compare, and the test would pass
    // without checking anything.
    ASSERT_GE(ticks.size(), 2);
    for (int i = 1; i < ticks.size(); ++i)
      EXPECT_LE(std::abs(a->coordToPixel(ticks[i]) - a->coordToPixel(ticks[i - 1])), 100.0 + 1e-9);
  }
}

// The parameter is the mode: true for evaluation, false for acquisition.
class FirstPaint : public ::testing::TestWithParam<bool> {};

TEST_P(FirstPaint, AxesShowTheWrittenMarksFromTheStartAndThroughStateChanges) {
  TWindowFixture f(GetParam());
  Tmain* w = f.window;
  chart::TIChart* c = w->IChart;
  // The chart is drawn once while the window is still being built (the
  // instrument search shows its progress then), before it has its size.
  c->replot();
  testsupport::TDrawnMarks drawn(c);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // Handles the events still waiting, so that a pending repaint is done before the marks are
  // looked at.
  QApplication::processEvents();
  drawn.ExpectStartMarks("first paint");

  // The chart drawn into a picture right away shows the same marks.
  (void)c->toPixmap();
  drawn.ExpectStartMarks("picture at start");

  // Samples drawn as a run or a loaded file would draw them.
  f.measurement.DATANUM = 2;
  // Both samples lie within the start ranges, so drawing them gives no reason to change the axes
  // and the same marks are expected again.
  f.measurement.DATA_LIST[1] = {-50, 20, 0, 0, 1};
  f.measurement.DATA_LIST[2] = {50, 30, 0, 0, 2};
  w->REDRAW();
  QApplication::processEvents();
  drawn.ExpectStartMarks("after a redraw");
}

INSTANTIATE_TEST_SUITE_P(BothVariants, FirstPaint, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           // Gives the two runs readable names in place of an index. Such names
                           // have to be unique and may not contain spaces.
                           return std::string(i.param ? "Evaluation" : "Acquisition");
                         });

}  // namespace
