// The ranges a loaded profile is shown in: X ends from the smallest and the
// largest X with 2.5 % of the span as margin, whichever way the stage moved.
#include <gtest/gtest.h>

#include <vector>

#include "files/profilerange.h"

using state::DATA_T;

namespace {

// Each pair is X, then intensity, kept in the order given, so a case can put its extremes first,
// last or in the middle.
std::vector<DATA_T> record(std::initializer_list<std::pair<double, double>> xi) {
  std::vector<DATA_T> out;
  for (const auto& p : xi) {
    DATA_T d;
    d.X = p.first;
    d.I = p.second;
    out.push_back(d);
  }
  return out;
}

}  // namespace

TEST(ProfileRange, EndsFromTheExtremesWithTheirMargins) {
  const struct {
    const char* what;
    std::vector<DATA_T> samples;
    // A span of 12 from -3 to 9 gives a margin of 0.3, hence -3.3 and 9.3; with zero span the
    // margin is 1 instead. In the dark record imax is -2, which a maximum started from 0 would
    // miss.
    double smallest, largest, xlo, xhi, imax;
  } cases[] = {
      {"rising -100..100", record({{-100, 1}, {0, 40}, {100, 2}}), -100, 100, -105, 105, 40},
      {"falling, newest sample the highest", record({{100, 1}, {0, 3}, {-100, 7}}), -100, 100, -105, 105, 7},
      {"starts at 0: room on the left", record({{0, 5}, {20, 9}, {40, 1}}), 0, 40, -1, 41, 9},
      {"extremes inside the record", record({{5, 1}, {-3, 2}, {9, 3}, {1, 4}}), -3, 9, -3.3, 9.3, 4},
      {"one sample: a millimetre either side", record({{12.5, 3}}), 12.5, 12.5, 11.5, 13.5, 3},
      {"no span", record({{-2, 0}, {-2, 0}}), -2, -2, -3, -1, 0},
      {"dark record: negative intensities", record({{0, -5}, {1, -2}}), 0, 1, -0.025, 1.025, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const files::profilerange::TRANGE r = files::profilerange::RANGE(c.samples);
    // The extremes are sample values and must match exactly, whereas the ends below are computed
    // and may differ by a few units in the last place.
    EXPECT_EQ(r.smallest, c.smallest);
    EXPECT_EQ(r.largest, c.largest);
    EXPECT_DOUBLE_EQ(r.xlo, c.xlo);
    EXPECT_DOUBLE_EQ(r.xhi, c.xhi);
    EXPECT_EQ(r.imax, c.imax);
  }
}
