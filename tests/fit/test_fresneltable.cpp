// The built-in straight-edge table: known rows, the coordinates as exact
// two-decimal values, its extremes, and every row against an independent
// integration of the Fresnel integrals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fit/fresneltable.h"

using fit::fresneltable::EDGEROW;
using fit::fresneltable::FRESNELX;
using fit::fresneltable::FRESNELY;
using fit::fresneltable::ROWS;

namespace {
// The value at table row i (1-based).
double y(int i) { return FRESNELY[i - 1]; }
// The 1-based row of v = 0.02 m.
int row(int m) { return EDGEROW + m; }
}  // namespace

// Expected values: (C + 1/2)^2 + (S + 1/2)^2 evaluated to 30 digits with an
// arbitrary-precision library, not with the generator.
TEST(FresnelTable, TellingRows) {
  struct Row {
    int i;  // 1-based row
    double v, y;
  };
  const Row rows[] = {
      {1, -3.00, 0.011190479266340218},  // deep in the shadow, first row
      {row(-100), -2.00, 0.02465663225113164},
      {row(-50), -1.00, 0.082152248455466383},
      {row(-25), -0.50, 0.18951646588148247},
      {EDGEROW, 0.00, 0.5},  // shadow edge: a quarter of the unobstructed intensity, times 2
      {row(25), 0.50, 1.3036697833443738},
      {row(50), 1.00, 2.5184573439898216},
      {row(61), 1.22, 2.7408439561907288},   // first maximum, largest of the table
      {row(94), 1.88, 1.5569692660389053},   // first minimum
      {row(117), 2.34, 2.3983331975785834},  // second maximum
      {row(137), 2.74, 1.6863357742614831},  // second minimum
      {ROWS, 5.98, 1.8641980380402932},      // last row
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.i);
    EXPECT_EQ(FRESNELX[r.i - 1], r.v);
    EXPECT_NEAR(y(r.i), r.y, 1e-12);
  }
  EXPECT_EQ(ROWS, 450);
  EXPECT_EQ(EDGEROW, 151);
}

TEST(FresnelTable, CoordinatesAreTheTwoDecimalNumbers) {
  for (int k = 0; k < ROWS; ++k) {
    const int m = k + 1 - EDGEROW, a = std::abs(2 * m);
    char text[16];
    std::snprintf(text, sizeof text, "%s%d.%02d", m < 0 ? "-" : "", a / 100, a % 100);
    ASSERT_EQ(FRESNELX[k], std::strtod(text, nullptr)) << text;
  }
}

TEST(FresnelTable, ExtremesOfTheFirstFringes) {
  int largest = 0;
  for (int k = 1; k < ROWS; ++k) {
    if (FRESNELY[k] > FRESNELY[largest]) largest = k;
  }
  EXPECT_EQ(FRESNELX[largest], 1.22);
  auto isMax = [](int i) { return y(i) > y(i - 1) && y(i) > y(i + 1); };
  auto isMin = [](int i) { return y(i) < y(i - 1) && y(i) < y(i + 1); };
  EXPECT_TRUE(isMax(row(61)));
  EXPECT_TRUE(isMax(row(117)));
  EXPECT_TRUE(isMin(row(94)));
  EXPECT_TRUE(isMin(row(137)));
  // From the first row in the shadow to the first maximum the intensity rises
  // without a wiggle: no fringes in the shadow.
  for (int i = 2; i <= row(61); ++i) EXPECT_GT(y(i), y(i - 1)) << i;
  // Every value lies between 0 and the first maximum.
  for (int i = 1; i <= ROWS; ++i) {
    EXPECT_GT(y(i), 0.0) << i;
    EXPECT_LE(y(i), y(row(61))) << i;
  }
}

// Composite Simpson rule with 80 panels per table step, integrated outwards
// from v = 0 in both directions (no use of the symmetry of C and S): error
// below 2e-11 for |v| <= 6, independent of how the table was made.
TEST(FresnelTable, EveryRowMatchesTheIntegrals) {
  const double pi = std::acos(-1.0);
  const int panels = 80;  // per step of 0.02
  for (int dir : {+1, -1}) {
    SCOPED_TRACE(dir > 0 ? "lit side" : "shadow side");
    const double h = dir * 0.02 / panels;
    double c = 0.0, s = 0.0;
    for (int m = 0;; ++m) {
      const int i = row(dir * m);
      if (i < 1 || i > ROWS) break;
      if (m > 0) {
        for (int p = 0; p < panels; ++p) {
          const double a = dir * 0.02 * (m - 1) + p * h;
          double sc = 0.0, ss = 0.0;
          const double t[3] = {a, a + h / 2, a + h};
          const double w[3] = {1.0, 4.0, 1.0};
          for (int j = 0; j < 3; ++j) {
            sc += w[j] * std::cos(pi * t[j] * t[j] / 2);
            ss += w[j] * std::sin(pi * t[j] * t[j] / 2);
          }
          c += sc * h / 6;
          s += ss * h / 6;
        }
      }
      const double expected = (c + 0.5) * (c + 0.5) + (s + 0.5) * (s + 0.5);
      ASSERT_NEAR(y(i), expected, 1e-9) << "row " << i;
    }
  }
}
