// The text over the plot composed from what is shown, without a window: the
// lines of a known slit result, of the straight edge and of the automatic
// fit, each in its ink and order.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>
#include <vector>

#include "fit/overlaytext.h"

using fit::overlaytext::TINK;
using fit::overlaytext::TLINE;
using fit::overlaytext::TSHOWN;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

class OverlayText : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale::c()); }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  // A single-slit result whose lines are known.
  static fit::fitresult::TRESULT slitResult() {
    fit::fitresult::TRESULT r;
    r.valid = true;
    r.N = 300;
    r.p = 4;
    const double b[6] = {0, 62.0123, 0.45012, -3.00456, 1.2049, 0};
    const double s[6] = {0, 0.2345, 0.00123, 0.00331, 0.0871, NaN};
    for (int k = 1; k <= 5; ++k) {
      r.B[k] = b[k];
      r.SIGMA[k] = s[k];
    }
    r.L1 = 6.97956;
    r.SL1 = 0.019072;
    r.L2 = NaN;
    r.SL2 = NaN;
    r.S = 0.34621;
    r.R2 = 0.998765;
    return r;
  }
  static QStringList slitLines() {
    return {
        QStringLiteral("I<sub>0</sub> = 62.01 \u00B1 0.23 mV"),
        QStringLiteral("k<sub>1</sub> = 0.4501 \u00B1 0.0012 mm<sup>\u22121</sup>,   L<sub>1</sub> = "
                       "\u03C0/k<sub>1</sub> "
                       "= 6.980 \u00B1 0.019 mm"),
        QStringLiteral("x<sub>0</sub> = \u22123.0046 \u00B1 0.0033 mm"),
        QStringLiteral("A = 1.205 \u00B1 0.087 mV"),
        QStringLiteral("N = 300,   s = 0.346 mV,   R<sup>2</sup> = 0.9988"),
    };
  }
};

QStringList htmlOf(const std::vector<TLINE>& lines, TINK ink) {
  QStringList out;
  for (const TLINE& l : lines)
    if (l.ink == ink) out << l.html;
  return out;
}

// A finished Fit 1: its formula lines, then its results; the refused
// settings last; the caption after everything. Nothing while the curve is
// hidden, only the formula while no workflow is on.
TEST_F(OverlayText, SlitFitLines) {
  const fit::fitresult::TRESULT r = slitResult();
  TSHOWN s;
  s.slitCurve = true;
  s.slitOn = true;
  s.slitFormula = {QStringLiteral("I(x)=formula"), QStringLiteral("x<sub>0</sub>=-3 mm")};
  s.result = &r;
  std::vector<TLINE> lines = fit::overlaytext::LINES(s);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(htmlOf(lines, TINK::FORMULA), s.slitFormula);
  EXPECT_EQ(lines[0].ink, TINK::FORMULA);
  EXPECT_EQ(lines[1].ink, TINK::FORMULA);
  EXPECT_EQ(htmlOf(lines, TINK::TEXT), slitLines());
  EXPECT_TRUE(htmlOf(lines, TINK::WARNING).isEmpty());

  // λ and L set: the slit width follows the quality line.
  s.lambdaNm = 632.8;
  s.distMm = 1000;
  lines = fit::overlaytext::LINES(s);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_TRUE(lines[7].html.startsWith(QStringLiteral("b = \u03BBLk<sub>1</sub>/\u03C0 = 90.6")))
      << lines[7].html.toStdString();
  EXPECT_EQ(r.BW, 0.0) << "the result given stays as it was";

  // A setting that was refused says why, as text; then the caption.
  s.lambdaNm = 0;
  s.refusals = {QStringLiteral("\u03BB 5 < 200 nm")};
  s.caption = QStringLiteral("a&b.txt, 2024-03-05 09:07");
  lines = fit::overlaytext::LINES(s);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[7].html, QStringLiteral("No b, g: \u03BB 5 &lt; 200 nm"));
  EXPECT_EQ(lines[7].ink, TINK::WARNING);
  EXPECT_EQ(lines[8].html, QStringLiteral("a&amp;b.txt, 2024-03-05 09:07"));
  EXPECT_EQ(lines[8].ink, TINK::CAPTION);

  s.slitOn = false;
  EXPECT_EQ(htmlOf(fit::overlaytext::LINES(s), TINK::TEXT), QStringList());
  s.slitCurve = false;
  s.caption.clear();
  EXPECT_TRUE(fit::overlaytext::LINES(s).empty());
}

