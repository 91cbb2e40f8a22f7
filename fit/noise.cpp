#include "fit/noise.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace fit::noise {

namespace {

constexpr double QNAN = std::numeric_limits<double>::quiet_NaN();

// The samples in X order and each one's squared miss against its
// neighbours, e²/(1 + Σwⱼ²) (NaN where a sample has none: the two at each
// end, or neighbours that stand too close together).
struct TMISSES {
  std::vector<int32_t> at;  // sample numbers 1..N in X order
  std::vector<double> e2;   // by position in that order
  int32_t count = 0;        // the finite ones
};

// The cubic through the two neighbours on either side of position i,
// evaluated at its own x; NaN when they do not stand apart.
double cubicMiss(const nlfit::TVECTOR& X, const nlfit::TVECTOR& Y, const std::vector<int32_t>& at, size_t i,
                 double same) {
  const double xi = X[at[i]];
  const int32_t nb[4] = {at[i - 2], at[i - 1], at[i + 1], at[i + 2]};
  const double x[4] = {X[nb[0]], X[nb[1]], X[nb[2]], X[nb[3]]};
  const bool distinct =
      (x[1] < xi - same) && (x[2] > xi + same) && (x[0] < x[1] - same) && (x[3] > x[2] + same);
  if (!distinct) return QNAN;
  double predicted = 0, w2 = 0;
  // Lagrange weights as one quotient each: the product of (xi − x_m) over
  // the product of (x_j − x_m), m ≠ j.
  const double d[4] = {xi - x[0], xi - x[1], xi - x[2], xi - x[3]};
  for (int j = 0; j < 4; ++j) {
    double num = 1, den = 1;
    for (int m = 0; m < 4; ++m)
      if (m != j) {
        num *= d[m];
        den *= x[j] - x[m];
      }
    const double w = num / den;
    predicted += w * Y[nb[j]];
    w2 += w * w;
  }
  const double e = Y[at[i]] - predicted;
  return e * e / (1 + w2);
}

TMISSES misses(const nlfit::TVECTOR& X, const nlfit::TVECTOR& Y, int32_t N) {
  TMISSES m;
  if (N < 8) return m;
  // X order (the stage may have moved either way, or back and forth).
  m.at.resize(static_cast<size_t>(N));
  std::iota(m.at.begin(), m.at.end(), 1);
  if (!std::is_sorted(m.at.begin(), m.at.end(), [&X](int32_t a, int32_t b) { return X[a] < X[b]; }))
    std::stable_sort(m.at.begin(), m.at.end(), [&X](int32_t a, int32_t b) { return X[a] < X[b]; });
  m.e2.assign(m.at.size(), QNAN);
  const double span = X[m.at.back()] - X[m.at.front()];
  if (!(span > 0)) return m;
  // Two positions closer than this are one position (a stage that stood).
  const double same = 1e-9 * span;
  const std::vector<int32_t>& at = m.at;
  for (size_t i = 0; i < at.size(); ++i) {
    if (i + 1 < at.size() && X[at[i + 1]] - X[at[i]] <= same) {
      // The next sample stands at the same X: their difference is noise.
      const double e = Y[at[i]] - Y[at[i + 1]];
      m.e2[i] = e * e / 2;
    } else if (i >= 2 && i + 2 < at.size()) {
      m.e2[i] = cubicMiss(X, Y, at, i, same);
    }
    if (std::isfinite(m.e2[i])) ++m.count;
  }
  return m;
}

// Running sums over positions 0..n−1 (sums[i] holds positions below i), for
// means over any run of positions.
struct TPREFIX {
  std::vector<double> sum, count;
  TPREFIX(const std::vector<double>& v, bool finiteOnly) : sum(v.size() + 1, 0.0), count(v.size() + 1, 0.0) {
    for (size_t i = 0; i < v.size(); ++i) {
      const bool use = !finiteOnly || std::isfinite(v[i]);
      sum[i + 1] = sum[i] + (use ? v[i] : 0.0);
      count[i + 1] = count[i] + (use ? 1.0 : 0.0);
    }
  }
  double mean(size_t from, size_t to) const {
    const double c = count[to] - count[from];
    return c > 0 ? (sum[to] - sum[from]) / c : QNAN;
  }
};

// The sum over runs of `run` positions of run·r̄²/v: the residual mean r̄ of
// the run against the noise variance v of a mean of `run` samples, v taken
// from the neighbour misses of the run and its surroundings (at least
// LOCAL positions: the noise may change along the scan, as shot noise does).
// bins: the runs counted.
constexpr size_t LOCAL = 128;
struct TRUNDATA {
  TPREFIX res, miss, stuck;  // residuals, neighbour misses, readings at a repeated extreme
  double rounding;           // the variance of a run's mean that rounding may leave, mV²
};
double runSum(const TRUNDATA& d, size_t n, size_t run, int32_t& bins) {
  const size_t count = n / run, offset = (n - count * run) / 2;
  double t = 0;
  bins = 0;
  for (size_t b = 0; b < count; ++b) {
    const size_t from = offset + b * run, to = from + run;
    // The surroundings: wide positions centred on the run, inside the scan.
    const size_t wide = std::min(n, std::max(run, LOCAL)), centre = from + run / 2;
    const size_t lo = std::min(centre > wide / 2 ? centre - wide / 2 : 0, n - wide);
    if (d.stuck.sum[to] > d.stuck.sum[from]) continue;
    const double v = d.miss.mean(lo, lo + wide);
    const double r = d.res.mean(from, to);
    const double meanVariance = v / static_cast<double>(run) + d.rounding;
    if (!(meanVariance > 0) || !std::isfinite(r)) continue;
    t += r * r / meanVariance;
    ++bins;
  }
  return t;
}

// 1 for the readings (in the order at) that sit at the lowest or the highest
// reading when at least 4 do (a sensor that reads no lower than 0, or that
// saturated): there the readings are cut, not noisy, and a run holding one
// says nothing about the model. 0 for the others.
std::vector<double> stuckReadings(const nlfit::TVECTOR& Y, const std::vector<int32_t>& at) {
  double lo = INFINITY, hi = -INFINITY;
  for (int32_t i : at) {
    lo = std::min(lo, Y[i]);
    hi = std::max(hi, Y[i]);
  }
  int32_t atLo = 0, atHi = 0;
  for (int32_t i : at) {
    atLo += Y[i] == lo ? 1 : 0;
    atHi += Y[i] == hi ? 1 : 0;
  }
  std::vector<double> stuck(at.size(), 0.0);
  for (size_t k = 0; k < at.size(); ++k)
    stuck[k] = (atLo >= 4 && Y[at[k]] == lo) || (atHi >= 4 && Y[at[k]] == hi) ? 1.0 : 0.0;
  return stuck;
}

// The root mean square of the misses; NaN for fewer than 8.
double noiseOf(const TMISSES& m) {
  if (m.count < 8) return QNAN;
  double sum = 0;
  for (double e2 : m.e2)
    if (std::isfinite(e2)) sum += e2;
  return std::sqrt(sum / m.count);
}

// A χ² of k degrees of freedom as a standard normal number (Wilson and
// Hilferty's cube root).
double chi2AsNormal(double chi2, double k) {
  const double a = 2 / (9 * k);
  return (std::cbrt(chi2 / k) - (1 - a)) / std::sqrt(a);
}

}  // namespace

