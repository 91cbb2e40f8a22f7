#include "app/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace app::dialogs {

QString TQtDialogs::selectDirectory(QWidget* parent, const QString& title, const QString& initialDir) {
  return QFileDialog::getExistingDirectory(parent, title, initialDir, QFileDialog::ShowDirsOnly);
}

QString TQtDialogs::openFile(QWidget* parent, const QString& initialDir) {
  return QFileDialog::getOpenFileName(parent, QString(), initialDir);
}

QString TQtDialogs::saveFile(QWidget* parent, const QString& initialDir) {
  // The program replaces an existing file without asking.
  return QFileDialog::getSaveFileName(parent, QString(), initialDir, QString(), nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}

bool TQtDialogs::question(QWidget* parent, const QString& title, const QString& text) {
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TQtDialogs::information(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
}

void TQtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, text);
}

void TQtDialogs::about(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::about(parent, title, text);
}

}  // namespace app::dialogs
