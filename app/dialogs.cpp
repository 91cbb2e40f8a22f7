/*
 * Answers the program's modal questions with stock Qt dialogs, each call blocking in a nested
 * event loop until the user is done. Cancelling is folded into the return value: an empty string
 * for a path, false for a question, no value for a number. Nothing is kept between calls, so they
 * can come in any order. Only exportFile builds its dialog step by step, because its default
 * suffix has to change while the dialog is open.
 */
#include "app/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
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
  // Closing the box or pressing Escape counts as No, the only button with a rejecting role.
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

QString TQtDialogs::exportFile(QWidget* parent, const QString& suggested) {
  const QString pdf = QStringLiteral("PDF document (*.pdf)"), svg = QStringLiteral("SVG drawing (*.svg)"),
                png = QStringLiteral("PNG picture (*.png)");
  QFileDialog dialog(parent, QStringLiteral("Export"), suggested);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({pdf, svg, png});
  const QString ext = QFileInfo(suggested).suffix().toLower();
  // Any other suffix, or none, starts on PDF: "run.svg" selects the SVG entry, "run" the PDF one.
  dialog.selectNameFilter(ext == QLatin1String("svg") ? svg : ext == QLatin1String("png") ? png : pdf);
  // The handler below hears only later changes of the filter, so the first suffix has to be set
  // here. Qt appends it only to a typed name that has no suffix.
  dialog.setDefaultSuffix(ext.isEmpty() ? QStringLiteral("pdf") : ext);
  // The chosen format's extension follows the format chosen in the list.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, pdf, svg](const QString& f) {
    dialog.setDefaultSuffix(f == pdf   ? QStringLiteral("pdf")
                            : f == svg ? QStringLiteral("svg")
                                       : QStringLiteral("png"));
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

std::optional<int> TQtDialogs::number(QWidget* parent, const QString& title, const QString& label, int value,
                                      int lo, int hi) {
  bool ok = false;
  const int v = QInputDialog::getInt(parent, title, label, value, lo, hi, 1, &ok);
  // The number alone cannot tell a cancel, since getInt then returns the value offered; ok
  // decides.
  return ok ? std::optional<int>(v) : std::nullopt;
}

}  // namespace app::dialogs
