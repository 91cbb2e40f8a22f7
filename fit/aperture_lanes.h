// The slit models averaged over the sensor's aperture, eight samples at a
// time (fit/aperture.h has the formulas): the sine, the cosine and the sine
// integral of eight arguments at once in one vector of eight doubles, which
// the compiler maps onto the registers the processor has (on x86-64 compiled
// for AVX-512 and AVX2 as well, the widest picked at load time). The
// per-sample and the batch forms of fit/aperture.cpp both come here, so
// they agree bit for bit.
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

// The sine integral's Chebyshev series (fit/aperture.cpp): Si(x)/x in
// 2(x/split)² − 1 for |x| ≤ split; x·f(x) and x²·g(x) in 4·split/x − 3 up
// to 2·split and in 2(2·split/x)² − 1 beyond; each as a polynomial in it,
// lowest power first.
struct TSISERIES {
  const double *small, *fmid, *gmid, *ffar, *gfar;
  int32_t nsmall, nmid, nfar;
  double split;
};
const TSISERIES& SISERIES();

// sin x and cos x of the lanes' own code for eight arguments (tests).
void SINCOS8(const double* x, double* s, double* c);
// Si of eight arguments with their sines and cosines given (tests).
void SI8(const double* x, const double* s, const double* c, double* si);

}  // namespace fit::aperture::lanes
