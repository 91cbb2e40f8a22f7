/*
 * Orders samples by x and takes thinner sets and robust statistics from them; THINNED and NOISE go
 * by index, so they rely on the order SORTED gives.
 */
#include "fit/samples.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace fit::samples {

TSAMPLES SORTED(const std::vector<double>& X, const std::vector<double>& Y) {
  const size_t n = std::min(X.size(), Y.size());
  std::vector<size_t> idx(n);
  std::iota(idx.begin(), idx.end(), size_t{0});
  // Sorting indices keeps each x with its y.
  std::stable_sort(idx.begin(), idx.end(), [&X](size_t a, size_t b) { return X[a] < X[b]; });
  TSAMPLES s;
  s.x.reserve(n);
  s.y.reserve(n);
  for (size_t i : idx) {
    s.x.push_back(X[i]);
    s.y.push_back(Y[i]);
  }
  return s;
}

TSAMPLES THINNED(const TSAMPLES& s, size_t most) {
  const size_t n = s.size();
  if (n <= most || most == 0) return s;
  // Rounded up: 10 samples with most = 4 give k = 3, so 0, 3, 6 and 9 stay.
  const size_t k = (n + most - 1) / most;
  TSAMPLES t;
  for (size_t i = 0; i < n; i += k) {
    t.x.push_back(s.x[i]);
    t.y.push_back(s.y[i]);
  }
  return t;
}

double MEDIAN(std::vector<double> v) {
  if (v.empty()) return 0;
  const size_t m = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), v.end());
  return v[m];
}

double QUANTILE(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  // Halves round up: q = 0.5 of 4 values gives rank 2, as in MEDIAN.
  const auto m =
      static_cast<size_t>(std::lround(std::clamp(q, 0.0, 1.0) * static_cast<double>(v.size() - 1)));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), v.end());
  return v[m];
}

double NOISE(const TSAMPLES& s) {
  if (s.size() < 3) return 0;
  std::vector<double> d(s.size() - 1);
  for (size_t i = 0; i + 1 < s.size(); ++i) d[i] = std::fabs(s.y[i + 1] - s.y[i]);
  // Gaussian noise has a median absolute value of 0.6745 σ, and a difference of two samples has √2
  // times their σ. When over half the differences are 0, the result is 0.
  return MEDIAN(d) / 0.6745 / std::sqrt(2.0);
}

bool FINITE(const TSAMPLES& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) return false;
  return true;
}

}  // namespace fit::samples