double NEIGHBOURNOISE(const nlfit::TVECTOR& X, const nlfit::TVECTOR& Y, int32_t N) {
  return noiseOf(misses(X, Y, N));
}

double LACKOFFIT(int32_t N) { return 1 + std::max(0.2, 4 / std::sqrt(static_cast<double>(std::max(N, 1)))); }

TRUNMEANS RUNMEANS(const nlfit::TVECTOR& X, const nlfit::TVECTOR& Y, const nlfit::TVECTOR& R, int32_t N) {
  TRUNMEANS out;
  const TMISSES m = misses(X, Y, N);
  out.noise = noiseOf(m);
  if (m.count < 8) return out;
  const size_t n = m.at.size();
  std::vector<double> r(n);
  for (size_t i = 0; i < n; ++i) r[i] = R[m.at[i]];
  const double q = READINGSTEP(Y.data() + 1, static_cast<size_t>(N));
  // A run's mean may carry the rounding's whole q²/4 where it is a fixed
  // pattern, else q²/12.
  const double rounding = q * q / (FIXEDROUNDING(out.noise, q) ? 4 : 12);
  const TRUNDATA d{TPREFIX(r, false), TPREFIX(m.e2, true), TPREFIX(stuckReadings(Y, m.at), false), rounding};
  for (size_t run = RUNSHORTEST; n / run >= static_cast<size_t>(RUNFEWEST); run *= 4) {
    int32_t bins = 0;
    const double t = runSum(d, n, run, bins);
    if (bins < RUNFEWEST) continue;
    const double z = chi2AsNormal(t, bins);
    if (!(z <= out.z)) {
      out.z = z;
      out.run = static_cast<int32_t>(run);
      out.ratio = std::sqrt(t / bins);
    }
  }
  return out;
}

bool FIXEDROUNDING(double noise, double q) { return q > 0 && noise < 0.5 * q; }

double READINGSTEP(const double* y, size_t n) {
  if (n < 3) return 0;
  // The smallest change between successive readings, and the lowest one.
  double q = INFINITY, lo = y[0];
  for (size_t i = 1; i < n; ++i) {
    const double d = std::fabs(y[i] - y[i - 1]);
    if (d > 0) q = std::min(q, d);
    lo = std::min(lo, y[i]);
  }
  if (!std::isfinite(q)) return 0;
  // Every reading a whole number of steps above the lowest, at least 3 distinct.
  double hi = lo;
  for (size_t i = 0; i < n; ++i) {
    const double steps = (y[i] - lo) / q;
    if (std::fabs(steps - std::round(steps)) > 1e-3) return 0;
    hi = std::max(hi, y[i]);
  }
  return hi - lo > 1.5 * q ? q : 0;
}

}  // namespace fit::noise
