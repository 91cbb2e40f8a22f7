// unlfit: nonlinear least-squares regression of a model with analytic
// derivatives, each parameter kept in a box of bounds.
#pragma once

#include <memory>

#include "nlfit/umarq.h"
#include "nlfit/utypes.h"

namespace nlfit {

// Highest parameter index allowed.
constexpr uint8_t MAXPARAM = 10;
// Magnitude of the default bounds of a parameter whose bounds were never set.
constexpr double MAX_BOUND = 1000000;
// The objective's cap, and its value outside the bounds.
constexpr double MAX_FUNC = 1e30;

// Batch forms of the model and of its derivatives over a stretch of samples
// X[0..N-1] (a pointer into the data, N at most BLOCK):
//   REGBATCH    Y[K] = model value at X[K], K = 0..N-1;
//   DERIVBATCH  D[I][K] = dF/dB[I] at X[K] for every I = FIRSTPAR..LASTPAR
//               (D[I] for the other I point to scratch columns); Y[K] is the
//               model value at X[K] for B.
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
using TREGBATCH = void (*)(const double* X, double* Y, int32_t N, const nlfit::TVECTOR& B);
using TDERIVBATCH = void (*)(const double* X, const double* Y, int32_t N, const nlfit::TVECTOR& B,
                             double* const* D);
using TRESBATCH = double (*)(const double* X, const double* Y, double* YCALC, double* R, int32_t N,
                             const nlfit::TVECTOR& B);
struct TBATCH {
  TREGBATCH REGBATCH = nullptr;      // nullptr: REGFUNC sample by sample
  TDERIVBATCH DERIVBATCH = nullptr;  // nullptr: DERIVPROC sample by sample
  TRESBATCH RESBATCH = nullptr;      // nullptr: REGBATCH, then the engine's sweep
};

// Samples per stretch handed to the batch forms; the sums over the data are
// formed per stretch and the stretches added in order.
constexpr int32_t BLOCK = 256;

// ----- One fit's state -------------------------------------------------
// End state of a fit: the engine's error codes by name.
enum class TENDSTATE : int32_t {
  CONVERGED = nlfit::OPTOK,
  NONCONV = nlfit::OPTNONCONV,
  SINGULAR = nlfit::OPTSING,
  TOOFEWPOINTS = nlfit::MATERRDIM,
  BIGLAMBDA = nlfit::OPTBIGLAMBDA,
  TOOMANYPARAMS = nlfit::NLMAXPAR,
  NULLPARAM = nlfit::NLNULLPAR,
};

// The end state for an error code (an unknown code counts as singular: the
// engine never leaves one).
TENDSTATE ENDSTATE(int32_t ERRCODE);

// The sentence for an end state, as the program shows it to the user;
// "converged" for success.
const char* ENDTEXT(TENDSTATE STATE);

// What a fit did: its end state, the Marquardt iterations it ran, the passes
// of the objective (model and residuals over the data) and of the gradient
// builds (derivatives over the data), of the objective's calls those answered
// from the latest evaluation without a pass (OBJREUSED, counted in OBJPASSES
// too), and the sum of squared residuals at the returned parameters (NaN when
// the fit was refused before it started).
struct TSUMMARY {
  TENDSTATE STATE = TENDSTATE::CONVERGED;
  int32_t ITERATIONS = 0;
  int64_t OBJPASSES = 0;
  int64_t HESSPASSES = 0;
  int64_t OBJREUSED = 0;
  double SSR = 0.0;
  const char* TEXT() const { return ENDTEXT(STATE); }
};

// TENGINE: the state of one fit (data handles, work vectors, bounds,
// counters), its settings and the fit itself. All of the engine's state is
// in its engines: two fits on two threads, each with its own engine, give
// exactly what each gives alone. One engine runs one fit at a time. The
// error state (MATHERR) belongs to the thread, so it is read on the thread
// that ran the fit.
class TENGINE {
 public:
  TENGINE();
  ~TENGINE();
  TENGINE(const TENGINE&) = delete;
  TENGINE& operator=(const TENGINE&) = delete;

