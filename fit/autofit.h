// The automatic fit: from a profile alone (any direction and step of X, any
// background, with or without noise) to the model that describes it and its
// fit. No widgets, no program state: the window's Auto fit, its folder table
// and the command-line tool velmarisonde-fit all call it, on any thread.
//
// Start values come from the data:
//   slits     the centre (the middle of the top, also of a saturated flat
//             top), the peak above the background, the background, k1 from the
//             first zeros of the envelope and, where fringes lie inside it, k2
//             from their spacing: a grid of k1 (and k1 × k2) with I0 and A
//             solved by linear least squares at each point;
//   edge      the lit side, the edge and the fringe scale (fit::edgefit::FROMDATA).
// The model is chosen by the fit's own evidence: each candidate is fitted on
// (at most 2000 of) the samples and compared by the Bayesian information
// criterion N·ln(SSR/N) + p·ln N, a double slit only when k2 clearly exceeds
// k1 and its fringes are resolved by the samples; the chosen model is then
// fitted on every sample. Noise, a constant or too few samples give no model:
// "no diffraction pattern found".
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "fit/fitcore.h"

namespace fit::autofit {

struct TOPTIONS {
  // The model asked for (its start values still from the data); none: the
  // model is chosen from the data.
  std::optional<fit::TMODEL> model;
  double lambdaNm = 0, distMm = 0;         // experiment settings (0: not set)
  fit::vec::TISA path = fit::vec::BEST();  // the kernel path of the models' batch forms
  // Threads of each fit's passes over the samples: 0 as many as the engine's
  // pool has; 1 when fits of other profiles already keep every core busy.
  int32_t threads = 0;
  // The sensor's aperture (mm; 0: a point sensor): the start values' grids
  // and every fit (screening, candidates, final, clipped) average the models
  // over it.
  double apertureMm = 0;
  // The aperture is fitted too, in the final fit on every sample: from
  // apertureMm when it is set, else from a fifth of the screening fit's
  // first-zero width (the screening and the candidates average over
  // apertureMm, or see a point sensor).
  bool fitAperture = false;
};

// Start values of the slit models from the data. found is false for fewer
// than 8 samples or no peak above the noise.
struct TSLITSTART {
  bool found = false;
  double I0 = 0, k1 = 0, x0 = 0, A = 0, k2 = 0;  // k2 = 0: no fringes seen
  int32_t saturated = 0;                         // samples on a flat (clipped) top
  // Through an aperture: the k2 of fringes the single slit's residuals show
  // (their spectrum's strongest line, refined on the grid), which the
  // double slit is also fitted from; its fringes may be too faint for the
  // grid to see.
  std::vector<double> faint;
};
TSLITSTART SLITSTART(const std::vector<double>& X, const std::vector<double>& Y, bool withFringes,
                     double apertureMm = 0);

struct TRESULT {
  // The model fitted; none: no diffraction pattern found (or no fit at all).
  std::optional<fit::TMODEL> model;
  // Empty when the fit converged; otherwise "no diffraction pattern found"
  // or the engine's sentence (fit::fitunit::FITERRTEXT).
  QString message;
  // The fit of the chosen model (its result's kind the model;
  // the straight edge's side in fit.result.side). Meaningless for NONE.
  fit::fitcore::TOUTPUT fit;
  // Warnings beyond the result's own (fit::fitresult::WARNINGS): a saturated top
  // (fitted as min(model, top)), a sloping background, a half pattern. HTML like the
  // result lines.
  QStringList warnings;
  // Samples at the top reading where the fitted model rises above it by more
  // than the noise (the sensor saturated); 0 when it does not (a quantised top).
  int32_t saturated = 0;
  // The aperture of the fit (mm; 0: a point sensor): as asked for, or as
  // fitted.
  double apertureMm = 0;
  bool ok() const { return model != std::nullopt && message.isEmpty() && fit.result.valid; }
};

// Fits the samples X[i], Y[i] (equal length; any order of X).
TRESULT FIT(const std::vector<double>& X, const std::vector<double>& Y, const TOPTIONS& options = {});

// The model function of a result, for curves and residuals (nullptr for NONE),
// and the envelope of a double slit (the single-slit term; nullptr otherwise),
// both averaged over the sensor's aperture when the fit had one.
// Parameters are fit.B (0..5: B[0] the aperture).
nlfit::TREGFUNC MODELFUNC(const TRESULT& r);
nlfit::TREGFUNC ENVELOPEFUNC(const TRESULT& r);

// "single", "double", "edge" or "none".
QString MODELNAME(std::optional<fit::TMODEL> m);
// The line the window shows above the result lines, e.g. "Auto fit: double
// slit (chosen from the data)" or "Auto fit: no diffraction pattern found".
QString CHOSENLINE(const TRESULT& r, bool chosen);

}  // namespace fit::autofit
