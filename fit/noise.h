// The noise of a profile seen from its samples alone, without a model, and
// the rule that says when a fit's residuals are clearly larger than it: the
// model then does not describe the data (a sensor's aperture, a sensor that
// saturates softly, another pattern), however small the σ of its parameters.
//
// The estimate: the samples in X order; each sample is predicted from its two
// neighbours on either side by the cubic through them (Lagrange weights wⱼ at
// its own x), e = y − ŷ. For a smooth pattern the cubic follows the curve to
// its fourth derivative, so e is the noise of five samples: var(e) =
// σ²·(1 + Σwⱼ²) (1.94 σ² on an even grid). The noise is the root mean square
// of e/√(1 + Σwⱼ²), the same kind of mean as the fit's s, so noise that grows
// with the intensity (shot noise) counts alike in both. Samples at one X (a
// stage that stood) are compared with each other instead: e = y₁ − y₂,
// var(e) = 2σ². A pattern too coarse for the cubic makes the estimate larger,
// never smaller: it then warns less, never falsely.
#pragma once

#include <cstdint>

#include "nlfit/utypes.h"

namespace fit::noise {

// The noise (same unit as Y) of the samples X[1..N], Y[1..N] in any order of
// X; NaN when fewer than 8 samples give an estimate.
double NEIGHBOURNOISE(const nlfit::TVECTOR& X, const nlfit::TVECTOR& Y, int32_t N);

// The rule: the fit's residual s is more than LACKOFFIT(N) times the noise.
// At least 1.2 (a model off by a fifth of the noise is not worth a word),
// and more for few samples, where both s and the noise are known less well:
// 1 + 4/√N (1.4 for 100 samples). On profiles the model describes exactly it
// warns for well under 2 % of them.
double LACKOFFIT(int32_t N);

}  // namespace fit::noise
