// The window's menu bar above the form, its title and its Help texts. Each
// menu action clicks the button that does the same, so it has that button's
// guards: an action is enabled exactly while its button is.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QAbstractButton;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace app::menubar {

// The buttons the actions stand for.
struct TBUTTONS {
  QAbstractButton *open, *save, *saveImage, *fitFolder, *quit;
  QAbstractButton *autofit, *fit1, *fit2, *fresnel;
};

// What the Help menu and Open recent do beside the buttons.
struct THANDLERS {
  std::function<QStringList()> recentFiles;        // the recent profiles, newest first
  std::function<void(const QString&)> openRecent;  // opens one of them
  std::function<void()> exportChart, keys, about;
};

// The menu bar and its actions.
struct TMENU {
  QMenuBar* bar = nullptr;
  QMenu *file = nullptr, *recent = nullptr, *fit = nullptr, *help = nullptr;
  QAction *open = nullptr, *save = nullptr, *saveImage = nullptr, *exportChart = nullptr,
          *fitFolder = nullptr, *quit = nullptr;
  QAction *autofit = nullptr, *fit1 = nullptr, *fit2 = nullptr, *fresnel = nullptr;
  QAction *keys = nullptr, *about = nullptr;
};

// Builds the menu bar of `window`: File (Open… Ctrl+O, Open recent, Save
// Ctrl+S, Save image, Export… Ctrl+E, Fit folder…, Quit Ctrl+Q), Fit (Auto fit Alt+A, Fit 1,
// Fit 2, Fresnel), Help (Keyboard shortcuts F1, About Velmarisonde).
TMENU BUILDMENU(QWidget* window, const TBUTTONS& buttons, const THANDLERS& handlers);

// The action clicks the button and is enabled while the button is.
void BIND(QAction* action, QAbstractButton* button);

// The window title: the profile's file name with the modified mark, "unsaved
// run" for a live run not saved yet, and the program's name.
QString TITLE(const QString& file, bool liveRun);

// The text of Help › Keyboard shortcuts.
QString KEYSTEXT();
// The text of the About box: the version of this build, the licence and the
// Qt version.
QString ABOUTTEXT();
// The version of this build, as --version prints it.
QString VERSION();

}  // namespace app::menubar
