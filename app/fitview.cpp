/*
 * Carries the state of the fits onto the chart and lays out the text drawn over it. APPLY and
 * SHOWCURVES set which lines and curves are active, and FITCURVES, FRESNEL and EDGEFIT then fill
 * the active ones, so activation has to come before drawing. Points outside the chart's current
 * ranges are left out, so curves need drawing again when the ranges grow. For the text,
 * SAMPLEPIXELS tells which pixels are occupied, OVERLAYFONTS fixes fonts and line steps, LAYOUT
 * builds the block from them and PAINT draws it.
 */
#include "app/fitview.h"

#include <algorithm>
#include <cmath>

#include "fit/autofit.h"
#include "fit/fitcore.h"
#include "fit/fitunit.h"

namespace app::fitview {

void TFitView::APPLY(const fit::workflow::TCHANGE& change) {
  if (change.emptyCurves) {
    c_.FitIChartLineSeries->clear();
    c_.FitIChartLineSeries1->clear();
    c_.FresnelChartLineSeries->clear();
  }
  if (change.emptyEdge) c_.EdgeFitChartLineSeries->clear();
  chart::TConstantLine* lines[3] = {c_.ChartConstantLine1, c_.ChartConstantLine2, c_.ChartConstantLine3};
  for (int k = 0; k < 3; ++k) {
    // An entry without a value leaves that line as it is; one holding false hides it. Visibility
    // and position change independently.
    if (change.show[k]) lines[k]->setActive(*change.show[k]);
    if (change.place[k]) lines[k]->setPosition(*change.place[k]);
  }
}

void TFitView::SHOWCURVES() {
  const fit::workflow::TCURVES shown = fits_.curves();
  c_.FitIChartLineSeries->setActive(shown.fit);
  c_.FitIChartLineSeries1->setActive(shown.envelope);
  c_.FresnelChartLineSeries->setActive(shown.fresnel);
  c_.EdgeFitChartLineSeries->setActive(shown.edge);
}

void TFitView::RESET() {
  c_.hideMarksAndFits();
  // The Fresnel pattern belongs to the profile it was matched to.
  for (chart::TLineSeries* s : {c_.FresnelChartLineSeries, c_.EdgeFitChartLineSeries}) {
    s->clear();
    s->setActive(false);
  }
  c_.hideResiduals();
}

void TFitView::FITCURVES() {
  const fit::fitunit::TFitState& F = fits_.fitState();
  auto render = [this](chart::TLineSeries* s, nlfit::TREGFUNC f, const std::vector<double>& xs,
                       const nlfit::TVECTOR& b) {
    // Returning before clear() means an inactive curve, or one whose model has no function, keeps
    // its old points.
    if (!s->active() || !f) return;
    s->clear();
    std::vector<double> px, py;
    px.reserve(xs.size());
    py.reserve(xs.size());
    for (double x : xs) {
      const double y = f(x, b);
      if (c_.inRanges(x, y)) {
        px.push_back(x);
        py.push_back(y);
      }
    }
    s->add(px, py);
  };
  std::vector<double> xs;
  // An automatic result takes precedence: its curves are drawn and the function returns before it
  // reaches the interval fit below.
  if (const fit::autofit::TRESULT* a = fits_.autoResult()) {
    // The automatic fit and the envelope of a double slit at the fitted
    // samples inside the X range, in increasing X; of more than CURVEPOINTS
    // such samples, at CURVEPOINTS even steps across them instead: several
    // points per pixel still, while a smooth line through 20000 points takes
    // the chart a tenth of a second to draw.
    constexpr size_t CURVEPOINTS = 1200;
    // The limits are ordered first, so an axis whose minimum exceeds its maximum still selects
    // samples.
    const double lo = std::min(c_.xMin(), c_.xMax()), hi = std::max(c_.xMin(), c_.xMax());
    for (double x : fits_.autoX())
      if (x >= lo && x <= hi) xs.push_back(x);
    std::sort(xs.begin(), xs.end());
    if (xs.size() > CURVEPOINTS) {
      // The first value and the step are taken before the loop overwrites xs. With samples from 0
      // to 11.99 the step is 11.99 / 1199 = 0.01, so index 1199 lands on the last sample again.
      const double first = xs.front(), step = (xs.back() - first) / static_cast<double>(CURVEPOINTS - 1);
      for (size_t k = 0; k < CURVEPOINTS; ++k) xs[k] = first + step * static_cast<double>(k);
      xs.resize(CURVEPOINTS);
    }
    nlfit::TVECTOR b;
    nlfit::DIMVECTOR(b, 5);
    for (int k = 0; k <= 5; ++k) b[k] = a->fit.B[k];  // B[0]: the aperture an averaged model reads
    render(c_.FitIChartLineSeries, fit::autofit::MODELFUNC(*a), xs, b);
    render(c_.FitIChartLineSeries1, fit::autofit::ENVELOPEFUNC(*a), xs, b);
    return;
  }
  // One point per sample of the interval, at the measured positions.
  for (int32_t i = F.NN0; i <= F.NN1; ++i) xs.push_back(meas_.DATA_LIST[i].X);
  const fit::TMODEL kind = F.FIT2B ? fit::TMODEL::DOUBLE : fit::TMODEL::SINGLE;
  // The aperture width is passed on only when B[0] is above 0; otherwise the model gets 0.
  render(c_.FitIChartLineSeries, fit::fitcore::MODELFUNC(kind, 1, F.B[0] > 0 ? F.APERTUREMM : 0), xs, F.B);
  render(c_.FitIChartLineSeries1, fit::fitunit::REGFUNC2, xs, F.B);
}

void TFitView::FRESNEL() {
  const fit::fitunit::TFitState& F = fits_.fitState();
  chart::TLineSeries* s = c_.FresnelChartLineSeries;
  if (!s->active()) return;
  s->clear();
  for (int32_t i = 1; i <= F.FRESNELNUM; ++i) {
    const double x = F.FRESNELPX(i), y = F.FRESNELPY(i);
    if (c_.inRanges(x, y)) s->add(x, y);
  }
}

void TFitView::EDGEFIT() {
  chart::TLineSeries* s = c_.EdgeFitChartLineSeries;
  if (!s->active()) return;
  s->clear();
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  for (int k = 0; k <= 5; ++k) b[k] = fits_.edgeParams()[k];
  // b[0] serves twice: it selects the model function here and is also part of the parameters that
  // function is called with.
  const nlfit::TREGFUNC f = fit::fitcore::MODELFUNC(fit::TMODEL::EDGE, fits_.edgeSide(), b[0]);
  // At the measured positions inside the range, in increasing X.
  std::vector<double> xs;
  xs.reserve(static_cast<size_t>(meas_.DATANUM));
  for (int32_t i = 1; i <= meas_.DATANUM; ++i) xs.push_back(meas_.DATA_LIST[i].X);
  // The points are joined in the order they are added, so samples measured out of order would make
  // the line double back.
  std::sort(xs.begin(), xs.end());
  std::vector<double> px, py;
  px.reserve(xs.size());
  py.reserve(xs.size());
  for (double x : xs) {
    const double y = f(x, b);
    if (c_.inRanges(x, y)) {
      px.push_back(x);
      py.push_back(y);
    }
  }
  s->add(px, py);
}

void TFitView::RESIDUALS() {
  // Only the X range now shown is asked for, so a change of range calls for new residuals; an
  // empty answer hides them.
  const fit::workflow::TRESIDUALS r = fits_.residuals(c_.xMin(), c_.xMax());
  if (r.X.empty())
    c_.hideResiduals();
  else
    c_.showResiduals(r.X, r.R, r.S);
}

std::vector<QPoint> TFitView::SAMPLEPIXELS() const {
  std::vector<QPoint> samples;
  samples.reserve(static_cast<size_t>(meas_.DATANUM));
  QCPAxis* xa = c_.positionAxis();
  QCPAxis* ya = c_.intensityAxis();
  // Points outside the ranges are skipped, the others rounded to the nearest pixel. Several
  // samples may give the same pixel, and duplicates are kept.
  auto add = [&](double x, double y) {
    if (c_.inRanges(x, y))
      samples.emplace_back(static_cast<int>(std::lround(xa->coordToPixel(x))),
                           static_cast<int>(std::lround(ya->coordToPixel(y))));
  };
  for (int32_t i = 1; i <= meas_.DATANUM; ++i) add(meas_.DATA_LIST[i].X, meas_.DATA_LIST[i].I);
  // The curves shown count like samples: the text should not hide them either.
  for (chart::TLineSeries* series : {c_.FitIChartLineSeries, c_.FitIChartLineSeries1,
                                     c_.FresnelChartLineSeries, c_.EdgeFitChartLineSeries})
    if (series->active())
      for (const QCPCurveData& d : *series->curve()->data()) add(d.key, d.value);
  return samples;
}

TFONTS OVERLAYFONTS(const QFont& painterFont, const QFont& titleFont) {
  TFONTS f;
  f.title = titleFont;
  // Heights are measured with a document without margin, as LAYOUT uses, so the steps fit the
  // lines it builds.
  QTextDocument probe;
  probe.setDocumentMargin(0);
  probe.setDefaultFont(painterFont);
  probe.setHtml(QStringLiteral("A"));
  // The step of written lines comes from the painter's font, not the title font they are set in: a
  // height of 20 gives a step of 30.
  f.step = static_cast<int>(std::lround(1.5 * probe.size().height()));
  f.small = titleFont;
  f.small.setPixelSize(13);
  probe.setDefaultFont(f.small);
  f.smallStep = static_cast<int>(std::lround(1.3 * probe.size().height()));
  f.smallHeight = probe.size().height();
  return f;
}

TTEXT LAYOUT(const std::vector<chart::TOVERLAYLINE>& lines, const TFONTS& fonts, int wrap) {
  TTEXT block;
  for (const chart::TOVERLAYLINE& line : lines) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    doc->setDefaultFont(line.written ? fonts.title : fonts.small);
    // Blanks are kept as written (pre), each line in its colour.
    doc->setHtml(QStringLiteral("<span style=\"white-space:%1; color:%2\">%3</span>")
                     .arg(line.written ? QStringLiteral("pre") : QStringLiteral("pre-wrap"),
                          line.color.name(), line.html));
    // The width has to be set before the sizes are read, because wrapping changes the height.
    // Written lines are not wrapped.
    if (!line.written) doc->setTextWidth(wrap);
    // A word too long to break can make the ideal width exceed wrap; the cap keeps small lines
    // from widening the block beyond it.
    const double ideal = line.written ? doc->idealWidth() : std::min<qreal>(doc->idealWidth(), wrap);
    block.size.width = std::max(block.size.width, static_cast<int>(std::ceil(ideal)));
    const double height = doc->size().height();
    const int y = block.size.advance;
    block.size.height = y + static_cast<int>(std::ceil(height));
    // The height ends at the bottom of this line, the advance where the next one starts. A small
    // line wrapped in two adds its extra height: with smallHeight 16, smallStep 21 and height 32
    // the advance grows by 21 + 16 = 37.
    block.size.advance =
        y + (line.written ? fonts.step
                          : fonts.smallStep +
                                static_cast<int>(std::lround(std::max(0.0, height - fonts.smallHeight))));
    block.lines.emplace_back(std::move(doc), y);
    ++block.size.lines;
  }
  return block;
}

void PAINT(QCPPainter* painter, const TTEXT& text, QPoint at) {
  for (const auto& line : text.lines) {
    // Without the reset the offsets of successive lines would add up. It also drops any transform
    // the caller had set, so the position counts from the painter's untransformed origin, and the
    // last line's offset remains set afterwards.
    painter->resetTransform();
    painter->translate(at.x(), at.y() + line.second);
    line.first->drawContents(painter);
  }
}

}  // namespace app::fitview
