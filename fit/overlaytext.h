// The text the chart writes over the plot after a fit, composed from what is
// shown: the formula lines of a slit fit, the line naming an automatic fit's
// model, the result lines and warnings, the straight edge's block and a
// picture's caption. HTML lines (sub- and superscripts); each carries the
// ink it is drawn in, which the window turns into a colour.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "fit/autofit.h"
#include "fit/fitresult.h"

namespace fit::overlaytext {

enum class TINK {
  FORMULA,  // the formula lines: the chart title's font and colour
  TEXT,     // the added lines
  WARNING,  // warnings and refusals
  CAPTION,  // a picture's caption
};

struct TLINE {
  QString html;
  TINK ink = TINK::TEXT;
};

struct TSHOWN {
  const fit::autofit::TRESULT* autoFit = nullptr;   // the automatic fit shown, or nullptr
  QStringList autoFormula;                          // its formula lines (slit models)
  bool slitCurve = false;                           // the chart shows a slit fit's curve
  bool slitOn = false;                              // Fit 1 or Fit 2 is on (FIT1B or FIT2B)
  QStringList slitFormula;                          // the formula lines of the picked fit
  const fit::fitresult::TRESULT* result = nullptr;  // the finished fit's result, or nullptr
  bool edge = false;                                // the Fresnel workflow shows its fitted edge
  double lambdaNm = 0, distMm = 0;                  // experiment settings (0: not set)
  QStringList refusals;                             // why a typed λ or L gives no b, g
  QString apertureRefusal;                          // why a typed sensor aperture is not taken
  QString caption;                                  // a picture's caption (plain text), or empty
};

// Every line, in drawing order: the formula lines, then the added lines.
std::vector<TLINE> LINES(const TSHOWN& s);

}  // namespace fit::overlaytext
