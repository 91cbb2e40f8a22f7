// The light sensor's finite aperture. A sensor of width a (mm) reads the
// light averaged over its opening: every model becomes the point model
// averaged over a box of width a centred on x,
//   M_a(x) = (1/a) ∫_{x−a/2}^{x+a/2} M(x') dx'.
// The fits carry a in B[0], the element of the parameter vector the engine
// does not fit (it fits 1..4 or 1..5 and hands the rest of B through as the
// caller set it); B[1..5] are the point models' parameters (fit/fitcore.h).
// a = 0 is the point sensor: the functions here then give the point models.
//
// Closed forms, in the models' own variable (u = k1·(x − x0) for the slits,
// v = side·(x − edge)/w for the straight edge) over the box [t1, t2]:
//   single slit  sin²u/u² has the antiderivative F(u) = Si(2u) − sin²u/u;
//   double slit  sin²u·cos²(ru)/u² = (1/4u²)·Σ αⱼ(1 − cos cⱼu), r = k2/k1,
//                c = {2r, 2, 2(1+r), 2|1−r|}, α = {−1, 1, ½, ½}, each term
//                with the antiderivative cⱼ·Si(cⱼu) − (1 − cos cⱼu)/u;
//   edge         ½[(C+½)² + (S+½)²] has, by parts, the antiderivative
//                Φ(v) = v·I(v) − [(C+½)·sin(πv²/2) − (S+½)·cos(πv²/2)]/π
//                (the terms in S(√2·v) the two squares give cancel);
// the average is (F(t2) − F(t1))/(t2 − t1). The derivatives with respect to
// the parameters are closed forms too: the centre's is the difference of the
// point model at the box ends over a; a scale's (k1, k2, w) comes from
// ∫ t·f'(t) dt = t·f(t) − ∫ f dt, and k2's of the double slit from
// sin²u·sin(2ru)/u = [½ sin 2ru − ¼ sin 2(1+r)u − ¼ sin 2(r−1)u]/u, whose
// antiderivative is the same Si values.
//
// A difference of antiderivatives loses the digits the two ends share: about
// ε·max|F|/(t2 − t1) of the peak. Where the box is narrow against the
// pattern, ω·(t2 − t1) ≤ GLREACH with ω the pattern's highest angular
// frequency in t (2 for the single slit, 2(1 + r) for the double slit,
// π·|v| + 2 at the edge), the average is taken instead by the GLPOINTS-point
// Gauss–Legendre rule on the box, whose error there is below
// (ω·(t2 − t1))^16·(8!)⁴/(17·(16!)³) ≈ 7e-16 of the peak; the derivatives
// likewise from the point model's. GLREACH is where the two errors cross, as
// measured on the slits against quadrature (of the peak, model and
// derivatives alike): the rule 2e-16 at ω·Δ = π, 3e-15 at 3.8, 3e-13 at 5,
// 1e-11 at 2π; the closed form 1e-14 at 0.06, 2e-15 at 0.6, 3e-16 at π
// (double slit, r = 10: 8e-14 at 0.7, 7e-15 at 7). Where the closed form is
// used its cancellation costs at most ε·ω²·max|F|/GLREACH, below 1e-13 of
// the peak for r up to 10 and |v| up to 30. The edge's closed form is
// written in the complements of C and S (fit/vec/edgekern.h): its ends
// cancel only digits of order 1 (ε/Δv of the peak, however far into the
// light), so it is taken wherever the box is 0.05 or wider in v, and the
// rule only for narrower boxes.
//
// Along an even scan (constant steps, as the stage takes them) the batch
// form of the slits' values sums the point pattern over the box ends'
// lattices instead (fit/aperture_lanes.h SLITSCAN: two point values per
// sample, the closed form every 64 samples; within 1e-15 of the peak by its
// bound, within 3e-15 as measured). Their derivatives, and the values sample
// by sample, stay the closed forms.
#pragma once

#include <cstdint>
#include <vector>

#include "fit/model.h"
#include "nlfit/unlfit.h"
#include "nlfit/utypes.h"

