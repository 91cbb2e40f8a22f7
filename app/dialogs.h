// Every modal question of the program goes through this interface, so tests
// can answer them from a script while the event flow stays as with real
// dialogs. The window is handed the one it uses.
#pragma once

#include <QString>
#include <optional>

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
  // The file a picture is exported to, offered as `suggested` (folder and
  // name) with the formats PDF, SVG and PNG to choose from; the name has the
  // chosen format's extension. Empty when cancelled.
  virtual QString exportFile(QWidget* parent, const QString& suggested) = 0;
  // A whole number from lo to hi, offered as `value`; nothing when cancelled.
  virtual std::optional<int> number(QWidget* parent, const QString& title, const QString& label, int value,
                                    int lo, int hi) = 0;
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
  QString exportFile(QWidget* parent, const QString& suggested) override;
  std::optional<int> number(QWidget* parent, const QString& title, const QString& label, int value, int lo,
                            int hi) override;
};

}  // namespace app::dialogs
