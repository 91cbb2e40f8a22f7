// The built-in straight-edge table: known rows, the coordinates as exact
// two-decimal values, its extremes, and every row against an independent
// integration of the Fresnel integrals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fresneltable.h"

using fresneltable::FRESNELX;
using fresneltable::FRESNELY;
using fresneltable::ROWS;

TEST(FresnelTable, TellingRows) {
  struct Row {
    int i;  // 1-based row
    double v, y;
  };
  const Row rows[] = {
      {1, 0.00, 0.7071067811865476},    // shadow edge, 1/sqrt(2)
      {26, 0.50, 1.1417835974478896},   // rising edge
      {51, 1.00, 1.5869648213074068},   //
      {62, 1.22, 1.6555494423455903},   // first maximum, largest of the table
      {95, 1.88, 1.24778574523605},     // first minimum
      {118, 2.34, 1.5486552868343206},  // second maximum
      {138, 2.74, 1.2985899176969509},  // second minimum
      {300, 5.98, 1.3653563776669728},  // last row
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.i);
    EXPECT_EQ(FRESNELX[r.i - 1], r.v);
    EXPECT_NEAR(FRESNELY[r.i - 1], r.y, 1e-9);
  }
  EXPECT_EQ(ROWS, 300);
}

TEST(FresnelTable, CoordinatesAreTheTwoDecimalNumbers) {
  for (int k = 0; k < ROWS; ++k) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", (2 * k) / 100, (2 * k) % 100);
    ASSERT_EQ(FRESNELX[k], std::strtod(text, nullptr)) << text;
  }
}

TEST(FresnelTable, ExtremesOfTheFirstFringes) {
  int largest = 0;
  for (int k = 1; k < ROWS; ++k) {
    if (FRESNELY[k] > FRESNELY[largest]) largest = k;
  }
  EXPECT_EQ(largest + 1, 62);
  auto isMax = [](int i) { return FRESNELY[i - 1] > FRESNELY[i - 2] && FRESNELY[i - 1] > FRESNELY[i]; };
  auto isMin = [](int i) { return FRESNELY[i - 1] < FRESNELY[i - 2] && FRESNELY[i - 1] < FRESNELY[i]; };
  EXPECT_TRUE(isMax(62));
  EXPECT_TRUE(isMax(118));
  EXPECT_TRUE(isMin(95));
  EXPECT_TRUE(isMin(138));
  // Rising without a wiggle from the shadow edge to the first maximum.
  for (int i = 2; i <= 62; ++i) EXPECT_GT(FRESNELY[i - 1], FRESNELY[i - 2]) << i;
}

// Composite Simpson rule with 80 panels per table step: error below 2e-11
// for v <= 6, independent of how the table was made.
TEST(FresnelTable, EveryRowMatchesTheIntegrals) {
  const double pi = std::acos(-1.0);
  const int panels = 80;  // per step of 0.02
  const double h = 0.02 / panels;
  double c = 0.0, s = 0.0;
  for (int k = 0; k < ROWS; ++k) {
    if (k > 0) {
      for (int p = 0; p < panels; ++p) {
        const double a = 0.02 * (k - 1) + p * h;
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
    const double y = std::hypot(c + 0.5, s + 0.5);
    ASSERT_NEAR(FRESNELY[k], y, 1e-9) << "row " << k + 1;
  }
}
