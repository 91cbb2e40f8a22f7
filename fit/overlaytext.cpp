#include "fit/overlaytext.h"

#include <QLocale>

#include "fit/fitunit.h"

namespace fit::overlaytext {

namespace {

// The results and warnings of a slit fit and, when a setting was typed but
// not taken, why b and g are missing.
void appendResultLines(const TSHOWN& s, std::vector<TLINE>& out) {
  fit::fitresult::TRESULT r = *s.result;
  fit::fitresult::SETEXPERIMENT(r, s.lambdaNm, s.distMm);
  const QLocale loc;
  for (const QString& l : fit::fitresult::RESULTLINES(r, loc)) out.push_back({l, TINK::TEXT});
  for (const QString& l : fit::fitresult::WARNINGS(r, loc)) out.push_back({l, TINK::WARNING});
  if (r.kind != fit::TMODEL::EDGE)
    for (const QString& l : s.refusals)
      out.push_back({QStringLiteral("No b, g: ") + l.toHtmlEscaped(), TINK::WARNING});
}

// The line naming the sensor's aperture under a formula, when there was one.
void appendApertureLine(const fit::fitresult::TRESULT& r, std::vector<TLINE>& out) {
  const QString line = fit::fitresult::APERTURELINE(r, QLocale());
  if (!line.isEmpty()) out.push_back({line, TINK::TEXT});
}

// The fitted straight edge under a title line: its model, its results.
void appendEdgeLines(const TSHOWN& s, std::vector<TLINE>& out, const QString& title) {
  fit::fitresult::TRESULT r = *s.result;
  fit::fitresult::SETEXPERIMENT(r, s.lambdaNm, s.distMm);
  const QLocale loc;
  out.push_back({title, TINK::TEXT});
  out.push_back({QStringLiteral("I(x) = I<sub>0</sub>/2 \u00B7 [(C(v) + \u00BD)<sup>2</sup> + (S(v) + \u00BD)"
                                "<sup>2</sup>] + A,   v = %1/w")
                     .arg(r.side < 0 ? QStringLiteral("(edge \u2212 x)") : QStringLiteral("(x \u2212 edge)")),
                 TINK::TEXT});
  appendApertureLine(r, out);
  const QString err = fit::fitunit::FITERRTEXT(r.err);
  if (!err.isEmpty()) out.push_back({err, TINK::TEXT});
  for (const QString& l : fit::fitresult::RESULTLINES(r, loc)) out.push_back({l, TINK::TEXT});
  for (const QString& l : fit::fitresult::WARNINGS(r, loc)) out.push_back({l, TINK::WARNING});
  // A setting typed but not taken gives nothing from w: said as for b and g.
  for (const QString& l : s.refusals)
    out.push_back({QStringLiteral("No \u03BB or L from w: ") + l.toHtmlEscaped(), TINK::WARNING});
}

}  // namespace

std::vector<TLINE> LINES(const TSHOWN& s) {
  std::vector<TLINE> out;
  if (s.autoFit) {
    // The slit models write their formula lines as Fit 1 / Fit 2 do; the
    // line naming the chosen model heads the added lines.
    const QString chosen = fit::autofit::CHOSENLINE(*s.autoFit, true);
    if (s.autoFit->model == fit::TMODEL::EDGE) {
      if (s.result) appendEdgeLines(s, out, chosen);
    } else {
      for (const QString& l : s.autoFormula) out.push_back({l, TINK::FORMULA});
      appendApertureLine(s.autoFit->fit.result, out);
      out.push_back({chosen, TINK::TEXT});
      if (s.result) appendResultLines(s, out);
    }
    for (const QString& l : s.autoFit->warnings) out.push_back({l, TINK::WARNING});
  } else if (s.slitCurve) {
    for (const QString& l : s.slitFormula) out.push_back({l, TINK::FORMULA});
    if (s.result) appendApertureLine(*s.result, out);
    if (s.slitOn && s.result) appendResultLines(s, out);
  }
  if (s.edge && s.result) appendEdgeLines(s, out, QStringLiteral("Straight edge, least squares:"));
  // A sensor aperture typed but not taken: the fit shown is a point sensor's.
  const bool fitShown = s.result && (s.autoFit || s.slitCurve || s.edge);
  if (fitShown && !(s.result->APERTURE > 0) && !s.apertureRefusal.isEmpty())
    out.push_back({QStringLiteral("No sensor aperture: ") + s.apertureRefusal.toHtmlEscaped() +
                       QStringLiteral(" (fitted as a point sensor)"),
                   TINK::WARNING});
  if (!s.caption.isEmpty()) out.push_back({s.caption.toHtmlEscaped(), TINK::CAPTION});
  return out;
}

}  // namespace fit::overlaytext
