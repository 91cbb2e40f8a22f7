// The automatic fit's accuracy on the imperfect corpus
// (tools/make-examples/imperfect_set.h): every profile of a kind fitted by
// fit::autofit::FIT from its samples alone, each outcome judged against the
// profile's truth, and the kinds' rows with their criteria.
//
// An outcome is
//   refused       no model (no diffraction pattern found, or no converged fit);
//   right model   the truth's model (an edge also on its lit side);
//   within 4 σ    right model, and every model parameter within 4 of its σ of
//                 the truth: I0, k1, x0 (and k2) of a slit, I0, edge and w of
//                 a straight edge (the background A is reported apart);
//   warned        a result with any warning (the result's own and the
//                 automatic fit's) but the notes on the background A alone
//                 (not determined by the data, or on its lower limit 0);
//   silent wrong  a result with no warning that has the wrong model or is not
//                 within 4 σ.
// The criteria by class: exact kinds at least 98 % within 4 σ and at most 2 %
// warned; imperfect kinds no silent wrong answer; no-pattern kinds refused
// every time; the quantised kinds never a saturation warning; the double
// slits clipped at 90 % at least 90 % on the right fringe (x0 within a
// quarter of the fringe spacing π/k2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fit/autofit.h"
#include "imperfect_set.h"

namespace accuracy {

// The sensor aperture handed to the automatic fit: true when its options
// have a field for it (then set to mm), false while they have none.
bool GIVEAPERTURE(fit::autofit::TOPTIONS& options, double mm);

struct TOUTCOME {
  imperfectset::TTRUTH truth;
  int32_t samples = 0;
  std::string model;  // the model found: "single", "double", "edge", "none"
  std::string message;
  bool accepted = false, rightModel = false, within = false, withinA = false;
  bool warned = false, saturationWarned = false, rightFringe = false;
  // The model parameter furthest from the truth, in its σ (0 when none was
  // compared), and the fit's quality: s, the noise between neighbouring
  // samples (fit/noise.h) and R².
  int worstParam = 0;
  double worstZ = 0;
  double S = 0, noise = 0, R2 = 0;
  // The residuals' means over runs against the noise (fit/noise.h RUNMEANS).
  double runZ = 0, runRatio = 0;
  int32_t run = 0;
  std::vector<std::string> warnings;
  bool silentWrong() const { return accepted && !warned && !within; }
};

// Fits one profile (with the options, e.g. its aperture given) and judges it.
TOUTCOME EVALUATE(const imperfectset::TPROFILE& p, const fit::autofit::TOPTIONS& options = {});

struct TRUNPLAN {
  uint32_t seedSet = 1;
  int countPerKind = 20;
  int32_t maxSamples = 20000;
  int jobs = 1;                // fits at once
  bool apertureGiven = false;  // the aperture handed to the fit (GIVEAPERTURE)
};

// The first plan.countPerKind profiles of a kind, generated and fitted.
std::vector<TOUTCOME> RUNKIND(imperfectset::TKIND kind, const TRUNPLAN& plan);

struct TROW {
  imperfectset::TKIND kind = imperfectset::TKIND::GAUSSIAN;
  bool apertureGiven = false;
  int n = 0, right = 0, within = 0, warned = 0, refused = 0, silent = 0, saturation = 0;
  int fringe = 0, fringeOf = 0;  // double slits on the right fringe, of the double slits fitted
  std::vector<TOUTCOME> outcomes;
};
TROW SUMMARY(imperfectset::TKIND kind, bool apertureGiven, std::vector<TOUTCOME> outcomes);

// Empty when the row meets its class's criteria; else what it misses. A kind
// fitted with its aperture given is judged as an exact kind.
std::string CRITERION(const TROW& row);

// The Markdown table of the rows, and the silent wrong answers one per line
// (kind, profile, parameter, deviation in σ, s against the noise, R²).
std::string TABLE(const std::vector<TROW>& rows);
std::string SILENTLIST(const std::vector<TROW>& rows);
// Every outcome, one tab-separated line each (with a header line).
std::string OUTCOMELIST(const std::vector<TROW>& rows);

}  // namespace accuracy
