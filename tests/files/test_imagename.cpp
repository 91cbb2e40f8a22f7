// Picture names of the chart export: date and time to the minute without
// leading zeros, and the running counter; the clock is replaceable.
#include <gtest/gtest.h>

#include "files/imagename.h"

namespace {

// The time that fixedClock hands out. It is shared by the whole file, and a test may assign it
// again while a ClockGuard is alive to move the clock.
QDateTime fixedMoment;
QDateTime fixedClock() { return fixedMoment; }

struct ClockGuard {
  explicit ClockGuard(const QDateTime& t) {
    fixedMoment = t;
    imagename::CLOCK = fixedClock;
  }
  // Puts back nullptr, with which NOW() reads the system time, and not the clock set before.
  // Guards therefore do not nest: the end of an inner one would also remove the outer one's clock.
  ~ClockGuard() { imagename::CLOCK = nullptr; }
};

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
    EXPECT_EQ(imagename::IMAGENAME(QStringLiteral("prints/"), c.when, c.counter).toStdString(), c.name);
  }
}

TEST(ImageName, TwoPicturesInOneMinuteDifferOnlyInTheCounter) {
  const ClockGuard clock(at(2025, 11, 12, 10, 30, 1));
  const QString first = imagename::IMAGENAME(QStringLiteral("/pics/"), imagename::NOW(), 1);
  // Moves the installed clock from 10:30:01 to 10:30:58, still the same minute, so the counter
  // alone can tell the two names apart.
  fixedMoment = at(2025, 11, 12, 10, 30, 58);
  const QString second = imagename::IMAGENAME(QStringLiteral("/pics/"), imagename::NOW(), 2);
  EXPECT_EQ(first.toStdString(), "/pics/2025_11_12-10_30_1_image.jpg");
  EXPECT_EQ(second.toStdString(), "/pics/2025_11_12-10_30_2_image.jpg");
}

TEST(ImageName, WithoutAReplacementTheClockIsTheSystemTime) {
  imagename::CLOCK = nullptr;
  // The two direct readings bracket NOW(), so the check holds however long the calls take, where a
  // comparison for equality would fail as soon as the clock ticks.
  const QDateTime before = QDateTime::currentDateTime();
  const QDateTime now = imagename::NOW();
  const QDateTime after = QDateTime::currentDateTime();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  EXPECT_EQ(now.timeSpec(), Qt::LocalTime);
}
