// The fit as a function of its data: a diffraction model fitted to a set of
// samples from start values within bounds, on an engine of its own. It reads
// no program state and writes none, so fits of profiles that are not on
// screen (automatic fits, whole folders) run beside the window's, several at
// once on several threads.
//
// Models, parameters B[1..5] = I0 (mV), k1 (1/mm), x0 (mm), A (mV), k2 (1/mm):
//   SINGLE  I(x) = I0 · sin²u/u² + A,            u = k1·(x − x0)   (B[1..4])
//   DOUBLE  I(x) = I0 · sin²u/u² · cos²v + A,    v = k2·(x − x0)   (B[1..5])
// and the straight edge (fit/edgemodel.h), B[1..4] = I0 (mV), edge (mm),
// w (mm), A (mV), its lit side fixed:
//   EDGE    I(x) = I0/2 · [(C(v) + ½)² + (S(v) + ½)²] + A,  v = side·(x − edge)/w
// With a sensor aperture a > 0 (mm) every model is averaged over a box of
// width a around x (fit/aperture.h); a rides along in B[0], which the engine
// does not fit. The samples may come in any order of x. The fit is unweighted least
// squares (Marquardt, at most 1000 iterations, relative tolerance FITTOL =
// 1e-8 on the parameters) with every parameter kept within its bounds. A fit
// whose result is only a start for another fit (on more samples, or further
// into the fringes) may ask for a looser tolerance (TINPUT.tol): it then
// ends an iteration or two earlier, a little less close to its minimum.
#pragma once

#include <cstdint>
#include <vector>

#include "fit/fitresult.h"
#include "fit/fitunit.h"
#include "nlfit/unlfit.h"

