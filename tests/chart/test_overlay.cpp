// The overlay's geometry on its own, without a window: which lines make up
// each block (and how the narrow layout splits them), and where the blocks
// go on a plot with samples in known places.
#include <gtest/gtest.h>

#include <QRect>
#include <vector>

#include "chart/overlay.h"

using chart::OVERLAYX0;
using chart::OVERLAYY0;
using chart::TOVERLAYLINE;
using chart::TTEXTBLOCK;

namespace {

// A plot rectangle like the window's chart: left of it the intensity axis.
const QRect PLOT(60, 10, 640, 440);  // x 60..699, y 10..449

// Samples every 4 pixels over a rectangle.
void fill(std::vector<QPoint>& samples, const QRect& r) {
  for (int x = r.left(); x <= r.right(); x += 4)
    for (int y = r.top(); y <= r.bottom(); y += 4) samples.emplace_back(x, y);
}

int covered(const QRect& r, const std::vector<QPoint>& samples) {
  int n = 0;
  for (const QPoint& p : samples) n += r.contains(p) ? 1 : 0;
  return n;
}

const TTEXTBLOCK FORMULA{4, 300, 4 * 24, 4 * 24 - 6};
const TTEXTBLOCK RESULTS{6, 260, 6 * 17, 6 * 17 - 4};

// The whole plot is covered with samples except one free area: the added
// block goes there, clear of every sample and of the formula, inside the plot.
TEST(OverlayPlacement, TheBlockGoesWhereNoSampleIs) {
  struct TCASE {
    const char* where;
    QRect free;
  } cases[] = {
      {"top right", QRect(380, 10, 320, 130)},          {"bottom right", QRect(380, 320, 320, 130)},
      {"bottom left", QRect(60, 320, 320, 130)},        {"middle right", QRect(380, 160, 320, 130)},
      {"beside the formula", QRect(375, 10, 280, 130)},
  };
  for (const TCASE& c : cases) {
    SCOPED_TRACE(c.where);
    std::vector<QPoint> samples;
    std::vector<QPoint> all;
    fill(all, PLOT);
    for (const QPoint& p : all)
      if (!c.free.contains(p)) samples.push_back(p);
    const chart::TOVERLAYPLACE at = chart::PLACEOVERLAY(PLOT, FORMULA, {RESULTS}, samples);
    ASSERT_FALSE(at.resultRect.isNull());
    EXPECT_EQ(covered(at.resultRect, samples), 0);
    EXPECT_TRUE(PLOT.contains(at.resultRect)) << at.resultRect.x() << "," << at.resultRect.y();
    EXPECT_FALSE(at.resultRect.intersects(at.formulaRect));
    EXPECT_FALSE(at.joined);
    EXPECT_EQ(at.resultLayout, 0u);
    // The text starts inside its backing, as the formula's does.
    EXPECT_EQ(at.resultAt,
              QPoint(at.resultRect.left() + OVERLAYX0 - (OVERLAYX0 - 5), at.resultRect.top() + 3));
  }
}

// With nothing to hide the block stays right under the formula, on one
// backing with it; without formula lines it takes the formula's place.
TEST(OverlayPlacement, NothingToHideKeepsTheBlockUnderTheFormula) {
  const chart::TOVERLAYPLACE at = chart::PLACEOVERLAY(PLOT, FORMULA, {RESULTS}, {});
  EXPECT_EQ(at.formulaRect, QRect(OVERLAYX0 - 5, OVERLAYY0 - 3, FORMULA.width + 10, FORMULA.height + 6));
  EXPECT_EQ(at.resultRect.top(), OVERLAYY0 + FORMULA.advance - 3);
  EXPECT_EQ(at.resultRect.left(), OVERLAYX0 - 5);
  EXPECT_TRUE(at.joined);
  EXPECT_EQ(at.resultAt, QPoint(OVERLAYX0, OVERLAYY0 + FORMULA.advance));

  const chart::TOVERLAYPLACE alone = chart::PLACEOVERLAY(PLOT, TTEXTBLOCK{}, {RESULTS}, {});
  EXPECT_TRUE(alone.formulaRect.isNull());
  EXPECT_EQ(alone.resultAt, QPoint(OVERLAYX0, OVERLAYY0));
  EXPECT_FALSE(alone.joined);

  // No added lines: only the formula's backing.
  const chart::TOVERLAYPLACE none = chart::PLACEOVERLAY(PLOT, FORMULA, {TTEXTBLOCK{}}, {});
  EXPECT_FALSE(none.formulaRect.isNull());
  EXPECT_TRUE(none.resultRect.isNull());
}

// A free area too narrow for the block as laid out takes the narrower layout.
TEST(OverlayPlacement, TheNarrowLayoutFitsWhereTheWideDoesNot) {
  const TTEXTBLOCK wide{3, 560, 3 * 17, 3 * 17 - 4};
  const TTEXTBLOCK narrow{6, 250, 6 * 17, 6 * 17 - 4};
  const QRect free(420, 10, 280, 440);  // the right side, top to bottom
  std::vector<QPoint> all, samples;
  fill(all, PLOT);
  for (const QPoint& p : all)
    if (!free.contains(p)) samples.push_back(p);
  const chart::TOVERLAYPLACE at = chart::PLACEOVERLAY(PLOT, FORMULA, {wide, narrow}, samples);
  EXPECT_EQ(at.resultLayout, 1u);
  EXPECT_EQ(covered(at.resultRect, samples), 0);
  EXPECT_TRUE(PLOT.contains(at.resultRect));
  EXPECT_EQ(at.resultRect.width(), narrow.width + 5 + 5);
}

// Where every place hides samples, the one hiding the fewest wins; on a tie
// the earlier place (under the formula first).
TEST(OverlayPlacement, FewestCoveredWinsAndTiesKeepTheEarlierPlace) {
  const chart::TOVERLAYPLACE under = chart::PLACEOVERLAY(PLOT, FORMULA, {RESULTS}, {});
  // Samples only right under the formula: every other place is free, and
  // the first of them, beside the formula at the top, wins.
  std::vector<QPoint> cluster;
  fill(cluster, under.resultRect);
  const chart::TOVERLAYPLACE beside = chart::PLACEOVERLAY(PLOT, FORMULA, {RESULTS}, cluster);
  EXPECT_EQ(beside.resultRect.topLeft(), QPoint(beside.formulaRect.right() + 6, PLOT.top() + 2));
  EXPECT_EQ(covered(beside.resultRect, cluster), 0);
  // The whole plot covered, densest under the formula: the block goes where
  // it hides fewer samples than there.
  std::vector<QPoint> dense;
  fill(dense, PLOT);
  for (int k = 0; k < 4; ++k) fill(dense, under.resultRect);
  const chart::TOVERLAYPLACE away = chart::PLACEOVERLAY(PLOT, FORMULA, {RESULTS}, dense);
  EXPECT_FALSE(away.resultRect.intersects(under.resultRect));
  EXPECT_LT(covered(away.resultRect, dense), covered(under.resultRect, dense));
  EXPECT_TRUE(PLOT.contains(away.resultRect));
}

// The lines of each block, and the narrow layout's split of a wavenumber and
// its distance and of the caption.
TEST(OverlayParts, BlocksAndTheNarrowSplit) {
  const QColor ink(0x20, 0x20, 0x20), blue(0, 0, 255);
  const std::vector<TOVERLAYLINE> lines = {
      {QStringLiteral("I(x)=formula"), blue, true},
      {QStringLiteral("x<sub>0</sub>=1.5 mm"), blue, true},
      {QStringLiteral("k<sub>1</sub> = 0.70 \u00B1 0.01 mm<sup>-1</sup>,   L<sub>1</sub> = "
                      "\u03C0/k<sub>1</sub> = 4.5 mm"),
       ink, false},
      {QStringLiteral("s = 0.3 mV,   R<sup>2</sup> = 0.999"), ink, false},
      {QStringLiteral("single_slit.txt, 2024-03-05 09:07"), ink, false},
  };
  const QString caption = QStringLiteral("single_slit.txt, 2024-03-05 09:07");
  const std::vector<TOVERLAYLINE> written = chart::OVERLAYPARTS(lines, true, false, caption);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1].html, lines[1].html);
  const std::vector<TOVERLAYLINE> added = chart::OVERLAYPARTS(lines, false, false, caption);
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[0].html, lines[2].html);
  const std::vector<TOVERLAYLINE> split = chart::OVERLAYPARTS(lines, false, true, caption);
  ASSERT_EQ(split.size(), 5u);
  EXPECT_EQ(split[0].html, QStringLiteral("k<sub>1</sub> = 0.70 \u00B1 0.01 mm<sup>-1</sup>,"));
  EXPECT_EQ(split[1].html, QStringLiteral("L<sub>1</sub> = \u03C0/k<sub>1</sub> = 4.5 mm"));
  EXPECT_EQ(split[2].html, lines[3].html) << "the quality line stays whole";
  EXPECT_EQ(split[3].html, QStringLiteral("single_slit.txt,"));
  EXPECT_EQ(split[4].html, QStringLiteral("2024-03-05 09:07"));
  for (const TOVERLAYLINE& l : split) {
    EXPECT_EQ(l.color, ink);
    EXPECT_FALSE(l.written);
  }
}

TEST(OverlayParts, WrapWidths) {
  EXPECT_EQ(chart::OVERLAYWRAP(1000), 1000 - OVERLAYX0 - 8);
  EXPECT_EQ(chart::OVERLAYWRAP(120), 100);
  EXPECT_EQ(chart::OVERLAYNARROW(1000), 300);
  EXPECT_EQ(chart::OVERLAYNARROW(300), 222);
}

}  // namespace
