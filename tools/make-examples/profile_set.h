// A set of generated profiles as a lab records them, for the automatic fit's
// accuracy: single slits, double slits and straight edges with different
// slits, distances, wavelengths, steps, noise and backgrounds, rising and
// falling X. Deterministic (mt19937_64 from the index).
//
//   single  I0 20–80 mV, first zeros 2.5–10 mm from the centre (k1), the
//           centre anywhere that leaves two zeros on each side in the scan
//   double  the same envelope (first zeros 4–12 mm) with 2.5–8 fringes per
//           envelope half width (k2/k1), each fringe at least 6 samples wide
//   edge    edge_set.h
// Steps 5–50 µm (at most 20000 samples), noise 0.1–1 mV, backgrounds 0–5 mV;
// every second profile of a kind records towards smaller X.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "edge_set.h"

namespace profileset {

enum class TKIND { SINGLE, DOUBLE, EDGE };

struct TPROFILE {
  TKIND kind;
  double B[6];  // slits: I0, k1, x0, A, k2 at 1..5; edge: I0, edge, w, A at 1..4
  int side;     // edge: +1 light towards larger x
  double sigma;
  std::vector<double> x, y;
};

// The index-th profile of a set of n: the first 35 % single slits, the next
// 35 % double slits, the rest straight edges. model(x, B) is the slit model
// (single: B[5] = 0 ignored; the caller passes the double-slit form for
// DOUBLE); intensity(v) the edge's normalised intensity.
template <class SINGLEF, class DOUBLEF, class EDGEF>
TPROFILE MAKE(uint64_t index, uint64_t n, SINGLEF single, DOUBLEF dbl, EDGEF intensity) {
  TPROFILE p{};
  const uint64_t singles = n * 35 / 100, doubles = n * 35 / 100;
  if (index >= singles + doubles) {
    const edgeset::TPROFILE e = edgeset::MAKE(1000 + index, intensity);
    p.kind = TKIND::EDGE;
    p.B[1] = e.truth.I0;
    p.B[2] = e.truth.edge;
    p.B[3] = e.truth.w;
    p.B[4] = e.truth.A;
    p.side = e.truth.side;
    p.sigma = e.truth.sigma;
    p.x = e.x;
    p.y = e.y;
    return p;
  }
  std::mt19937_64 rng(0x5117000u + index);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const bool two = index >= singles;
  p.kind = two ? TKIND::DOUBLE : TKIND::SINGLE;
  const double zero = two ? 4 + 8 * u(rng) : 2.5 + 7.5 * u(rng);  // mm, first zero of the envelope
  p.B[1] = 20 + 60 * u(rng);
  p.B[2] = M_PI / zero;
  p.B[4] = 5 * u(rng);
  p.sigma = 0.1 + 0.9 * u(rng);
  double step = 0.005 * std::pow(10.0, u(rng));
  if (two) {
    p.B[5] = p.B[2] * (2.5 + 5.5 * u(rng));
    // At least 6 samples across a fringe (half period π/k2).
    step = std::min(step, M_PI / p.B[5] / 6);
  }
  const double half = 2.2 * zero + 15 * u(rng);  // the scan reaches past the second zeros
  const double centre = -20 + 40 * u(rng);
  const int32_t count = std::min<int32_t>(20000, static_cast<int32_t>(2 * half / step) + 1);
  const double from = centre - 0.5 * (count - 1) * step, to = from + (count - 1) * step;
  // The pattern's centre leaves two zeros on each side inside the scan.
  const double lo = from + 2.1 * zero, hi = to - 2.1 * zero;
  p.B[3] = lo < hi ? lo + (hi - lo) * u(rng) : centre;
  const bool falling = index % 2 == 1;
  std::normal_distribution<double> noise(0.0, p.sigma);
  for (int32_t k = 0; k < count; ++k) {
    const double x = falling ? to - k * step : from + k * step;
    p.x.push_back(x);
    p.y.push_back((two ? dbl(x, p.B) : single(x, p.B)) + noise(rng));
  }
  return p;
}

}  // namespace profileset
