// unlfit: nonlinear least-squares regression of a model with analytic
// derivatives, each parameter kept in a box of bounds.
#pragma once

#include "utypes.h"

namespace unlfit {

// Highest parameter index allowed.
constexpr uint8_t MAXPARAM = 10;
// Magnitude of the default bounds of a parameter whose bounds were never set.
constexpr double MAX_BOUND = 1000000;
// The objective's cap, and its value outside the bounds.
constexpr double MAX_FUNC = 1e30;

// SETPARAMBOUNDS: bounds PARAMMIN <= B[I] <= PARAMMAX for all later fits.
// Ignored (no error state) when I > MAXPARAM or PARAMMIN >= PARAMMAX.
void SETPARAMBOUNDS(uint8_t I, double PARAMMIN, double PARAMMAX);

// NLFIT: fits y = REGFUNC(x; B) to the points (X[K], Y[K]), K = LB..UB, by
// unweighted least squares with the Marquardt minimizer, over the parameters
// B[FIRSTPAR..LASTPAR]. Outside the bounds the objective is MAX_FUNC, so the
// line searches turn back there.
//
//   REGFUNC    in      model value at x.
//   DERIVPROC  in      writes dF/dB[I], I = FIRSTPAR..LASTPAR, into its D; its
//                      Y is the model value of the latest objective evaluation.
//   X, Y       in      data; the handles are kept until the next fit and must
//                      not change during the fit.
//   LB, UB     in      data range (UB at most MAXSIZE).
//   MAXITER    in      iteration limit of the minimizer.
//   TOL        in      relative convergence tolerance on the parameters.
//   B          in/out  starting values; the fitted values on return (in place).
//   FIRSTPAR, LASTPAR in parameter range.
//   V          out     rows/columns FIRSTPAR..LASTPAR: inverse of the normal
//                      matrix J'J (not scaled by the residual variance).
//
// Error state: OPTOK, OPTNONCONV, OPTSING, OPTBIGLAMBDA (from the minimizer),
// NLMAXPAR (LASTPAR > MAXPARAM) or MATERRDIM (not more points than
// parameters; both leave everything unchanged), NLNULLPAR (a starting value
// exactly 0.0; the fit state is set up, B and V unchanged).
void NLFIT(utypes::TREGFUNC REGFUNC, utypes::TDERIVPROC DERIVPROC, utypes::TVECTOR X, utypes::TVECTOR Y,
           int32_t LB, int32_t UB, int32_t MAXITER, double TOL, utypes::TVECTOR B, int32_t FIRSTPAR,
           int32_t LASTPAR, utypes::TMATRIX V);

// Batch forms of the model and of its derivatives over a stretch of samples
// X[0..N-1] (a pointer into the data, N at most BLOCK):
//   REGBATCH    Y[K] = model value at X[K], K = 0..N-1;
//   DERIVBATCH  D[I][K] = dF/dB[I] at X[K] for every I = FIRSTPAR..LASTPAR
//               (D[I] for the other I point to scratch columns); Y[K] is the
//               model value of the latest objective evaluation.
//   RESBATCH    (optional) REGBATCH and the engine's residual sweep in one:
//               YCALC[K] = model value, R[K] = Y[K] - YCALC[K], and returns
//               the sum of R[K]², formed exactly as the engine forms it:
//               eight running sums from 0, R[K]·R[K] added to sum K mod 8
//               in order of K (no fused multiply-add), then
//               ((S0 + S1) + (S2 + S3)) + ((S4 + S5) + (S6 + S7)). The fit
//               is then the same bit for bit, with one sweep less.
// They give what REGFUNC and DERIVPROC give sample by sample (up to the last
// bits of the functions they use) and may run on several threads at once,
// on disjoint stretches, while the fit runs.
using TREGBATCH = void (*)(const double* X, double* Y, int32_t N, const utypes::TVECTOR& B);
using TDERIVBATCH = void (*)(const double* X, const double* Y, int32_t N, const utypes::TVECTOR& B,
                             double* const* D);
using TRESBATCH = double (*)(const double* X, const double* Y, double* YCALC, double* R, int32_t N,
                             const utypes::TVECTOR& B);
struct TBATCH {
  TREGBATCH REGBATCH = nullptr;      // nullptr: REGFUNC sample by sample
  TDERIVBATCH DERIVBATCH = nullptr;  // nullptr: DERIVPROC sample by sample
  TRESBATCH RESBATCH = nullptr;      // nullptr: REGBATCH, then the engine's sweep
};

// Samples per stretch handed to the batch forms; the sums over the data are
// formed per stretch and the stretches added in order.
constexpr int32_t BLOCK = 256;

// NLFIT with batch forms: the same fit, with the objective and the normal
// equations evaluated stretch by stretch through BATCH (where given), and
// spread over the processor's cores for large data ranges.
void NLFIT(utypes::TREGFUNC REGFUNC, utypes::TDERIVPROC DERIVPROC, utypes::TVECTOR X, utypes::TVECTOR Y,
           int32_t LB, int32_t UB, int32_t MAXITER, double TOL, utypes::TVECTOR B, int32_t FIRSTPAR,
           int32_t LASTPAR, utypes::TMATRIX V, const TBATCH& BATCH);

// Module state and internal routines, visible for tests and benchmarks.
namespace detail {

extern utypes::TVECTOR GBMIN, GBMAX;  // bounds, 0..MAXPARAM, kept for the run
extern utypes::TVECTOR GX, GY;        // handles to the caller's data
extern utypes::TVECTOR GYCALC, GR;    // model values and residuals, 0..GUB
extern utypes::TVECTOR GD;            // derivative buffer, 0..GLASTPAR
extern int32_t GLB, GUB, GFIRSTPAR, GLASTPAR;
extern utypes::TREGFUNC GREGFUNC;
extern utypes::TDERIVPROC GDERIVPROC;
extern TBATCH GBATCH;  // batch forms of the running fit (none: both nullptr)

// Threads for the batch passes: at most THREADS (0: every core), and only
// for data ranges of at least PARMIN points. Results do not depend on either.
extern int32_t THREADS;
extern int32_t PARMIN;

// Calls of OLS_OBJFUNC and OLS_HESSGRAD since the process started (or the
// last RESETSTATE); counting only, the engine does not read them.
extern int64_t OBJCOUNT;
extern int64_t HESSCOUNT;

// True when some B[I], GFIRSTPAR..GLASTPAR, lies outside its bounds.
bool OUTOFBOUNDS(const utypes::TVECTOR& B);
// Sum of squared residuals over GLB..GUB (MAX_FUNC outside the bounds or
// when the sum exceeds it); leaves GYCALC and GR of the points evaluated.
// With a batch model the points are evaluated a stretch at a time, and the
// early stop at the cap comes at the end of a stretch (on several threads,
// after all of them).
double OLS_OBJFUNC(const utypes::TVECTOR& B);
// G = -J'R, H = J'J from the model values and residuals of the latest
// OLS_OBJFUNC call (the model is not evaluated here), through the batch
// derivatives when the fit has them.
void OLS_HESSGRAD(const utypes::TVECTOR& B, utypes::TVECTOR& G, utypes::TMATRIX& H);

// Releases all module state and zeroes the counters, as in a fresh process.
void RESETSTATE();

}  // namespace detail

}  // namespace unlfit
