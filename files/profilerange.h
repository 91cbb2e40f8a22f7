// The ranges a loaded profile is shown in: both X ends from the smallest and
// the largest X, whichever way the stage moved, each moved out by 2.5 % of
// the record's span (so -100..100 shows -105..105, and a record that starts
// at X = 0 still gets room on its left); a record without span gets one
// millimetre either side. Every sample counts, the newest included.
#pragma once

#include <vector>

#include "state/measurement.h"

namespace files::profilerange {

struct TRANGE {
  double smallest = 0, largest = 0;  // the smallest and the largest X, mm
  double xlo = 0, xhi = 0;           // the X ends with their margins, mm
  double imax = 0;                   // the largest intensity, mV
};

// The ranges of a record of at least one sample.
TRANGE RANGE(const std::vector<state::DATA_T>& samples);

}  // namespace files::profilerange
