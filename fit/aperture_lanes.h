// The slit models averaged over the sensor's aperture, eight samples at a
// time (fit/aperture.h has the formulas): the sine, the cosine and the sine
// integral of eight arguments at once in one vector of eight doubles, which
// the compiler maps onto the registers the processor has (on x86-64 compiled
// for AVX-512 and AVX2 as well, the widest picked at load time). The
// per-sample and the batch forms of fit/aperture.cpp both come here, so
// they agree bit for bit, but for the batch values along an even scan
// (SLITSCAN), which agree within 1e-15 of the peak.
#pragma once

#include <cstdint>

namespace fit::aperture::lanes {

// One evaluation's parameters: the aperture a (mm, > 0), I0, k1, x0, A and,
// for the double slit (two), k2.
struct TSLITPARAMS {
  double a, I0, k1, x0, A, k2;
  bool two;
};

// For the samples X[0..N-1]: the model values Y[k] (when Y is not null) and
// the derivatives D[1..4][k] (and D[5][k] of the double slit; when D is not
// null) with respect to I0, k1, x0, A (and k2), and D[0][k] with respect to
// the aperture a when D[0] is not null either.
void SLIT(const TSLITPARAMS& p, const double* X, int32_t N, double* Y, double* const* D);

// The same values (Y only) along an even scan, at a fraction of the cost.
// A scan in constant steps δ (a motorised stage's) has its box ends on two
// lattices, x_k ± a/2. The box's integral at sample k is then the one at
// sample k − 1, plus the point pattern's integral over [x_{k−1} + a/2,
// x_k + a/2], less its integral over [x_{k−1} − a/2, x_k − a/2]; each of
// those by the quintic through the pattern's values at the three lattice
// points on either side,
//   ∫ over [t_{j−1}, t_j] ≈ δ·(11(f_{j−3} + f_{j+2}) − 93(f_{j−2} + f_{j+1})
//                              + 802(f_{j−1} + f_j))/1440,
// whose error is 2.27/720·|δ|⁷·max|f⁽⁶⁾| ≤ 3.2e-3·(ωδ)⁶·|δ| of the peak (the
// normalised pattern's spectrum is positive and ends at ω = 2(k1 + |k2|), so
// |f⁽ᵐ⁾| ≤ ω^m). The point values come from the point models' batch kernels,
// two per sample, where the closed form takes eight sine integrals for the
// double slit. Every RUN samples the sum starts again from the closed form,
// so its rounding stays below RUN·ε of the peak, and the rule's errors add up
// to at most RUN·3.2e-3·(ωδ)⁶·|δ|/a of the peak: the scan is taken so only
// where that is below SCANERROR (20000 samples 2 µm apart with fringes 1 mm
// apart: 1e-20). A sample off the lattice by η (its x rounded) is moved back
// by η·(f(x + a/2) − f(x − a/2))/a, the first term of the box average's
// slope; η may be a millionth of the step at most (the next term is below
// η²·ω/a of the peak).
// N at most SCANMAX; false, and Y untouched, where the samples are no such
// scan or the rule's error could exceed SCANERROR.
constexpr int32_t RUN = 64, PAD = 3, SCANMAX = 256;
constexpr double SCANERROR = 1e-15, OFFLATTICE = 1e-6;
bool SLITSCAN(const TSLITPARAMS& p, const double* X, int32_t N, double* Y);

// The sine integral's Chebyshev series (fit/aperture.cpp): Si(x)/x in
// 2(x/split)² − 1 for |x| ≤ split; x·f(x) and x²·g(x) in 4·split/x − 3 up
// to 2·split and in 2(2·split/x)² − 1 beyond; each as a polynomial in it,
// lowest power first; their lengths:
constexpr int32_t SINSMALL = 18, SINMID = 17, SINFAR = 17;
struct TSISERIES {
  const double *small, *fmid, *gmid, *ffar, *gfar;
  double split;
};
const TSISERIES& SISERIES();

// sin x and cos x of the lanes' own code for eight arguments (tests).
void SINCOS8(const double* x, double* s, double* c);
// Si of eight arguments with their sines and cosines given (tests).
void SI8(const double* x, const double* s, const double* c, double* si);

}  // namespace fit::aperture::lanes
