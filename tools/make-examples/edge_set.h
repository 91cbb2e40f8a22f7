// A set of generated straight-edge profiles as a lab records them: both lit
// sides, rising and falling X, λ from 532 to 650 nm, slit–sensor distances
// from 300 to 1500 mm (w = √(λL/2) from 0.28 to 0.70 mm), steps from 5 to
// 50 µm, noise from 0.1 to 1 mV, backgrounds from 0 to 5 mV, the edge
// anywhere that leaves at least a few fringes in the scan. Deterministic
// (mt19937_64 from the index), for the fit's accuracy benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace edgeset {

struct TTRUTH {
  int side;            // +1: light towards larger x
  double edge, w;      // mm
  double I0, A;        // mV
  double sigma;        // mV
  double lambdaNm, L;  // the laser and distance w comes from
};

struct TPROFILE {
  TTRUTH truth;
  std::vector<double> x, y;
};

// intensity(v) is the normalised edge intensity ½[(C + ½)² + (S + ½)²].
template <class F>
TPROFILE MAKE(uint64_t index, F intensity, int32_t maxSamples = 20000) {
  std::mt19937_64 rng(0xED6E0000u + index);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  TPROFILE p;
  TTRUTH& t = p.truth;
  t.side = index % 2 == 0 ? 1 : -1;
  t.lambdaNm = 532 + 118 * u(rng);
  t.L = 300 + 1200 * u(rng);
  t.w = std::sqrt(t.lambdaNm * 1e-6 * t.L / 2);
  t.I0 = 20 + 60 * u(rng);
  t.A = 5 * u(rng);
  t.sigma = 0.1 + 0.9 * u(rng);
  const double step = 0.005 * std::pow(10.0, u(rng));  // 5 to 50 µm
  const double half = 8 + 22 * u(rng);                 // scan ±half around its centre
  const double centre = -20 + 40 * u(rng);
  const int32_t n = std::min(maxSamples, static_cast<int32_t>(2 * half / step) + 1);
  const double from = centre - 0.5 * (n - 1) * step;
  const double to = from + (n - 1) * step;
  // The edge leaves at least 4 w of shadow and 12 w of light in the scan.
  const double lo = t.side > 0 ? from + 4 * t.w : from + 12 * t.w;
  const double hi = t.side > 0 ? to - 12 * t.w : to - 4 * t.w;
  t.edge = lo + (hi - lo) * u(rng);
  const bool falling = index % 4 >= 2;
  std::normal_distribution<double> noise(0.0, t.sigma);
  for (int32_t k = 0; k < n; ++k) {
    const double x = falling ? to - k * step : from + k * step;
    p.x.push_back(x);
    p.y.push_back(t.I0 * intensity(t.side * (x - t.edge) / t.w) + t.A + noise(rng));
  }
  return p;
}

}  // namespace edgeset
