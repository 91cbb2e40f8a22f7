// Optics shared by the tools that make diffraction profiles (the example
// generator and the instrument simulator): the Fresnel integrals and the
// single-slit factor sin²u/u².
#pragma once

#include <algorithm>
#include <cmath>

namespace optics {

constexpr double PI = 3.14159265358979323846;

// C(v) and S(v), the Fresnel integrals, by 5-point Gauss-Legendre on panels of
// at most 0.01 (phase change below 0.45 rad per panel for |v| <= 14: error far
// below the 6 decimals written). Both are odd in v.
inline void fresnelCS(double v, double& c, double& s) {
  static const double node[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                 0.9061798459386640};
  static const double weight[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                   0.2369268850561891, 0.2369268850561891};
  const double a = std::fabs(v);
  const int panels = std::max(1, static_cast<int>(std::ceil(a / 0.01)));
  const double h = a / panels;
  c = 0.0;
  s = 0.0;
  for (int p = 0; p < panels; ++p) {
    const double mid = (p + 0.5) * h;
    for (int j = 0; j < 5; ++j) {
      const double t = mid + 0.5 * h * node[j];
      const double phase = PI * t * t / 2;
      c += weight[j] * std::cos(phase);
      s += weight[j] * std::sin(phase);
    }
  }
  c *= 0.5 * h;
  s *= 0.5 * h;
  if (v < 0) {
    c = -c;
    s = -s;
  }
}

inline double sinc2(double u) {
  if (std::fabs(u) < 1e-9) return 1.0;
  const double q = std::sin(u) / u;
  return q * q;
}

}  // namespace optics
