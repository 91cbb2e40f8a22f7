// Generating parameters of the example measurements in examples/measures/,
// written by tools/make-examples. Fit tests load those files and compare what
// they find with these values.
//
// Models (x in mm, intensities in mV):
//   SINGLE: I(x) = I0 sin^2(u)/u^2 + A,               u = k1 (x - x0)
//   DOUBLE: I(x) = I0 sin^2(u)/u^2 cos^2(w) + A,      w = k2 (x - x0)
//   EDGE:   I(x) = I0 ((C(v) + 1/2)^2 + (S(v) + 1/2)^2) / 2 + A,
//           v = (x - x0) / vscale, C and S the Fresnel integrals; x0 is the
//           geometric shadow edge, the lit side is x > x0, I0 the unobstructed
//           level above the background.
// Every sample gets Gaussian noise of standard deviation sigma; with
// clipAtZero a negative result is stored as 0.
// Sample k (0-based) lies at X = xFirst + direction * step * k, was taken at
// MTIME = (k + 1) * step / rate seconds after the start of the run, and
// carries RATE = rate (stage speed, mm/s).
#pragma once

#include <cstdint>

namespace examples {

enum class TModel { SINGLE, DOUBLE, EDGE };

struct TProfile {
  const char* file;  // name in examples/measures/
  TModel model;
  double I0;      // mV
  double k1;      // 1/mm, envelope wavenumber (0 for EDGE)
  double k2;      // 1/mm, fringe wavenumber (DOUBLE only, else 0)
  double x0;      // mm, centre of the pattern or shadow edge
  double vscale;  // mm per unit of the Fresnel coordinate (EDGE only, else 0)
  double A;       // mV, background
  double sigma;   // mV, standard deviation of the noise
  double step;    // mm between samples (> 0)
  int32_t count;  // samples in the file
  int direction;  // +1: X rises sample by sample, -1: X falls
  double xFirst;  // mm, X of the first sample
  double rate;    // mm/s, stage speed
  bool clipAtZero;
  uint64_t seed;  // of the noise (mt19937_64, Box-Muller)
};

// One profile per entry, its numbers in the order of the struct.
// clang-format off
// 1. Single slit, centre 4.2 mm, first zeros 5.07 mm either side.
constexpr TProfile SINGLE_SLIT{"single_slit.txt", TModel::SINGLE, 48.0, 0.62, 0.0, 4.2, 0.0, 1.5, 0.3,
                              0.02, 2001, +1, -16.0, 0.1, false, 1001};

// 2. Double slit: envelope zeros 6.98 mm from the centre, fringe zeros
//    1.43 mm apart, so about nine fringes under the central lobe.
constexpr TProfile DOUBLE_SLIT{"double_slit.txt", TModel::DOUBLE, 62.0, 0.45, 2.2, 3.0, 0.0, 1.2, 0.35,
                              0.015, 3334, +1, -22.0, 0.075, false, 1002};

// 3. Straight edge at -4 mm, 2.5 mm per unit of v: first bright fringes at
//    about -0.96 mm and 1.86 mm.
constexpr TProfile STRAIGHT_EDGE{"straight_edge.txt", TModel::EDGE, 40.0, 0.0, 0.0, -4.0, 2.5, 1.8, 0.25,
                                0.025, 2001, +1, -20.0, 0.125, false, 1003};

// 4. Single slit recorded with the stage moving towards smaller X.
constexpr TProfile SINGLE_SLIT_FALLING{"single_slit_falling.txt", TModel::SINGLE, 35.0, 0.75, 0.0, 2.5, 0.0, 1.1, 0.25,
                                      0.02, 2001, -1, 22.0, 0.1, false, 1004};

// 5. Single slit centred below 0 mm.
constexpr TProfile SINGLE_SLIT_NEGATIVE{"single_slit_negative_centre.txt", TModel::SINGLE, 41.0, 0.5, 0.0, -6.0, 0.0, 1.7,
                                       0.3, 0.03, 1601, +1, -30.0, 0.15, false, 1005};

// 6. Single slit on a dark sensor: no background, noise clipped at 0, so many
//    samples away from the centre read exactly 0.
constexpr TProfile SINGLE_SLIT_DARK{"single_slit_dark.txt", TModel::SINGLE, 30.0, 0.6, 0.0, 3.5, 0.0, 0.0, 0.3,
                                   0.02, 2001, +1, -17.0, 0.1, true, 1006};

// clang-format on

constexpr TProfile ALL[] = {SINGLE_SLIT,         DOUBLE_SLIT,          STRAIGHT_EDGE,
                            SINGLE_SLIT_FALLING, SINGLE_SLIT_NEGATIVE, SINGLE_SLIT_DARK};

}  // namespace examples