  // SETPARAMBOUNDS: bounds PARAMMIN <= B[I] <= PARAMMAX for all later fits
  // of this engine. Ignored (no error state) when I > MAXPARAM or
  // PARAMMIN >= PARAMMAX.
  void SETPARAMBOUNDS(uint8_t I, double PARAMMIN, double PARAMMAX);

  // NLFIT: fits y = REGFUNC(x; B) to the points (X[K], Y[K]), K = LB..UB, by
  // unweighted least squares with the Marquardt minimizer, over the
  // parameters B[FIRSTPAR..LASTPAR]. Outside the bounds the objective is
  // MAX_FUNC, so the line searches turn back there.
  //
  //   REGFUNC    in      model value at x.
  //   DERIVPROC  in      writes dF/dB[I], I = FIRSTPAR..LASTPAR, into its D;
  //                      its Y is the model value at X for the B it receives.
  //   X, Y       in      data; the handles are kept until the next fit and
  //                      must not change during the fit.
  //   LB, UB     in      data range (UB at most MAXSIZE).
  //   MAXITER    in      iteration limit of the minimizer.
  //   TOL        in      relative convergence tolerance on the parameters.
  //   B          in/out  starting values; the fitted values on return (in
  //                      place).
  //   FIRSTPAR, LASTPAR in parameter range.
  //   V          out     rows/columns FIRSTPAR..LASTPAR: inverse of the
  //                      normal matrix J'J (not scaled by the residual
  //                      variance).
  //   BATCH      in      batch forms of the model (optional): the same fit,
  //                      with the objective and the normal equations
  //                      evaluated stretch by stretch through them, and
  //                      spread over the processor's cores for large data
  //                      ranges (see SETTHREADS).
  //
  // Error state: OPTOK, OPTNONCONV, OPTSING, OPTBIGLAMBDA (from the
  // minimizer), NLMAXPAR (LASTPAR > MAXPARAM) or MATERRDIM (not more points
  // than parameters; both leave everything unchanged), NLNULLPAR (a starting
  // value exactly 0.0; the fit state is set up, B and V unchanged).
  void NLFIT(nlfit::TREGFUNC REGFUNC, nlfit::TDERIVPROC DERIVPROC, nlfit::TVECTOR X, nlfit::TVECTOR Y,
             int32_t LB, int32_t UB, int32_t MAXITER, double TOL, nlfit::TVECTOR B, int32_t FIRSTPAR,
             int32_t LASTPAR, nlfit::TMATRIX V, const TBATCH& BATCH = TBATCH());

  // Threads for the batch passes of this engine's fits: at most THREADS (0,
  // the default: every core the worker pool has), and only for data ranges
  // of at least PARMIN points (default DEFAULTPARMIN). Results do not depend
  // on either. Set between fits.
  static constexpr int32_t DEFAULTPARMIN = 4096;
  void SETTHREADS(int32_t THREADS) { THREADS_ = THREADS; }
  void SETPARMIN(int32_t PARMIN) { PARMIN_ = PARMIN; }
  int32_t THREADS() const { return THREADS_; }
  int32_t PARMIN() const { return PARMIN_; }

  // Observer of the minimizer's attempts in this engine's fits (tests);
  // none by default.
  void SETATTEMPTHOOK(nlfit::TATTEMPTHOOK HOOK) { ATTEMPTHOOK_ = HOOK; }

  // The summary of the latest NLFIT of this engine.
  const TSUMMARY& SUMMARY() const { return SUMMARY_; }

