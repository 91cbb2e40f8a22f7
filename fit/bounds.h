// The box every slit fit keeps its parameters in.
#pragma once

namespace fit::fitunit {

// Parameter bounds, index 1..5: I0, k1, x0, A, k2.
struct TBOUND {
  double lower, upper;
};
extern const TBOUND BOUNDS[6];

}  // namespace fit::fitunit