namespace fit::aperture {

// The sine integral Si(x) = ∫₀ˣ sin t/t dt, within 1e-15 relative: for
// |x| ≤ 8 a Chebyshev series of Si(x)/x in x², for |x| > 8 from the
// auxiliary functions, Si(x) = π/2 − f(x)·cos x − g(x)·sin x, with x·f and
// x²·g as Chebyshev series in 1/x up to 16 and in (16/x)² beyond, each 17 or
// 18 terms long and written as a polynomial (one multiply-add per term, and
// the same code for eight arguments at once in the models). The coefficients
// are computed once, in extended precision, from the power series and from
// the continued fraction e^z·E₁(z) = 1/(z + 1 − 1²/(z + 3 − 2²/(z + 5 − …)))
// at z = ix, which is g(x) − i·f(x). Odd; Si(±∞) = ±π/2.
double SI(double x);
// The same with sin x and cos x given (the models have them already).
double SI(double x, double sinx, double cosx);

// The Gauss–Legendre rule of the narrow boxes: nodes t on [−1, 1] and
// weights w that sum to 1 (an average), found by Newton's method on the
// Legendre polynomial.
constexpr int32_t GLPOINTS = 8;
struct TGAUSS {
  double t[GLPOINTS], w[GLPOINTS];
};
const TGAUSS& GAUSS();

// ω·(box width) up to which the box is averaged by the Gauss–Legendre rule.
constexpr double GLREACH = 3.0;

// Normalised box averages: of sin²t/t² over [u − du/2, u + du/2]; of
// sin²t/t²·cos²(rt) (r ≥ 0) likewise; of the edge's ½[(C+½)² + (S+½)²] over
// [v − dv/2, v + dv/2]. du, dv ≥ 0; 0 gives the point value.
double SINGLEBOX(double u, double du);
double DOUBLEBOX(double u, double du, double r);
double EDGEBOX(double v, double dv);
// The edge's average from fit::edgemodel::FASTINTENSITY (the exact integral of
// its linear interpolation), for screening many starts quickly.
double FASTEDGEBOX(double v, double dv);
// The screening table a box of dv in v gives: FASTEDGEBOX at the nodes of
// the point screening table (fit/vec/edgetable.h, FASTSIZE of them), for its
// batch sums (fit::vec EDGESCREEN), which interpolate it linearly and take
// the point pattern's asymptotes beyond it. The box's ends lie the same
// share of a node from a node for every node, so the table is one sweep.
constexpr double FASTEDGESTEP = 1.0 / 256;  // the table's step in v: a box no wider changes nothing
void FASTEDGEBOXTABLE(double dv, std::vector<double>& T);

// Model functions for the engine: B[0] = a (mm), B[1..5] as the point models
// read them. The edge's lit side is fixed by the function, as in edgemodel.
double MODEL1(double X, const nlfit::TVECTOR& B);
double MODEL2(double X, const nlfit::TVECTOR& B);
double EDGEPLUS(double X, const nlfit::TVECTOR& B);
double EDGEMINUS(double X, const nlfit::TVECTOR& B);
// Their derivatives with respect to B[1..4] (and B[5] of the double slit),
// and with respect to the aperture B[0] (for a fit of it): the box ends'
// mean of the point model less the average, over a.
void DERIV1(double X, double Y, const nlfit::TVECTOR& B, nlfit::TVECTOR& D);
void DERIV2(double X, double Y, const nlfit::TVECTOR& B, nlfit::TVECTOR& D);
void DERIVEDGEPLUS(double X, double Y, const nlfit::TVECTOR& B, nlfit::TVECTOR& D);
void DERIVEDGEMINUS(double X, double Y, const nlfit::TVECTOR& B, nlfit::TVECTOR& D);

// The function, derivative and batch forms of a model (side: the edge's lit
// side, +1 or −1), for the engine; the batch forms' stretches are spread over
// the cores by the engine.
nlfit::TREGFUNC MODELFUNC(fit::TMODEL M, int side = 1);
nlfit::TDERIVPROC DERIVFUNC(fit::TMODEL M, int side = 1);
nlfit::TBATCH BATCH(fit::TMODEL M, int side = 1);

// The apertures a fit accepts (mm): 0 is the point sensor. A fitted aperture
// stays within APERTUREMIN..APERTUREMAX (at 0 the models are the point
// models, whose derivatives have no column for it).
constexpr double APERTUREMIN = 1e-4, APERTUREMAX = 10;

}  // namespace fit::aperture
