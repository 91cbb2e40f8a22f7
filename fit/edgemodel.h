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

#include <cstdint>

#include "nlfit/utypes.h"

namespace fit::edgemodel {

// C(v) and S(v), from the complex error function of libcerf:
//   C(v) + i·S(v) = (1 + i)/2 · erf(√π/2 · (1 − i) · v)
// evaluated for v ≥ 0 through Faddeeva's w as 1 − exp(iπv²/2) · w(√π/2 ·
// (1 + i) · v) (no cancellation-prone erf of a large argument), odd in v.
void FRESNELCS(double v, double& C, double& S);
// The same, several times faster, as the models use it: w along that ray
// interpolated from a table of libcerf's values and derivatives (asymptotic
// series beyond v = 32) and the phase from its own sine and cosine of πh,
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
// Batch forms (the engine spreads their stretches over the cores).
void REGBATCHPLUS(const double* X, double* Y, int32_t N, const nlfit::TVECTOR& B);
void REGBATCHMINUS(const double* X, double* Y, int32_t N, const nlfit::TVECTOR& B);
void DERIVBATCHPLUS(const double* X, const double* Y, int32_t N, const nlfit::TVECTOR& B, double* const* D);
void DERIVBATCHMINUS(const double* X, const double* Y, int32_t N, const nlfit::TVECTOR& B, double* const* D);

nlfit::TREGFUNC MODELFUNC(int side);
nlfit::TDERIVPROC DERIVFUNC(int side);

// The normalised intensity from a table (v from −8 to 60 in steps of 1/256,
// linear in between; beyond it the shadow's asymptote 1/(2π²v²) and the
// plateau 1), for screening many candidate starts quickly: within 8e-3 of
// INTENSITY, 1e-4 for −8 < v < 10. Built once, read-only afterwards, safe on
// any thread.
double FASTINTENSITY(double v);

}  // namespace fit::edgemodel
