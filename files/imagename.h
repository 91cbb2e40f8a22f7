// File name of an exported chart picture: folder, local date and time to the
// minute, and a running counter, e.g. "2025_11_12-10_30_5_image.jpg".
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace files::imagename {

// The local date and time. Whoever saves pictures takes the moment of a
// save from a clock of its own, this one unless told otherwise (tests give
// a fixed moment).
QDateTime NOW();

// dir + year "_" month "_" day "-" hour "_" minute "_" counter "_image.jpg",
// every number in decimal without leading zeros (hours 0..23). `dir` ends
// with the path separator; `counter` is the number written into the name
// (the count of pictures saved before plus one).
QString IMAGENAME(const QString& dir, const QDateTime& now, int32_t counter);

// The results CSV beside a picture: its name with ".csv" for ".jpg".
QString CSVNAME(const QString& imageName);

// The first counter from `counter` on whose picture and CSV names are both
// free in dir, so that a new picture never replaces an earlier one (after a
// restart the counter begins again while the minute may be the same).
int32_t FREECOUNTER(const QString& dir, const QDateTime& now, int32_t counter);

// The next picture saved at `now` into dir after `saved` pictures: its
// counter (the first free one from saved + 1 on), the picture's name and the
// name of its results CSV.
struct TPICTURE {
  int32_t counter = 0;
  QString image;
  QString csv;
};
TPICTURE NEXTPICTURE(const QString& dir, const QDateTime& now, int32_t saved);

}  // namespace files::imagename
