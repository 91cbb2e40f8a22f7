// The least-squares fit of a straight edge (fit/edgemodel.h) with start
// values that find the right minimum.
//
// The sum of squares of the edge model has many local minima: shifting the
// edge by about a fringe and stretching w a little lines other fringes up
// with the data. So the fit does not rely on one start. Around a first
// estimate of the edge and w it scans a grid of (edge, w) on (at most 2000 of)
// the samples, solving for I0 and A by linear least squares at each point
// (the model is linear in them), takes the three best separate minima of
// the grid as starts, fits each on those samples, and finishes the one with
// the lowest sum of squares on every sample. The first estimate comes from
// the three picks of the match, or from the data alone.
#pragma once

#include <vector>

#include "fit/fitcore.h"

namespace fit::edgefit {

// A first estimate of the pattern: its lit side (+1: towards larger x), the
// edge (mm), w (mm), the lit plateau above the background I0 and the
// background A (mV). found is false when the data show no edge at all.
struct TSTART {
  bool found = false;
  int side = 1;
  double I0 = 0, edge = 0, w = 0, A = 0;
};

// The first two maxima of the normalised intensity, at v = 1.2172 and 2.3445.
constexpr double VMAX1 = 1.2171983, VMAX2 = 2.3444854;
// Its value at the first maximum.
constexpr double FMAX1 = 1.3704429;

// From the picks of the match: the first maximum at x1 with intensity y1, the
// second maximum at x2, the background level bg.
TSTART FROMPICKS(double x1, double y1, double x2, double bg);

// From the samples alone (any order and step of x): the lit side from the
// two ends, the background and the plateau from them, the edge where the
// intensity first rises through a quarter of the way up, and w from a coarse
// grid over every scale the samples can show. With a sensor aperture (mm)
// the grid compares the samples with the pattern averaged over it.
TSTART FROMDATA(const std::vector<double>& X, const std::vector<double>& Y, double apertureMm = 0);

struct TINPUT {
  std::vector<double> X, Y;  // samples, mm and mV
  TSTART start;              // the first estimate (FROMPICKS or FROMDATA)
  double lambdaNm = 0, distMm = 0;
  bool batch = true;                       // batch forms of the model (false: sample by sample)
  fit::vec::TISA path = fit::vec::BEST();  // their kernel path
  // The relative tolerance on the parameters of the result (a caller that
  // fits again from it may ask for less); the fits before it use their own.
  double tol = fit::fitcore::FITTOL;
  double apertureMm = 0;  // the sensor's aperture (mm): the grid and every fit average over it
};

// The fit; its result has kind EDGE and the start's side. Where the far
// fringes lie beyond v = 16, the minima one to three fringes beside the
// continuation's are fitted too, and the lowest is the result; those nearly
// as low are in its `beside`, and its σ cover them (COVERED). For readings
// rounded as a fixed pattern (fit::noise::FIXEDROUNDING) every minimum up to
// four fringes either way is fitted: their sums of squares need not rise
// steadily away from the lowest. Through a sensor's aperture, where no
// other minimum lies a fringe away (the opening washes those fringes out),
// those 2, 4, 8 and 16 fringes either way are fitted. Without a start
// (found false) or with fewer samples than parameters nothing is fitted: the
// engine's refusal for too few samples is returned.
fit::fitcore::TOUTPUT FIT(const TINPUT& IN);

// A search from a minimum already near: the fit from B (I0, edge, w, A at
// 1..4; IN's start gives the side) on (at most 2000 of) the samples, then a
// fringe at a time beside it while each minimum is lower. No grid and no
// continuation: for a fit again of a pattern close to one found.
fit::fitcore::TOUTPUT NEARBY(const TINPUT& IN, const double* B);

// The minima of found beside lowest (half its σ in w or farther from it),
// each with its Δχ² above lowest: what lowest's `beside` holds.
std::vector<fit::fitcore::TBESIDE> BESIDE(const fit::fitcore::TOUTPUT& lowest,
                                          const std::vector<fit::fitcore::TOUTPUT>& found);

// Widens the σ of out (I0, edge, w, A) to cover the minima beside it, each
// weighted by its likelihood against out's, exp(−Δχ²/2): the σ² of each
// parameter grows by the weighted mean of its squared distance to the other
// minima (the weights of out's own and the others summing to 1). scale: the
// ratio of out's samples to those the Δχ² were taken on (a fit of all the
// samples from a fit of a thinned set tells the minima apart more clearly).
void COVERED(fit::fitcore::TOUTPUT& out, const std::vector<fit::fitcore::TBESIDE>& beside, double scale);

}  // namespace fit::edgefit