namespace fit::fitcore {

constexpr double FITTOL = 1e-8;

// Parameters the model fits: 4 or 5.
inline int32_t NPARAMS(TMODEL M) { return M == TMODEL::DOUBLE ? 5 : 4; }

// The model value (side: the straight edge's lit side, +1 or −1); with an
// aperture (mm, > 0) the model averaged over it, reading a from B[0].
nlfit::TREGFUNC MODELFUNC(TMODEL M, int side = 1, double apertureMm = 0);

// Its derivatives with respect to the parameters, and its batch forms on
// kernel path P (none without batch), likewise.
nlfit::TDERIVPROC DERIVFUNC(TMODEL M, int side = 1, double apertureMm = 0);
nlfit::TBATCH FORMS(TMODEL M, int side, fit::vec::TISA P, double apertureMm = 0, bool batch = true);

// The bounds of the straight edge's parameters: I0 0.001 to 10000 mV, edge
// −250 to 250 mm (the stage's travel), w 0.001 to 100 mm, A 0 to 10000 mV.
// FIT lowers A's (any model's) by half a step for readings on an ADC's
// lattice, which read a dark room as 0.
extern const fit::fitunit::TBOUND EDGEBOUNDS[6];

struct TINPUT {
  TMODEL model = TMODEL::SINGLE;
  std::vector<double> X, Y;  // positions (mm) and intensities (mV) of the samples
  double B[6] = {};          // start values at 1..5 (k2 unused by SINGLE)
  fit::fitunit::TBOUND bounds[6] = {fit::fitunit::BOUNDS[0], fit::fitunit::BOUNDS[1],
                                    fit::fitunit::BOUNDS[2], fit::fitunit::BOUNDS[3],
                                    fit::fitunit::BOUNDS[4], fit::fitunit::BOUNDS[5]};
  double lambdaNm = 0, distMm = 0;         // experiment settings for b and g (0: not set)
  int32_t clipped = 0;                     // samples cut to a picked maximum before the fit
  bool batch = true;                       // batch forms of the models (false: sample by sample)
  fit::vec::TISA path = fit::vec::BEST();  // the kernel path of the models' batch forms
  int side = 1;                            // EDGE: +1 light towards larger x, −1 otherwise (its bounds
                                           // are always EDGEBOUNDS)
  int32_t threads = 0;                     // threads of the engine's passes (0: as many as the pool has;
                                           // 1 where other fits already keep every core busy)
  double tol = FITTOL;                     // relative tolerance on the parameters
  double apertureMm = 0;                   // the sensor's aperture (mm); 0: a point sensor
  // The aperture is fitted too (B[0], within fit::aperture::APERTUREMIN..
  // APERTUREMAX), from apertureMm (> 0) as its start.
  bool fitAperture = false;
};

// Another minimum of the sum of squares nearly as low as a fit's (the
// straight edge's, where its far fringes line up again a fringe further on;
// fit/edgefit.h): its parameters and how much higher its sum of squares is,
// over the fit's s² (Δχ² on the fit's samples).
struct TBESIDE {
  double B[6] = {};
  double dchi2 = 0;
};

struct TOUTPUT {
  double B[6] = {};                // fitted values (what the engine left), 1..5; B[0] the aperture (mm)
  double V[6][6] = {};             // inverse normal matrix, rows/columns 1..p
  nlfit::TSUMMARY summary;         // end state, iterations, passes, SSR
  fit::fitresult::TRESULT result;  // σ, s, R², L, b, g, bound flags, ...
  std::vector<TBESIDE> beside;     // the minima beside this one that were found (their σ is in result)
};

// Fits IN.Y against IN.X. A start value of exactly 0 starts at 1e-9 of its
// unit instead (the engine refuses 0).
TOUTPUT FIT(const TINPUT& IN);

// A start moved closer to the minimum: up to six Gauss-Newton steps from
// IN.B on every sample of IN (the model's batch forms; each one pass of
// derivatives and two of values), each taken while it stays within the
// bounds (A's from 0, not lowered) and lowers the sum of squares; a step
// that shrank by less than a quarter of the last (they fall short by a
// constant share where the residuals curve the sum of squares) goes on
// along itself, twice as far each time while the sum falls. They stop once
// a step moves no parameter by its share IN.tol. A fit of
// all the samples from a fit of a thinned set starts there: the steps cover
// most of the way between the two minima (a few σ of the thinned set's fit
// along a long valley), which Marquardt's damped steps, each with its line
// search, walk in several iterations. Only from another fit's minimum: from
// a rough start a step may land a fringe away.
void GAUSSNEWTON(TINPUT& IN);

// The sum of squares of a fit's result at its parameters: the result's own
// (computed from the residuals there), else the engine's. The engine gives
// 1e30 where its last, undamped step left the bounds (a background just below
// 0 on readings of a dark room that an ADC reads as 0), which says nothing of
// how well the fit went; fits are compared by this instead.
double SSR(const TOUTPUT& out);

// The same fit on data the caller holds: X[1..N], Y[1..N]; B (1..5) in/out,
// V (0..5 × 0..5) out, both as the engine uses them, on ENGINE; the
// models' batch forms on kernel path P, to the relative tolerance tol. The
// window's fit uses it too. With an aperture (mm, > 0) the averaged models
// are fitted and B[0] is set to it (with fitAperture fitted too, from it, V
// then covering row and column 0 as well); 0 leaves B[0] alone and fits the
// point models. Returns the engine's error state.
int32_t FITDATA(TMODEL M, const nlfit::TVECTOR& X, const nlfit::TVECTOR& Y, int32_t N,
                const nlfit::TVECTOR& B, const nlfit::TMATRIX& V, const fit::fitunit::TBOUND* bounds,
                bool batch, fit::vec::TISA P, nlfit::TENGINE& ENGINE, int side = 1, double tol = FITTOL,
                double apertureMm = 0, bool fitAperture = false);

// The σ of a result r of model M fitted to X[1..N], Y[1..N] (B, V as the
// engine left them; the models averaged over apertureMm when it is above 0)
// widened to the sandwich estimate where that is clearly larger
// (fit/sandwich.h); FIT does it, the window's fit calls it after FITDATA. A
// fitted aperture keeps the usual σ.
void WIDENSIGMA(TMODEL M, int side, bool batch, fit::vec::TISA P, const nlfit::TVECTOR& X,
                const nlfit::TVECTOR& Y, int32_t N, const nlfit::TVECTOR& B, const nlfit::TMATRIX& V,
                fit::fitresult::TRESULT& r, double apertureMm = 0);

}  // namespace fit::fitcore
