// Writing what Save image exports: the picture of the chart as a JPEG and
// the results CSV beside it. No widgets; a failure is returned with the
// system's reason and the caller decides what to tell.
#pragma once

#include <QImage>
#include <QString>

namespace files::exportfile {

// JPEG quality of exported pictures (as the chart library's own export).
constexpr int JPEGQUALITY = 75;

// Writes image to path as a JPEG of quality JPEGQUALITY. A missing folder
// is created first (e.g. prints/ after the folder question was cancelled);
// if that fails, opening the file says why. False with the reason in error
// when the file could not be opened or written.
bool WRITEJPEG(const QString& path, const QImage& image, QString* error);

// Writes text as UTF-8 to path, complete or not at all: an existing file is
// replaced only once the new one is written. False with the reason in error.
bool WRITETEXT(const QString& path, const QString& text, QString* error);

// The one-line message of a failed export: "Cannot write <path>: <reason>".
QString CANNOTWRITE(const QString& path, const QString& reason);

}  // namespace files::exportfile
