#include "fit/periodogram.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace fit::periodogram {

namespace {

using TC = std::complex<double>;

// In place, length a power of two: decimation in time after the bit
// reversal.
void fft(std::vector<TC>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * M_PI / static_cast<double>(len);
    const size_t half = len / 2;
    // The twiddles by recurrence from the stage's first (an error of a few
    // ε per stage, far below what a peak's place needs).
    const TC step(std::cos(angle), std::sin(angle));
    TC w(1, 0);
    for (size_t k = 0; k < half; ++k, w *= step) {
      for (size_t i = k; i < n; i += len) {
        const TC u = a[i], v = a[i + half] * w;
        a[i] = u + v;
        a[i + half] = u - v;
      }
    }
  }
}

size_t powerOfTwo(size_t n) {
  size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

std::vector<double> PEAKS(const std::vector<double>& x, const std::vector<double>& y, double wmin,
                          double wmax, size_t most) {
  const size_t n = std::min(x.size(), y.size());
  if (n < 4 || most == 0) return {};
  const auto [lo, hi] = std::minmax_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
  const double span = *hi - *lo;
  if (!(span > 0) || !std::isfinite(span)) return {};
  const size_t bins = powerOfTwo(2 * n), len = 4 * bins;
  const double h = span / static_cast<double>(bins - 1);
  std::vector<TC> a(len);
  for (size_t i = 0; i < n; ++i) {
    const double at = std::round((x[i] - *lo) / h);
    if (std::isfinite(y[i]) && at >= 0 && at < static_cast<double>(bins)) a[static_cast<size_t>(at)] += y[i];
  }
  fft(a);
  // Bin k is ω = 2πk/(len·h); the power's local maxima within the band.
  const double dw = 2 * M_PI / (static_cast<double>(len) * h);
  const size_t k0 = std::max<size_t>(1, static_cast<size_t>(std::ceil(wmin / dw)));
  const size_t k1 = std::min(len / 2 - 1, static_cast<size_t>(std::floor(wmax / dw)));
  std::vector<std::pair<double, double>> found;  // power, ω
  for (size_t k = k0; k <= k1 && k1 < len; ++k) {
    const double p = std::norm(a[k]), pl = std::norm(a[k - 1]), pr = std::norm(a[k + 1]);
    if (!(p > pl && p >= pr && p > 0)) continue;
    // The parabola through the log powers: its vertex, within half a bin.
    const double l = std::log(pl > 0 ? pl : p * 1e-30), c = std::log(p),
                 r = std::log(pr > 0 ? pr : p * 1e-30);
    const double den = l - 2 * c + r;
    const double off = den < 0 ? std::clamp(0.5 * (l - r) / den, -0.5, 0.5) : 0.0;
    found.emplace_back(p, (static_cast<double>(k) + off) * dw);
  }
  std::sort(found.begin(), found.end(), [](const auto& a1, const auto& a2) { return a1.first > a2.first; });
  std::vector<double> out;
  for (size_t i = 0; i < found.size() && i < most; ++i) out.push_back(found[i].second);
  return out;
}

}  // namespace fit::periodogram
