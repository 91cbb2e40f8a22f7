// A full sample list for the benchmarks: a single-slit scan over the whole
// stage, 20000 samples 0.01 mm apart, with a little ripple for noise.
#pragma once

#include <cmath>
#include <vector>

#include "files/measfile.h"

namespace benchsupport {

inline std::vector<state::DATA_T> fullScan() {
  std::vector<state::DATA_T> v(files::measfile::MAXSAMPLES);
  for (int k = 0; k < files::measfile::MAXSAMPLES; ++k) {
    const double x = -100.0 + 0.01 * k;
    const double u = 0.8 * (x - 3.0) + 1e-9;
    v[k].MTIME = 0.05 * k;
    v[k].X = x;
    v[k].I = 40.0 * std::sin(u) * std::sin(u) / (u * u) + 1.5 + 0.3 * std::sin(7.0 * k);
    v[k].RATE = 0.2;
  }
  return v;
}

}  // namespace benchsupport