// The straight edge: a title, its model with the lit side, its results; a
// setting that was typed but not taken is said as giving nothing from w
// (never as "No b, g", which an edge has not).
TEST_F(OverlayText, EdgeLines) {
  fit::fitresult::TRESULT r;
  r.kind = fit::TMODEL::EDGE;
  r.side = -1;
  r.err = -1;  // did not converge
  TSHOWN s;
  s.edge = true;
  s.result = &r;
  s.refusals = {QStringLiteral("L 5 mm is too short")};
  const std::vector<TLINE> lines = fit::overlaytext::LINES(s);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].html, QStringLiteral("Straight edge, least squares:"));
  EXPECT_TRUE(lines[1].html.endsWith(QStringLiteral("v = (edge \u2212 x)/w"))) << lines[1].html.toStdString();
  EXPECT_EQ(lines[2].html, QStringLiteral("Fit did not converge"));
  for (const TLINE& l : lines) {
    EXPECT_NE(l.ink, TINK::FORMULA);
    EXPECT_FALSE(l.html.startsWith(QStringLiteral("No b, g:")));
  }
  EXPECT_EQ(lines.back().html, QStringLiteral("No \u03BB or L from w: L 5 mm is too short"));
  EXPECT_EQ(lines.back().ink, TINK::WARNING);
}

// The automatic fit: the model's line heads the added lines (the edge's block
// under it for a straight edge), its own warnings last.
TEST_F(OverlayText, AutoFitLines) {
  fit::autofit::TRESULT none;
  none.message = QStringLiteral("no diffraction pattern found");
  none.warnings = {QStringLiteral("Warning: a sloping background")};
  TSHOWN s;
  s.autoFit = &none;
  s.slitCurve = true;  // a slit curve left on the chart does not count
  s.slitFormula = {QStringLiteral("I(x)=formula")};
  std::vector<TLINE> lines = fit::overlaytext::LINES(s);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].html, fit::autofit::CHOSENLINE(none, true));
  EXPECT_EQ(lines[0].ink, TINK::TEXT);
  EXPECT_EQ(lines[1].html, none.warnings[0]);
  EXPECT_EQ(lines[1].ink, TINK::WARNING);

  fit::autofit::TRESULT single;
  single.model = fit::TMODEL::SINGLE;
  const fit::fitresult::TRESULT r = slitResult();
  s.autoFit = &single;
  s.autoFormula = {QStringLiteral("I(x)=auto formula")};
  s.result = &r;
  lines = fit::overlaytext::LINES(s);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(htmlOf(lines, TINK::FORMULA), s.autoFormula);
  EXPECT_EQ(lines[1].html, fit::autofit::CHOSENLINE(single, true));
  EXPECT_EQ(lines.back().html, slitLines().back());

  fit::autofit::TRESULT edge;
  edge.model = fit::TMODEL::EDGE;
  fit::fitresult::TRESULT er;
  er.kind = fit::TMODEL::EDGE;
  er.side = 1;
  s.autoFit = &edge;
  s.result = &er;
  lines = fit::overlaytext::LINES(s);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].html, fit::autofit::CHOSENLINE(edge, true));
  EXPECT_TRUE(lines[1].html.endsWith(QStringLiteral("v = (x \u2212 edge)/w")));
  EXPECT_TRUE(htmlOf(lines, TINK::FORMULA).isEmpty());
}

}  // namespace
