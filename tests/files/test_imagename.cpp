// Picture names of the chart export: date and time to the minute without
// leading zeros, and the running counter that never reuses a taken name.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "files/imagename.h"

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

}  // namespace

TEST(ImageName, NumbersWithoutLeadingZeros) {
  struct Case {
    QDateTime when;
    int32_t counter;
    const char* name;
  };
  const Case cases[] = {
      {at(2025, 11, 12, 10, 30), 5, "prints/2025_11_12-10_30_5_image.jpg"},
      {at(2024, 3, 5, 9, 7, 59), 1, "prints/2024_3_5-9_7_1_image.jpg"},  // seconds are not part of it
      {at(2026, 1, 1, 0, 0), 123, "prints/2026_1_1-0_0_123_image.jpg"},
      {at(2023, 12, 31, 23, 59), 10, "prints/2023_12_31-23_59_10_image.jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files::imagename::IMAGENAME(QStringLiteral("prints/"), c.when, c.counter).toStdString(),
              c.name);
  }
}

TEST(ImageName, TwoPicturesInOneMinuteDifferOnlyInTheCounter) {
  const QString first = files::imagename::IMAGENAME(QStringLiteral("/pics/"), at(2025, 11, 12, 10, 30, 1), 1);
  const QString second =
      files::imagename::IMAGENAME(QStringLiteral("/pics/"), at(2025, 11, 12, 10, 30, 58), 2);
  EXPECT_EQ(first.toStdString(), "/pics/2025_11_12-10_30_1_image.jpg");
  EXPECT_EQ(second.toStdString(), "/pics/2025_11_12-10_30_2_image.jpg");
}

TEST(ImageName, WithoutAReplacementTheClockIsTheSystemTime) {
  const QDateTime before = QDateTime::currentDateTime();
  const QDateTime now = files::imagename::NOW();
  const QDateTime after = QDateTime::currentDateTime();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  EXPECT_EQ(now.timeSpec(), Qt::LocalTime);
}

// The next picture after `saved` pictures: the first counter whose picture
// and CSV are both free, and the names made from it.
TEST(ImageName, NextPictureSkipsEveryTakenName) {
  const QDateTime when = at(2025, 11, 12, 10, 30, 12);
  struct Case {
    const char* what;
    int32_t saved;
    QStringList taken;  // files already in the folder
    int32_t counter;
  };
  const Case cases[] = {
      {"empty folder", 0, {}, 1},
      {"counter goes on from the saved ones", 4, {}, 5},
      {"taken picture", 0, {QStringLiteral("2025_11_12-10_30_1_image.jpg")}, 2},
      {"taken CSV alone", 0, {QStringLiteral("2025_11_12-10_30_1_image.csv")}, 2},
      {"run of taken names",
       1,
       {QStringLiteral("2025_11_12-10_30_2_image.jpg"), QStringLiteral("2025_11_12-10_30_3_image.csv")},
       4},
      {"another minute's picture does not count", 0, {QStringLiteral("2025_11_12-10_31_1_image.jpg")}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path() + QStringLiteral("/");
    for (const QString& t : c.taken) {
      QFile f(dir + t);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const files::imagename::TPICTURE p = files::imagename::NEXTPICTURE(dir, when, c.saved);
    EXPECT_EQ(p.counter, c.counter);
    EXPECT_EQ(p.image, dir + QStringLiteral("2025_11_12-10_30_%1_image.jpg").arg(c.counter));
    EXPECT_EQ(p.csv, dir + QStringLiteral("2025_11_12-10_30_%1_image.csv").arg(c.counter));
  }
}
