// Test double for the program's dialogs: answers come from a script and every
// question is recorded, so a test can check what the user would have seen.
#pragma once

#include <QApplication>
#include <QStringList>
#include <deque>

#include "app/dialogs.h"
#include "app/memory.h"
#include "app/tmain.h"
#include "link/comusb.h"
#include "state/measurement.h"

namespace testsupport {

// Answers from a script, every question recorded.
class TAnswerDialogs : public app::dialogs::TDialogs {
 public:
  // Answers, consumed in order; an empty queue answers "cancel" / "No".
  std::deque<QString> directories, openFiles, saveFiles, exportFiles;
  std::deque<int> numbers;
  std::deque<bool> questions;
  // What was asked, in order: "dir:<title>|<initial>", "open:<initial>", "save:<initial>",
  // "question:<title>|<text>", "info:<text>", "error:<title>|<text>",
  // "about:<title>|<text>", "export:<suggested>", "number:<title>|<label>|<value> (<lo> to <hi>)".
  QStringList log;

  QString selectDirectory(QWidget*, const QString& title, const QString& initialDir) override {
    log << QStringLiteral("dir:%1|%2").arg(title, initialDir);
    return take(directories);
  }
  QString openFile(QWidget*, const QString& initialDir) override {
    log << QStringLiteral("open:") + initialDir;
    return take(openFiles);
  }
  QString saveFile(QWidget*, const QString& initialDir) override {
    log << QStringLiteral("save:") + initialDir;
    return take(saveFiles);
  }
  bool question(QWidget*, const QString& title, const QString& text) override {
    log << QStringLiteral("question:%1|%2").arg(title, text);
    if (questions.empty()) return false;
    const bool a = questions.front();
    questions.pop_front();
    return a;
  }
  void information(QWidget*, const QString& text) override { log << QStringLiteral("info:") + text; }
  void error(QWidget*, const QString& title, const QString& text) override {
    log << QStringLiteral("error:%1|%2").arg(title, text);
  }
  void about(QWidget*, const QString& title, const QString& text) override {
    log << QStringLiteral("about:%1|%2").arg(title, text);
  }
  QString exportFile(QWidget*, const QString& suggested) override {
    log << QStringLiteral("export:") + suggested;
    return take(exportFiles);
  }
  std::optional<int> number(QWidget*, const QString& title, const QString& label, int value, int lo,
                            int hi) override {
    log << QStringLiteral("number:%1|%2|%3 (%4 to %5)").arg(title, label).arg(value).arg(lo).arg(hi);
    if (numbers.empty()) return std::nullopt;
    const int n = numbers.front();
    numbers.pop_front();
    return n;
  }

 private:
  static QString take(std::deque<QString>& q) {
    if (q.empty()) return QString();
    QString s = q.front();
    q.pop_front();
    return s;
  }
};

// The scripted dialogs a test made last, nullptr when none lives.
inline TAnswerDialogs*& activeDialogs() {
  static TAnswerDialogs* active = nullptr;
  return active;
}

// Scripted dialogs that the windows of TWindowFixture ask while they live
// (the latest made wins, as the test reads from top to bottom).
class TScriptedDialogs : public TAnswerDialogs {
 public:
  TScriptedDialogs() : previous_(activeDialogs()) { activeDialogs() = this; }
  ~TScriptedDialogs() override { activeDialogs() = previous_; }
  TScriptedDialogs(const TScriptedDialogs&) = delete;
  TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

 private:
  TAnswerDialogs* previous_;
};

// What a fixture's window asks through: at each question, the test's
// scripted dialogs that live then, else answers of "cancel" and "No".
class TForwardDialogs : public app::dialogs::TDialogs {
 public:
  QString selectDirectory(QWidget* p, const QString& title, const QString& dir) override {
    return target().selectDirectory(p, title, dir);
  }
  QString openFile(QWidget* p, const QString& dir) override { return target().openFile(p, dir); }
  QString saveFile(QWidget* p, const QString& dir) override { return target().saveFile(p, dir); }
  bool question(QWidget* p, const QString& title, const QString& text) override {
    return target().question(p, title, text);
  }
  void information(QWidget* p, const QString& text) override { target().information(p, text); }
  void error(QWidget* p, const QString& title, const QString& text) override {
    target().error(p, title, text);
  }
  void about(QWidget* p, const QString& title, const QString& text) override {
    target().about(p, title, text);
  }
  QString exportFile(QWidget* p, const QString& suggested) override {
    return target().exportFile(p, suggested);
  }
  std::optional<int> number(QWidget* p, const QString& title, const QString& label, int value, int lo,
                            int hi) override {
    return target().number(p, title, label, value, lo, hi);
  }

 private:
  app::dialogs::TDialogs& target() {
    if (activeDialogs() != nullptr) return *activeDialogs();
    return none_;
  }
  TAnswerDialogs none_;
};

// Records the exit code instead of ending the test process.
inline int& terminatedCode() {
  static int code = -1;
  return code;
}
inline void recordTerminate(int code) { terminatedCode() = code; }

// A fresh main window on a fresh measurement of its own (or the test's),
// with the start-up timer stopped so the test decides when the folder
// question comes. It asks through the test's scripted dialogs.
struct TWindowFixture {
  // What the windows remember across starts (size, folder, recent files) is
  // forgotten first, unless the test asks for a restart (forget false).
  explicit TWindowFixture(bool evaluation = true, bool forget = true)
      : TWindowFixture(ownMeasurement, evaluation, forget) {}
  // The window on a measurement the test holds (set its EXEPATH first).
  explicit TWindowFixture(state::TMeasurement& m, bool evaluation = true, bool forget = true)
      : measurement(m) {
    if (forget) app::memory::FORGET();
    measurement.EVAULB = evaluation;
    acquisition = !evaluation;
    if (acquisition) {
      // The acquisition start-up searches for the instrument: point the
      // window's link at folders that hold no device, and let its pauses
      // cost nothing.
      measurement.EXEPATH = QStringLiteral("/nonexistent-velmarisonde-test/velmarisonde");
      link.SYSTEMDEVDIR = QStringLiteral("/nonexistent-velmarisonde-test/dev/");
      link.PAUSE = [](int) {};
    }
    terminatedCode() = -1;
    window = new Tmain(measurement, dialogs, nullptr, &link);
    window->TERMINATE = recordTerminate;
    window->StartupTimer->stop();
    window->Timer->stop();
  }
  // The window is owned here and deleted once.
  TWindowFixture(const TWindowFixture&) = delete;
  TWindowFixture& operator=(const TWindowFixture&) = delete;
  ~TWindowFixture() { delete window; }
  state::TMeasurement ownMeasurement;
  state::TMeasurement& measurement;
  TForwardDialogs dialogs;
  // The window's instrument link.
  velma::link::comusb::TComUsb link;
  Tmain* window;
  bool acquisition = false;
};

// The window shown and past its start-up tick, the folder question answered
// with Cancel (the usual start of a layout test).
inline void PASTSTARTUP(Tmain* w) {
  w->show();
  TScriptedDialogs d;
  w->StartupTimerTimer();
}

}  // namespace testsupport
