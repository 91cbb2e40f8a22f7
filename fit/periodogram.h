// The strongest periodic components of samples at any positions: where a
// double slit's fringes are too faint to be seen by eye (a sensor whose
// opening is about as wide as a fringe averages them nearly away), the
// residuals of the single slit still carry them, at one frequency.
//
// PEAKS bins the samples onto an even grid of twice as many bins as samples
// over their span, transforms it (radix-2 FFT, zero-padded to four times the
// bins: the spectrum is sampled four times finer than the span resolves),
// and returns the angular frequencies ω (rad/mm) of the highest local maxima
// of |Σ yᵢ·e^(iωxᵢ)|² within [wmin, wmax], each refined by a parabola
// through the log power of its bin and its neighbours; highest first.
#pragma once

#include <cstddef>
#include <vector>

namespace fit::periodogram {

std::vector<double> PEAKS(const std::vector<double>& x, const std::vector<double>& y, double wmin,
                          double wmax, size_t most);

}  // namespace fit::periodogram
