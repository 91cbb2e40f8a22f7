/*
 * Builds the names of a picture and its CSV from folder, minute and counter, and raises the
 * counter past names already on disk.
 */
#include "files/imagename.h"

#include <QFileInfo>

namespace files::imagename {

QDateTime NOW() { return QDateTime::currentDateTime(); }

// arg() fills the pattern before dir is put in front, so a "%1" in dir is left alone.
QString IMAGENAME(const QString& dir, const QDateTime& now, int32_t counter) {
  const QDate d = now.date();
  const QTime t = now.time();
  // "-" between the date and the time: FAT and exFAT sticks and Windows
  // shares refuse ":" in a file name.
  return dir + QStringLiteral("%1_%2_%3-%4_%5_%6_image.jpg")
                   .arg(d.year())
                   .arg(d.month())
                   .arg(d.day())
                   .arg(t.hour())
                   .arg(t.minute())
                   .arg(counter);
}

QString CSVNAME(const QString& imageName) {
  QString csv = imageName;
  if (csv.endsWith(QLatin1String(".jpg"))) csv.chop(4);
  return csv + QStringLiteral(".csv");
}

int32_t FREECOUNTER(const QString& dir, const QDateTime& now, int32_t counter) {
  // Either file alone makes a counter taken: with saved = 4 and only the CSV of 5 present, the
  // result is 6. The bound keeps ++counter from overflowing.
  while (counter < INT32_MAX) {
    const QString name = IMAGENAME(dir, now, counter);
    if (!QFileInfo::exists(name) && !QFileInfo::exists(CSVNAME(name))) break;
    ++counter;
  }
  return counter;
}

TPICTURE NEXTPICTURE(const QString& dir, const QDateTime& now, int32_t saved) {
  TPICTURE p;
  p.counter = FREECOUNTER(dir, now, saved + 1);
  p.image = IMAGENAME(dir, now, p.counter);
  p.csv = CSVNAME(p.image);
  return p;
}

}  // namespace files::imagename
