// Every modal question of the program goes through this interface, so tests
// can answer them from a script while the event flow stays as with real
// dialogs. The window is handed the one it uses.
#pragma once

#include <QString>

class QWidget;

namespace app::dialogs {

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // The chosen folder without a trailing separator, or empty when cancelled.
  virtual QString selectDirectory(QWidget* parent, const QString& title, const QString& initialDir) = 0;
  // The chosen file, or empty when cancelled. No filter, no default extension.
  virtual QString openFile(QWidget* parent, const QString& initialDir) = 0;
  virtual QString saveFile(QWidget* parent, const QString& initialDir) = 0;
  // A Yes/No question with a question icon; true for Yes.
  virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
  // An information message with one OK button.
  virtual void information(QWidget* parent, const QString& text) = 0;
  // An error message.
  virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
  // The program's About box (rich text).
  virtual void about(QWidget* parent, const QString& title, const QString& text) = 0;
};

// The Qt dialogs and message boxes.
class TQtDialogs : public TDialogs {
 public:
  QString selectDirectory(QWidget* parent, const QString& title, const QString& initialDir) override;
  QString openFile(QWidget* parent, const QString& initialDir) override;
  QString saveFile(QWidget* parent, const QString& initialDir) override;
  bool question(QWidget* parent, const QString& title, const QString& text) override;
  void information(QWidget* parent, const QString& text) override;
  void error(QWidget* parent, const QString& title, const QString& text) override;
  void about(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace app::dialogs
