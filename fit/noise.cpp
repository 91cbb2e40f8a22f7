#include "fit/noise.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace fit::noise {

double NEIGHBOURNOISE(const nlfit::TVECTOR& X, const nlfit::TVECTOR& Y, int32_t N) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (N < 8) return nan;
  // X order (the stage may have moved either way, or back and forth).
  std::vector<int32_t> at(static_cast<size_t>(N));
  std::iota(at.begin(), at.end(), 1);
  if (!std::is_sorted(at.begin(), at.end(), [&X](int32_t a, int32_t b) { return X[a] < X[b]; }))
    std::stable_sort(at.begin(), at.end(), [&X](int32_t a, int32_t b) { return X[a] < X[b]; });
  const double span = X[at.back()] - X[at.front()];
  if (!(span > 0)) return nan;
  // Two positions closer than this are one position (a stage that stood).
  const double same = 1e-9 * span;

  double sum = 0;
  int32_t count = 0;
  for (size_t i = 0; i < at.size(); ++i) {
    const double xi = X[at[i]], yi = Y[at[i]];
    if (i + 1 < at.size() && X[at[i + 1]] - xi <= same) {
      // The next sample stands at the same X: their difference is noise.
      const double e = yi - Y[at[i + 1]];
      sum += e * e / 2;
      ++count;
      continue;
    }
    if (i < 2 || i + 2 >= at.size()) continue;
    const int32_t nb[4] = {at[i - 2], at[i - 1], at[i + 1], at[i + 2]};
    bool distinct = X[nb[1]] < xi - same && X[nb[2]] > xi + same && X[nb[0]] < X[nb[1]] - same &&
                    X[nb[3]] > X[nb[2]] + same;
    if (!distinct) continue;
    double predicted = 0, w2 = 0;
    for (int j = 0; j < 4; ++j) {
      double w = 1;
      for (int m = 0; m < 4; ++m)
        if (m != j) w *= (xi - X[nb[m]]) / (X[nb[j]] - X[nb[m]]);
      predicted += w * Y[nb[j]];
      w2 += w * w;
    }
    const double e = yi - predicted;
    sum += e * e / (1 + w2);
    ++count;
  }
  if (count < 8) return nan;
  return std::sqrt(sum / count);
}

double LACKOFFIT(int32_t N) { return 1 + std::max(0.2, 4 / std::sqrt(static_cast<double>(std::max(N, 1)))); }

}  // namespace fit::noise
