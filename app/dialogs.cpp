#include "app/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace app::dialogs {

QString TQtDialogs::SelectDirectory(QWidget* parent, const QString& title, const QString& initialDir) {
  return QFileDialog::getExistingDirectory(parent, title, initialDir, QFileDialog::ShowDirsOnly);
}

QString TQtDialogs::OpenFile(QWidget* parent, const QString& initialDir) {
  return QFileDialog::getOpenFileName(parent, QString(), initialDir);
}

QString TQtDialogs::SaveFile(QWidget* parent, const QString& initialDir) {
  // The program replaces an existing file without asking.
  return QFileDialog::getSaveFileName(parent, QString(), initialDir, QString(), nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}

bool TQtDialogs::Question(QWidget* parent, const QString& title, const QString& text) {
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TQtDialogs::Information(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
}

void TQtDialogs::Error(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, text);
}

}  // namespace app::dialogs
