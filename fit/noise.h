// The noise of a profile seen from its samples alone, without a model, and
// the rule that says when a fit's residuals are clearly larger than it: the
// model then does not describe the data (a sensor's aperture, a sensor that
// saturates softly, another pattern), however small the σ of its parameters.
//
// The estimate: the samples in X order; each sample is predicted from its two
// neighbours on either side by the cubic through them (Lagrange weights wⱼ at
// its own x), e = y − ŷ. For a smooth pattern the cubic follows the curve to
// its fourth derivative, so e is the noise of five samples: var(e) =
// σ²·(1 + Σwⱼ²) (1.94 σ² on an even grid). The noise is the root mean square
// of e/√(1 + Σwⱼ²), the same kind of mean as the fit's s, so noise that grows
// with the intensity (shot noise) counts alike in both. Samples at one X (a
// stage that stood) are compared with each other instead: e = y₁ − y₂,
// var(e) = 2σ². A pattern too coarse for the cubic makes the estimate larger,
// never smaller: it then warns less, never falsely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "nlfit/utypes.h"

namespace fit::noise {

// The noise (same unit as Y) of the samples X[1..N], Y[1..N] in any order of
// X; NaN when fewer than 8 samples give an estimate.
double NEIGHBOURNOISE(const nlfit::TVECTOR& X, const nlfit::TVECTOR& Y, int32_t N);

// The rule: the fit's residual s is more than LACKOFFIT(N) times the noise.
// At least 1.2 (a model off by a fifth of the noise is not worth a word),
// and more for few samples, where both s and the noise are known less well:
// 1 + 4/√N (1.4 for 100 samples). On profiles the model describes exactly it
// warns for well under 2 % of them.
double LACKOFFIT(int32_t N);

// A misfit below the noise, which s cannot show: the residuals' means over
// runs of neighbouring samples. Where the model describes the data, the
// mean r̄ of a run of m samples (in X order) is noise of variance v/m, v the
// noise variance of its samples, and Σ m·r̄²/v over the runs of a scan is a
// χ² of as many degrees of freedom as there are runs (a little less: the fit
// took its parameters from the same residuals). A shape the model lacks (a
// drifting laser, a sensor's window, a round hole) keeps the residuals on
// one side over long runs, and their means then stand out of the noise
// however far below it each residual lies, the more so the more samples
// there are. v comes from the neighbour misses above, taken over the run and
// its surroundings (at least 128 samples), so noise that changes along the
// scan (shot noise) counts where it is. Runs of 8, 32, 128, … samples, as
// long as at least 8 runs fit into the scan; the largest χ², as a standard
// normal number z (Wilson and Hilferty), is returned with its run length and
// √(χ²/runs), the runs' means against their noise. Runs that hold a reading
// cut at the lowest or highest reading (at least 4 samples exactly there: a
// dark sensor that stores no value below 0, a saturated one) are left out.
// Quantised readings (an ADC's) leave rounding errors that stay the same
// over a run where the intensity changes by less than a step: the run's
// mean then carries up to the step's rounding variance q²/12 however many
// samples it has. Runs are taken to hold that much on top of v/m when the
// readings lie on a lattice of step q (READINGSTEP), so the rounding of a
// slowly changing profile is no misfit.
struct TRUNMEANS {
  double noise = std::numeric_limits<double>::quiet_NaN();  // NEIGHBOURNOISE of the same samples
  double z = std::numeric_limits<double>::quiet_NaN();
  double ratio = std::numeric_limits<double>::quiet_NaN();
  int32_t run = 0;  // samples per run (0: no estimate)
};
constexpr size_t RUNSHORTEST = 8;
constexpr int32_t RUNFEWEST = 8;
// The residuals R[1..N] of a fit to X[1..N], Y[1..N] (any order of X).
TRUNMEANS RUNMEANS(const nlfit::TVECTOR& X, const nlfit::TVECTOR& Y, const nlfit::TVECTOR& R, int32_t N);

// The step q of readings y[0..n−1] that lie on a lattice a + k·q (an ADC's
// codes): the smallest change between successive readings when every
// reading lies within a thousandth of that step of the lattice and they span
// at least 2 steps; 0 otherwise. Readings written to a few decimals lie on
// the lattice of their last decimal: a step that small counts for nothing.
double READINGSTEP(const double* y, size_t n);

// Whether readings of step q (> 0) with noise `noise` between neighbours
// (mV) are rounded as a fixed pattern: with less noise than half a step the
// rounding does not average out, and where the light changes little every
// reading may sit near half a step off (errors of variance up to q²/4, not
// the q²/12 of errors spread evenly over the step).
bool FIXEDROUNDING(double noise, double q);

// The rule: z above this (a false alarm about once in 10⁴ profiles for
// normal noise; the profiles the models describe exactly, of every kind of
// scan and noise, set it).
constexpr double RUNMEANSZ = 4.5;

}  // namespace fit::noise
