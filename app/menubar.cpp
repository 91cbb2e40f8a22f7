/*
 * Builds the menu bar and ties its actions to the form's buttons, and makes the title and Help
 * texts. BIND() sends an action's trigger to the button as a click, while an event filter copies
 * the button's enabled state back to the action. Entries without a button call the handlers
 * instead. Open recent is filled afresh each time it opens.
 */
#include "app/menubar.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <QtGlobal>

namespace app::menubar {

namespace {

// Keeps an action's enabled state equal to its button's.
class TEnabledFollower : public QObject {
 public:
  // The action is the parent, so the follower is deleted with it and action_ stays valid for as
  // long as the filter runs.
  TEnabledFollower(QAction* action, QAbstractButton* button) : QObject(action), action_(action) {
    button->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt sends EnabledChange after the state has changed, so isEnabled() already gives the new
    // value. The cast holds because the filter is installed on buttons only.
    if (event->type() == QEvent::EnabledChange)
      action_->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
    // The event is only observed: returning true would keep it from the button itself.
    return false;
  }

 private:
  QAction* action_;
};

QAction* add(QMenu* menu, const QString& text, const QKeySequence& key = {}) {
  QAction* a = menu->addAction(text);
  if (!key.isEmpty()) a->setShortcut(key);
  return a;
}

}  // namespace

void BIND(QAction* action, QAbstractButton* button) {
  // The filter sees later changes only, so the present state is copied first.
  action->setEnabled(button->isEnabled());
  new TEnabledFollower(action, button);
  // click() does nothing on a disabled button: a shortcut pressed while the
  // button is greyed out does nothing either.
  QObject::connect(action, &QAction::triggered, button, [button] { button->click(); });
}

TMENU BUILDMENU(QWidget* window, const TBUTTONS& b, const THANDLERS& h) {
  TMENU m;
  m.bar = new QMenuBar(window);

  m.file = m.bar->addMenu(QStringLiteral("&File"));
  m.open = add(m.file, QStringLiteral("&Open\u2026"), QKeySequence(Qt::CTRL | Qt::Key_O));
  m.recent = m.file->addMenu(QStringLiteral("Open &recent"));
  m.save = add(m.file, QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
  m.saveImage = add(m.file, QStringLiteral("Save &image"));
  m.exportChart = add(m.file, QStringLiteral("&Export\u2026"), QKeySequence(Qt::CTRL | Qt::Key_E));
  m.file->addSeparator();
  m.fitFolder = add(m.file, QStringLiteral("Fit &folder\u2026"));
  m.file->addSeparator();
  m.quit = add(m.file, QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));

  m.fit = m.bar->addMenu(QStringLiteral("F&it"));
  m.autofit = add(m.fit, QStringLiteral("&Auto fit"), QKeySequence(Qt::ALT | Qt::Key_A));
  m.fit1 = add(m.fit, QStringLiteral("Fit &1"));
  m.fit2 = add(m.fit, QStringLiteral("Fit &2"));
  m.fresnel = add(m.fit, QStringLiteral("F&resnel"));

  m.help = m.bar->addMenu(QStringLiteral("&Help"));
  m.keys = add(m.help, QStringLiteral("&Keyboard shortcuts"), QKeySequence(Qt::Key_F1));
  m.about = add(m.help, QStringLiteral("&About Velmarisonde"));

  // BIND() uses both pointers at once, so the buttons in b must exist before the menu is built.
  const std::pair<QAction*, QAbstractButton*> pairs[] = {
      {m.open, b.open},           {m.save, b.save}, {m.saveImage, b.saveImage},
      {m.fitFolder, b.fitFolder}, {m.quit, b.quit}, {m.autofit, b.autofit},
      {m.fit1, b.fit1},           {m.fit2, b.fit2}, {m.fresnel, b.fresnel}};
  for (const auto& [action, button] : pairs) BIND(action, button);
  // The handlers are captured by copy, because h need not outlive this call.
  QObject::connect(m.exportChart, &QAction::triggered, window, [e = h.exportChart] { e(); });
  QObject::connect(m.keys, &QAction::triggered, window, [k = h.keys] { k(); });
  QObject::connect(m.about, &QAction::triggered, window, [a = h.about] { a(); });

  // Open recent lists the profiles when it opens (files that are gone are
  // left out); it is offered while Open is.
  QMenu* recent = m.recent;
  QAbstractButton* open = b.open;
  QObject::connect(recent, &QMenu::aboutToShow, window, [recent, open, h] {
    // clear() deletes the entries of the last opening, which the menu owns.
    recent->clear();
    const QStringList files = h.recentFiles();
    for (int i = 0; i < files.size(); ++i) {
      const QString& file = files[i];
      // The first nine entries get the access keys 1 to 9 and the tenth gets 0: i = 0 gives "&1",
      // i = 9 gives "&0".
      QAction* a =
          recent->addAction(QStringLiteral("&%1 %2").arg(i == 9 ? 0 : i + 1).arg(QFileInfo(file).fileName()));
      a->setToolTip(file);
      a->setEnabled(open->isEnabled());
      QObject::connect(a, &QAction::triggered, recent, [h, file] { h.openRecent(file); });
    }
    if (files.isEmpty()) recent->addAction(QStringLiteral("(none)"))->setEnabled(false);
  });
  // A submenu has no click to pass on, so only the enabled half of BIND() is repeated here, on the
  // action that stands for the submenu.
  m.recent->menuAction()->setEnabled(b.open->isEnabled());
  new TEnabledFollower(m.recent->menuAction(), b.open);
  return m;
}

// A file name wins over liveRun: "a.txt" gives "a.txt[*] — Velmarisonde" whether or not a run is
// live.
QString TITLE(const QString& file, bool liveRun) {
  QString name = QStringLiteral("Velmarisonde");
  // "[*]" is where Qt shows the modified mark ("*") of a window.
  if (!file.isEmpty()) return file + QStringLiteral("[*] \u2014 ") + name;
  if (liveRun) return QStringLiteral("unsaved run[*] \u2014 ") + name;
  return name;
}

QString VERSION() { return QStringLiteral(VELMA_VERSION); }

QString KEYSTEXT() {
  // These rows are written by hand and not read from the actions, so a shortcut changed in
  // BUILDMENU() must be changed here too.
  const char* const rows[][2] = {
      {"Ctrl+O", "Open a profile (ReLoad)"},
      {"Ctrl+S", "Save the samples"},
      {"Ctrl+E", "Export the chart as PDF, SVG or PNG"},
      {"Ctrl+Q", "Quit"},
      {"Alt+A", "Auto fit"},
      {"F1", "This list"},
      {"Enter", "In a number edit: apply its value"},
      {"Tab, Shift+Tab", "Next, previous control"},
      {"Alt+F, Alt+I, Alt+H", "The File, Fit and Help menus"},
  };
  QString html = QStringLiteral("<table>");
  for (const auto& r : rows)
    html += QStringLiteral("<tr><td><b>%1</b>&nbsp;&nbsp;</td><td>%2</td></tr>")
                .arg(QString::fromUtf8(r[0]), QString::fromUtf8(r[1]));
  return html + QStringLiteral("</table>");
}

// QT_VERSION_STR is fixed at compile time, while qVersion() asks the library in use, so the two
// can differ.
QString ABOUTTEXT() {
  return QStringLiteral(
             "<p><b>Velmarisonde %1</b></p>"
             "<p>Records, plots and fits light-diffraction profiles: single and double slits "
             "(Fraunhofer) and the straight edge (Fresnel).</p>"
             "<p>Licence: MIT.</p>"
             "<p>Built with Qt %2, running on Qt %3.</p>")
      .arg(VERSION(), QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()));
}

}  // namespace app::menubar
