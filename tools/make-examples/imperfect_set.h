// A corpus of imperfect lab profiles, each with its truth, for the automatic
// fit's accuracy: single slits, double slits and straight edges as a lab
// records them (100–20000 samples, steps 5–50 µm, rising and falling X), each
// spoilt in one way a real bench spoils them, plus profiles with no pattern.
//
// Kinds (the class says what a fit of them should give):
//   exact      the model describes the intensity exactly; only the reading or
//              the sampling departs from the textbook scan:
//              gaussian noise (the reference), shot-like noise (σ ∝ √I),
//              ADC quantisation in 0.5 mV and 2.44 mV steps with noise and
//              without, coarse scans (~100 samples), X jitter, every position
//              recorded twice;
//   imperfect  the model does not describe the intensity exactly: a sensor
//              aperture (the mean over a window 0.1–2 first-zero widths wide,
//              by Gauss–Legendre quadrature here), laser drift (I0 changing
//              linearly by 5–15 % over the scan's time), spikes (a few
//              single-sample outliers), a sloping background, clipping at
//              80–95 % of the peak (and a double slit clipped at 90 %), a
//              sensor that saturates softly (I_s·tanh(I/I_s)), a round hole's
//              Airy pattern [2J1(u)/u]² instead of a slit, the centre outside
//              the scan;
//   no pattern noise only, a constant, a ramp.
//
// X jitter: the stage stands a little off its nominal position (up to ±20 %
// of the step) and the recorded X is where it stood, so the model is still
// exact at the recorded X; only the spacing is irregular.
//
// Deterministic: every profile comes from mt19937_64 seeded by (kind, index,
// seed set) through std::seed_seq, whose sequence the C++ standard fixes, and
// our own uniform and Box–Muller steps (the library's distributions vary by
// library). Units: x in mm, intensities in mV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imperfectset {

enum class TPATTERN { SINGLE, DOUBLE, EDGE, NONE };
enum class TCLASS { EXACT, IMPERFECT, NOPATTERN };

enum class TKIND {
  GAUSSIAN,
  SHOT,
  ADC05,
  ADC244,
  ADC05CLEAN,
  ADC244CLEAN,
  COARSE,
  JITTER,
  DUPLICATED,
  APERTURE,
  DRIFT,
  SPIKES,
  SLOPE,
  CLIPPED,
  CLIPPED90,
  SOFTSAT,
  AIRY,
  OUTSIDE,
  NOISEONLY,
  CONSTANT,
  RAMP,
};
constexpr int KINDCOUNT = static_cast<int>(TKIND::RAMP) + 1;

// The kind's short name (for files and tables, e.g. "adc-2.44-clean"), its
// class, and the patterns it is made of, in the order the indices take them.
const char* KINDNAME(TKIND k);
TCLASS KINDCLASS(TKIND k);
std::vector<TPATTERN> KINDPATTERNS(TKIND k);
// "single", "double", "edge" or "none"; "exact", "imperfect" or "no pattern".
const char* PATTERNNAME(TPATTERN p);
const char* CLASSNAME(TCLASS c);

struct TTRUTH {
  TKIND kind = TKIND::GAUSSIAN;
  TPATTERN pattern = TPATTERN::NONE;  // the model a fit should find (NONE: no pattern)
  bool exact = true;                  // the model describes the noise-free intensity exactly
  uint32_t index = 0, seedSet = 0;
  // Slits: I0, k1, x0, A, k2 at 1..5 (k2 = 0 for a single slit); edge: I0,
  // edge, w, A at 1..4 and side +1 for light towards larger x. A is the
  // background at x0 (the edge) when it slopes. Airy: the slit whose first
  // zero lies where the round hole's does.
  double B[6] = {};
  int side = 0;
  double sigma = 0;      // Gaussian noise, mV (shot: σ at the peak)
  double step = 0;       // nominal step between positions, mm
  bool falling = false;  // the stage ran towards smaller X
  // The spoiling, 0 where it does not apply.
  double adcStep = 0;     // mV
  double aperture = 0;    // window width, mm
  double drift = 0;       // relative change of I0 from the first sample to the last
  double slope = 0;       // mV/mm
  double clip = 0;        // top reading, mV
  double saturation = 0;  // I_s, mV
  int32_t spikes = 0;
};

struct TPROFILE {
  TTRUTH truth;
  std::vector<double> x, y;  // in recording order
};

// The index-th profile of a kind in a seed set, with at most maxSamples
// samples (the scan keeps its extent: the step grows instead, up to 50 µm).
TPROFILE MAKE(TKIND kind, uint32_t index, uint32_t seedSet, int32_t maxSamples = 20000);

// The truth.csv header and one row (the profile's file name first).
std::string TRUTHHEADER();
std::string TRUTHROW(const std::string& file, const TPROFILE& p);

}  // namespace imperfectset
