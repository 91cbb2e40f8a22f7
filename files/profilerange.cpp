/*
 * Scans the samples for their X ends and largest intensity; an empty record gives all zeros.
 */
#include "files/profilerange.h"

#include <algorithm>

namespace files::profilerange {

TRANGE RANGE(const std::vector<state::DATA_T>& samples) {
  TRANGE r;
  if (samples.empty()) return r;
  double imax = -1000000;
  for (const state::DATA_T& d : samples)
    if (d.I > imax) imax = d.I;
  double xlo = samples.front().X, xhi = samples.front().X;
  for (const state::DATA_T& d : samples) {
    xlo = std::min(xlo, d.X);
    xhi = std::max(xhi, d.X);
  }
  r.smallest = xlo;
  r.largest = xhi;
  // X from 0 to 40 gives a margin of 1, so -1..41; equal ends still get a width of 2.
  const double margin = xhi > xlo ? 0.025 * (xhi - xlo) : 1.0;
  r.xlo = xlo - margin;
  r.xhi = xhi + margin;
  r.imax = imax;
  return r;
}

}  // namespace files::profilerange
