// The straight-edge (Fresnel) diffraction model and the Fresnel integrals.
//
// A plane wave past a straight edge gives on a screen at distance L
//   I(x) = I0/2 · [(C(v) + ½)² + (S(v) + ½)²] + A,   v = side · (x − edge)/w
// with C, S the Fresnel integrals C(v) = ∫₀ᵛ cos(πt²/2) dt, S likewise with
// sin, and w = √(λL/2) the length on the screen (mm) of one unit of v.
// Parameters B[1..4] = I0 (the lit plateau above the background, mV), edge
// (the geometric shadow edge, mm), w (mm), A (the background, mV); side is +1
// when the light lies towards larger x, −1 otherwise, and fixed during a fit:
// each side has its own model function.
//
// At the edge (v = 0) the intensity is I0/4 + A; the first maxima lie at
// v = 1.2172, 2.3445, 3.0820, … with I/I0 = 1.3704, 1.1993, 1.1509, …
#pragma once

#include <cstddef>
#include <cstdint>

#include "fit/vec/fitvec.h"
#include "nlfit/unlfit.h"
#include "nlfit/utypes.h"

namespace fit::edgemodel {

// C(v) and S(v), from the complex error function of libcerf:
//   C(v) + i·S(v) = (1 + i)/2 · erf(√π/2 · (1 − i) · v)
// evaluated for v ≥ 0 through Faddeeva's w as 1 − exp(iπv²/2) · w(√π/2 ·
// (1 + i) · v) (no cancellation-prone erf of a large argument), odd in v.
void FRESNELCS(double v, double& C, double& S);
// The same, several times faster, as the models use it: w along that ray
// interpolated from a table of libcerf's values and derivatives
// (fit/vec/edgetable.h; asymptotic series beyond v = 32) and the phase from its own sine and cosine of πh,
// 0 ≤ h < 2; within 1e-13 of FRESNELCS.
void FRESNELFAST(double v, double& C, double& S);

// FRESNELFAST's C(v) and S(v) with the phase's cosine c = cos(πv²/2) and
// sine s = sin(πv²/2), which it forms on the way.
void FRESNELPHASE(double v, double& C, double& S, double& c, double& s);

// The normalised intensity ½[(C(v) + ½)² + (S(v) + ½)²] (from FRESNELFAST): 0 deep in the shadow,
// ¼ at the edge, 1 far into the light. Its derivative with respect to v is
// (C + ½)·cos(πv²/2) + (S + ½)·sin(πv²/2).
double INTENSITY(double v);
void INTENSITYD(double v, double& F, double& dF);

// Model functions and derivatives for the engine, one pair per side.
double MODELPLUS(double X, const nlfit::TVECTOR& B);
double MODELMINUS(double X, const nlfit::TVECTOR& B);
void DERIVPLUS(double X, double Y, const nlfit::TVECTOR& B, nlfit::TVECTOR& D);
void DERIVMINUS(double X, double Y, const nlfit::TVECTOR& B, nlfit::TVECTOR& D);
// The batch forms of side's model (model values, the fused residual sweep
// and the derivative rows) for the engine, on kernel path P (fit/vec): the
// values of MODELPLUS/MODELMINUS and DERIVPLUS/DERIVMINUS over a stretch of
// samples (the engine spreads the stretches over the cores).
nlfit::TBATCH EDGEBATCH(int side, fit::vec::TISA P);

nlfit::TREGFUNC MODELFUNC(int side);
nlfit::TDERIVPROC DERIVFUNC(int side);

// The normalised intensity from a table (v from −8 to 60 in steps of 1/256,
// linear in between; beyond it the shadow's asymptote 1/(2π²v²) and the
// plateau 1), for screening many candidate starts quickly: within 8e-3 of
// INTENSITY, 1e-4 for −8 < v < 10. Built once, read-only afterwards, safe on
// any thread.
double FASTINTENSITY(double v);
// The sums over the samples X[0..N−1], Y[0..N−1] of f, f², y, f·y and y²
// with f = FASTINTENSITY(side·(x − edge)/w): what the linear least squares of
// I0·f + A needs, in one sweep on kernel path P (fit/vec EDGESCREEN; the same
// numbers on every path).
struct TFASTSUMS {
  double f = 0, ff = 0, y = 0, fy = 0, yy = 0;
};
TFASTSUMS FASTSUMS(const double* X, const double* Y, size_t N, int side, double edge, double w,
                   fit::vec::TISA P);

}  // namespace fit::edgemodel
