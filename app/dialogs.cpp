/*
 * Puts the program's modal questions on Qt's static dialog functions, which block until the user
 * answers. Callers fetch the implementation through Current() at each use, so a replacement set
 * with Install() takes effect from the next call on.
 */
#include "app/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace dialogs {

namespace {

class TQtDialogs : public TDialogs {
 public:
  QString SelectDirectory(QWidget* parent, const QString& title, const QString& initialDir) override {
    return QFileDialog::getExistingDirectory(parent, title, initialDir, QFileDialog::ShowDirsOnly);
  }
  QString OpenFile(QWidget* parent, const QString& initialDir) override {
    return QFileDialog::getOpenFileName(parent, QString(), initialDir);
  }
  QString SaveFile(QWidget* parent, const QString& initialDir) override {
    // The program replaces an existing file without asking.
    return QFileDialog::getSaveFileName(parent, QString(), initialDir, QString(), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
  }
  // Closing the box with Escape counts as No, so only a click on Yes or its key gives true.
  bool Question(QWidget* parent, const QString& title, const QString& text) override {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  }
  void Information(QWidget* parent, const QString& text) override {
    QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
  }
  void Error(QWidget* parent, const QString& title, const QString& text) override {
    QMessageBox::critical(parent, title, text);
  }
};

TQtDialogs qtDialogs;
// Not owned: whoever installs an object must keep it alive until Install(nullptr) or another
// Install replaces it.
TDialogs* installed = nullptr;

}  // namespace

TDialogs& Current() {
  if (installed != nullptr) return *installed;
  return qtDialogs;
}
void Install(TDialogs* d) { installed = d; }

}  // namespace dialogs
