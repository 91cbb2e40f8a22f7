// Standard errors that hold when the noise is not the same at every sample.
//
// The usual σ of an unweighted least-squares fit, √(Vₖₖ·s²) with V = (JᵀJ)⁻¹,
// assume one noise level for all samples. A light sensor's noise grows with
// the light (shot noise): it is largest at the peak, where the pattern's
// centre and scale are read, and the common s, an average over a scan that
// is mostly dark, then understates their errors. The sandwich estimate
//   C = V · (Σᵢ rᵢ² Jᵢ Jᵢᵀ) · V · N/(N − p)
// (J the model's derivatives with respect to the parameters at the samples,
// r the residuals; White's covariance with the N/(N − p) correction) weighs
// each sample's residual where it acts, and equals the usual one on average
// when the noise is the same everywhere. A fit reports for each parameter
// the usual σ, and the sandwich instead where it is clearly larger, by more
// than CLEARLY times: the sandwich itself scatters more (it rests on the
// samples where the parameter is read, often a small part of the scan), so
// on evenly noisy profiles the usual σ stays.
#pragma once

#include <cstdint>

#include "nlfit/unlfit.h"
#include "nlfit/utypes.h"

namespace fit::sandwich {

constexpr double CLEARLY = 1.25;

// √Cₖₖ for k = 1..p into SIGMA[1..p] for the model F (its derivatives
// DERIV, or the batch forms' where given) fitted to X[1..N], Y[1..N] with
// parameters B and the engine's V (rows and columns 1..p). NaN where C is not
// positive (or N ≤ p), and NaN throughout where the noise shows no sign of
// differing: the squared residuals regressed on the model value (Breusch and
// Pagan's test) give N·R² below 10.83 (χ² of one degree of freedom, 1 in
// 1000), and the derivatives are then not formed at all.
void SIGMA(nlfit::TREGFUNC F, nlfit::TDERIVPROC DERIV, const nlfit::TBATCH& forms, const nlfit::TVECTOR& X,
           const nlfit::TVECTOR& Y, int32_t N, const nlfit::TVECTOR& B, int32_t p, const nlfit::TMATRIX& V,
           double SIGMA[6]);

// Standard errors that count the readings' rounding. An ADC's readings lie
// on a lattice of step q; where the noise before the rounding is below the
// step, the rounding errors of samples whose intensities lie within a step of
// each other are nearly the same (over a flat background or a lit plateau,
// the same for thousands of samples), and the usual σ, which takes each
// sample's error as its own, understates the errors many times over. With
// the lattice's offset unknown (uniform over a step) and the noise σn before
// the rounding normal, the errors' covariance is
//   Σᵢⱼ = (σn² + q²/12)·δᵢⱼ
//         + (1 − δᵢⱼ)·q²·Σₖ cos(2πk(mᵢ − mⱼ)/q)·e^(−(2πkσn/q)²)/(2π²k²)
// (the Fourier series of the sawtooth's autocovariance 1/12 − t(1 − t)/2,
// t = frac(Δm/q), each term damped by the noise of the two samples), m the
// model values, σn² = s² − q²/12 from the residuals' s. Through columns c,
// cᵀΣc = (σn² + q²/12)·cᵀc + q²·Σₖ wₖ·(Re(AₖAₖᴴ) − cᵀc) with
// Aₖ = Σᵢ cᵢ·e^(2πik·mᵢ/q): one pass over the samples per k, k up to
// ROUNDINGTERMS (the tail beyond it is 1 % of the rounding's variance) or
// until the noise has damped the terms below 1e-6.
constexpr int32_t ROUNDINGTERMS = 64;

// The variance σn² = s² − q²/12 (at least 0, mV²) of the noise before the
// rounding, for readings of step q whose residuals' rms is s.
double NOISEBEFORE(double q, double s);

// Whether the rounding's covariance applies: readings on a lattice of step
// q > 0 whose noise before the rounding (σn² = s² − q²/12) is below a step;
// with more noise the rounding errors are the samples' own.
bool ROUNDINGAPPLIES(double q, double s);

// M[a][b] = c_aᵀ·Σ·c_b for the columns c[1..P] (P ≤ 5) over N samples with
// model values m; q the readings' step (> 0), s the residuals' rms.
void ROUNDINGFORM(const double* m, const double* const* c, int32_t P, int32_t N, double q, double s,
                  double M[6][6]);

// √Cₖₖ of C = V·JᵀΣJ·V into SIGMA[1..p] for the model fitted as in SIGMA, its
// residuals' rms s, readings of step q; NaN throughout where the rounding's
// covariance does not apply (ROUNDINGAPPLIES; the usual σ then counts the
// rounding).
void ROUNDINGSIGMA(nlfit::TREGFUNC F, nlfit::TDERIVPROC DERIV, const nlfit::TBATCH& forms,
                   const nlfit::TVECTOR& X, int32_t N, const nlfit::TVECTOR& B, int32_t p,
                   const nlfit::TMATRIX& V, double q, double s, double SIGMA[6]);

}  // namespace fit::sandwich
