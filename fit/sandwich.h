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

}  // namespace fit::sandwich