  // True when some B[I], GFIRSTPAR..GLASTPAR, lies outside its bounds.
  bool OUTOFBOUNDS(const nlfit::TVECTOR& B) const;
  // Sum of squared residuals over GLB..GUB (MAX_FUNC outside the bounds or
  // when the sum exceeds it); leaves the model values and residuals of the
  // points evaluated in GYCALC and GR. At the point of the latest evaluation
  // (every parameter the same bits) it returns that evaluation's sum without
  // a pass over the data, when the sum was a number below the cap. With a batch model the points are
  // evaluated a stretch at a time, and the early stop at the cap comes at the
  // end of a stretch (on several threads, after all of them).
  double OLS_OBJFUNC(const nlfit::TVECTOR& B);
  // G = -J'R, H = J'J at B, through the batch derivatives when the fit has
  // them. R and the model values handed to the derivatives are those at B
  // itself: those of the latest evaluation when it was at B, else B is
  // evaluated once more (a line search may end on a point it tried before
  // its last trial). At a point outside the bounds, where the objective is
  // the cap and no residuals exist, the latest evaluation's are used.
  void OLS_HESSGRAD(const nlfit::TVECTOR& B, nlfit::TVECTOR& G, nlfit::TMATRIX& H);

  // The objective and the gradient routine above as the minimizer's
  // callbacks, bound to this engine.
  nlfit::TFUNCNVAR OBJCALLBACK() { return nlfit::TFUNCNVAR::BIND<&TENGINE::OLS_OBJFUNC>(*this); }
  nlfit::THESSGRAD HESSCALLBACK() { return nlfit::THESSGRAD::BIND<&TENGINE::OLS_HESSGRAD>(*this); }

  // Releases all fit state and zeroes the counters, as in a new engine; the
  // settings (threads, PARMIN, the attempt observer) stay.
  void RESET();

  // State, visible for tests and benchmarks.
  nlfit::TVECTOR GBMIN, GBMAX;  // bounds, 0..MAXPARAM, kept for the engine's life
  nlfit::TVECTOR GX, GY;        // handles to the caller's data
  nlfit::TVECTOR GYCALC, GR;    // model values and residuals of the latest evaluation, 0..GUB
  nlfit::TVECTOR GD;            // derivative buffer, 0..GLASTPAR
  int32_t GLB = 0, GUB = 0, GFIRSTPAR = 0, GLASTPAR = 0;
  nlfit::TREGFUNC GREGFUNC = nullptr;
  nlfit::TDERIVPROC GDERIVPROC = nullptr;
  TBATCH GBATCH;  // batch forms of the running fit (none: all nullptr)
  // Calls of OLS_OBJFUNC (and evaluations of a point for its gradient) and
  // of OLS_HESSGRAD since the engine was made or reset, and the calls of
  // OLS_OBJFUNC answered from the latest evaluation (no pass over the data);
  // counting only.
  int64_t OBJCOUNT = 0;
  int64_t HESSCOUNT = 0;
  int64_t OBJREUSED = 0;

  struct TWORK;  // per-stretch sums and the point of the latest evaluation

 private:
  void SETGLOBALVAR(nlfit::TREGFUNC REGFUNC, nlfit::TDERIVPROC DERIVPROC, const nlfit::TVECTOR& X,
                    const nlfit::TVECTOR& Y, int32_t LB, int32_t UB, int32_t FIRSTPAR, int32_t LASTPAR);
  void CREATEBOUNDS();
  double EVALUATE(const nlfit::TVECTOR& B, bool EARLYSTOP, bool& FULL);
  double OBJBATCH(const nlfit::TVECTOR& B, bool EARLYSTOP, bool& FULL);
  void HESSBATCH(const nlfit::TVECTOR& B, nlfit::TVECTOR& G, nlfit::TMATRIX& H);
  void KEEP(const nlfit::TVECTOR& B, bool FULL, double S);
  void RESIDUALSAT(const nlfit::TVECTOR& B);

  std::unique_ptr<TWORK> W;
  TSUMMARY SUMMARY_;
  int32_t THREADS_ = 0;
  int32_t PARMIN_ = DEFAULTPARMIN;
  nlfit::TATTEMPTHOOK ATTEMPTHOOK_;
};

}  // namespace nlfit
