/*
 * Writes the picture straight into its target file and the text through a temporary one that
 * replaces the target on commit.
 */
#include "files/exportfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace files::exportfile {

bool WRITEJPEG(const QString& path, const QImage& image, QString* error) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    *error = file.errorString();
    return false;
  }
  QImageWriter writer(&file, "jpg");
  writer.setQuality(JPEGQUALITY);
  QString reason;
  if (!writer.write(image)) reason = writer.errorString();
  file.close();
  // Buffered bytes may reach the disk only in close(), so a full disk can show up here after
  // write() succeeded.
  if (reason.isEmpty() && file.error() != QFileDevice::NoError) reason = file.errorString();
  if (reason.isEmpty()) return true;
  *error = reason;
  return false;
}

bool WRITETEXT(const QString& path, const QString& text, QString* error) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) {
    *error = f.errorString();
    return false;
  }
  // The result needs no check here: a failed write makes commit() return false.
  f.write(text.toUtf8());
  if (!f.commit()) {
    *error = f.errorString();
    return false;
  }
  return true;
}

QString CANNOTWRITE(const QString& path, const QString& reason) {
  // Both values go in with one arg() call, so a "%2" inside path stays plain text.
  return QStringLiteral("Cannot write %1: %2").arg(path, reason);
}

}  // namespace files::exportfile
