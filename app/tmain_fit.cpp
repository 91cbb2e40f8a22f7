// The Fit 1, Fit 2 and Fresnel workflows, their curves and the formula text.
// Each workflow is a state: a click confirms the pick its step names, reads
// the marker line the user dragged, places the line for the next pick and
// moves to the next step; the button's caption and face follow the step.
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/tmain.h"
#include "fit/fitresult.h"
#include "fit/fitunit.h"
#include "state/mainunit.h"

using namespace mainunit;
using namespace fitunit;
using controls::clRed;
using controls::clSilver;

void Tmain::INITFIT() {
  fitunit::INITFIT();
  LOADFRESNEL();
}

void Tmain::GETFITINTERVAL() {
  fitunit::GETFITINTERVAL(IChart->ChartConstantLine1->Position(), IChart->ChartConstantLine2->Position());
}

void Tmain::FITP() {
  fitunit::FITP();
  // The result lines and the CSV show this fit until the workflow is reset
  // or a new dialogue starts.
  shownResult_ = fitresult::CURRENT(0, 0);
  hasResult_ = true;
  IChart->FitIChartLineSeries->SetActive(true);
  if (FIT2B) IChart->FitIChartLineSeries1->SetActive(true);
}

namespace {

QString fit1Caption(Tmain::TFit1Step s) {
  switch (s) {
    case Tmain::TFit1Step::Interval: return QStringLiteral("Select interval");
    case Tmain::TFit1Step::MaxPos: return QStringLiteral("Select maxpos");
    case Tmain::TFit1Step::MaxValue: return QStringLiteral("Select maxvalue");
    case Tmain::TFit1Step::MinPos: return QStringLiteral("Select minpos");
    default: return QStringLiteral("Fit 1");
  }
}

QString fit2Caption(Tmain::TFit2Step s) {
  switch (s) {
    case Tmain::TFit2Step::Interval: return QStringLiteral("Select interval");
    case Tmain::TFit2Step::MaxPos: return QStringLiteral("Select maxpos");
    case Tmain::TFit2Step::Min1: return QStringLiteral("Select min1");
    case Tmain::TFit2Step::Min2: return QStringLiteral("Select min2");
    default: return QStringLiteral("Fit 2");
  }
}

QString fresnelCaption(Tmain::TFresnelStep s) {
  switch (s) {
    case Tmain::TFresnelStep::MaxP1: return QStringLiteral("Select maxp1");
    case Tmain::TFresnelStep::MaxP2: return QStringLiteral("Select maxp2");
    case Tmain::TFresnelStep::Bg: return QStringLiteral("Select bg.");
    default: return QStringLiteral("Fresnel");
  }
}

}  // namespace

void Tmain::SHOWWORKFLOWS() {
  // A pick step shows its caption on a red face; idle and finished
  // workflows show their name on silver. The Esc button is there from the
  // first pick until the workflow is reset.
  FitButton->SetCaption(fit1Caption(fit1Step_));
  const bool picking1 = fit1Step_ != TFit1Step::Idle && fit1Step_ != TFit1Step::Shown;
  FitButton->SetColor(picking1 ? clRed : clSilver);
  FitescButton->setVisible(fit1Step_ != TFit1Step::Idle);
  FitButton2->SetCaption(fit2Caption(fit2Step_));
  const bool picking2 = fit2Step_ != TFit2Step::Idle && fit2Step_ != TFit2Step::Shown;
  FitButton2->SetColor(picking2 ? clRed : clSilver);
  FitescButton2->setVisible(fit2Step_ != TFit2Step::Idle);
  FresnelButton->SetCaption(fresnelCaption(fresnelStep_));
  const bool pickingF = fresnelStep_ != TFresnelStep::Idle && fresnelStep_ != TFresnelStep::Shown;
  FresnelButton->SetColor(pickingF ? clRed : clSilver);
  FresnelescButton->setVisible(fresnelStep_ != TFresnelStep::Idle);
  FIT1B = fit1Step_ != TFit1Step::Idle;
  FIT2B = fit2Step_ != TFit2Step::Idle;
  FRESNELB = fresnelStep_ != TFresnelStep::Idle;
}

void Tmain::RESETWORKFLOWS() {
  chart::TIChart* c = IChart;
  c->HideMarksAndFits();
  // The Fresnel pattern belongs to the profile it was matched to.
  c->FresnelChartLineSeries->Clear();
  c->FresnelChartLineSeries->SetActive(false);
  fit1Step_ = TFit1Step::Idle;
  fit2Step_ = TFit2Step::Idle;
  fresnelStep_ = TFresnelStep::Idle;
  hasResult_ = false;
  getposButton->show();
  SHOWWORKFLOWS();
}

void Tmain::beginFitPicks() {
  chart::TIChart* c = IChart;
  const double xmin = c->XMin(), xmax = c->XMax(), w = xmax - xmin;
  c->FitIChartLineSeries->Clear();
  c->FitIChartLineSeries1->Clear();
  c->FresnelChartLineSeries->Clear();
  // The result lines belong to the finished fit; a new dialogue removes them.
  hasResult_ = false;
  c->SetPickLines(true, true, false);
  getposButton->hide();
  c->ChartConstantLine1->SetPosition(xmin + 0.1 * w);
  c->ChartConstantLine2->SetPosition(xmax - 0.1 * w);
}

void Tmain::confirmFitInterval() {
  chart::TIChart* c = IChart;
  GETFITINTERVAL();
  c->SetPickLines(true, false, false);
  c->ChartConstantLine1->SetPosition((c->XMin() + c->XMax()) * 0.5);
}

void Tmain::FitButtonClick() {
  if (DATANUM == 0 || RUNNING || FIT2B || FRESNELB) return;
  chart::TIChart* c = IChart;
  const double xmin = c->XMin(), xmax = c->XMax();
  switch (fit1Step_) {
    case TFit1Step::Idle:
    case TFit1Step::Shown:
      fit2Step_ = TFit2Step::Idle;
      fresnelStep_ = TFresnelStep::Idle;
      fit1Step_ = TFit1Step::Interval;
      beginFitPicks();
      break;
    case TFit1Step::Interval:
      confirmFitInterval();
      fit1Step_ = TFit1Step::MaxPos;
      break;
    case TFit1Step::MaxPos: {
      FITXMAX = c->ChartConstantLine1->Position();
      const int32_t i = GETPOS();
      fit1Step_ = TFit1Step::MaxValue;
      c->SetPickLines(false, false, true);
      c->ChartConstantLine3->SetPosition(DATA_LIST[i].I);
      break;
    }
    case TFit1Step::MaxValue:
      FITIMAX = c->ChartConstantLine3->Position();
      fit1Step_ = TFit1Step::MinPos;
      c->SetPickLines(true, false, false);
      // One tenth of the sum of the range ends (not of the width).
      c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() + 0.1 * (xmin + xmax));
      break;
    case TFit1Step::MinPos: {
      FITXMIN = c->ChartConstantLine1->Position();
      const int32_t i = GETPOS();
      B[4] = DATA_LIST[i].I;
      FITIMAX = FITIMAX - B[4];
      fit1Step_ = TFit1Step::Shown;
      SHOWWORKFLOWS();
      c->SetPickLines(false, false, false);
      B[3] = FITXMAX;
      const double d = std::fabs(FITXMAX - FITXMIN);
      B[2] = d > 1e-6 ? M_PI / d : 1000000;
      B[1] = FITIMAX;
      B[5] = B[2];
      FITP();
      REDRAW();
      return;
    }
  }
  SHOWWORKFLOWS();
  c->replot();
}

void Tmain::FitButton2Click() {
  if (DATANUM == 0 || RUNNING || FIT1B || FRESNELB) return;
  chart::TIChart* c = IChart;
  const double xmin = c->XMin(), xmax = c->XMax();
  switch (fit2Step_) {
    case TFit2Step::Idle:
    case TFit2Step::Shown:
      fit1Step_ = TFit1Step::Idle;
      fresnelStep_ = TFresnelStep::Idle;
      fit2Step_ = TFit2Step::Interval;
      beginFitPicks();
      break;
    case TFit2Step::Interval:
      confirmFitInterval();
      fit2Step_ = TFit2Step::MaxPos;
      break;
    case TFit2Step::MaxPos: {
      FITXMAX = c->ChartConstantLine1->Position();
      const int32_t i = GETPOS();
      FITIMAX = DATA_LIST[i].I;
      fit2Step_ = TFit2Step::Min1;
      c->SetPickLines(true, false, false);
      c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() + 0.1 * (xmin + xmax));
      break;
    }
    case TFit2Step::Min1:
      FITXMIN = c->ChartConstantLine1->Position();
      // The background is the first sample of the interval, not a picked point.
      B[4] = DATA_LIST[NN0].I;
      c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() + 10);
      fit2Step_ = TFit2Step::Min2;
      break;
    case TFit2Step::Min2: {
      FITXMIN2 = c->ChartConstantLine1->Position();
      fit2Step_ = TFit2Step::Shown;
      SHOWWORKFLOWS();
      c->SetPickLines(false, false, false);
      B[3] = FITXMAX;
      const double d1 = std::fabs(FITXMAX - FITXMIN);
      B[5] = d1 > 1e-6 ? 0.5 * M_PI / d1 : 1000000;
      const double d2 = std::fabs(FITXMAX - FITXMIN2);
      B[2] = d2 > 1e-6 ? M_PI / d2 : 1000000;
      B[1] = FITIMAX - B[4];
      FITP();
      REDRAW();
      return;
    }
  }
  SHOWWORKFLOWS();
  c->replot();
}

void Tmain::FitescButtonClick() {
  RESETWORKFLOWS();
  REDRAW();
}

void Tmain::FitescButton2Click() {
  RESETWORKFLOWS();
  REDRAW();
}

void Tmain::FresnelButtonClick() {
  if (DATANUM == 0 || RUNNING || FIT2B || FIT1B) return;
  chart::TIChart* c = IChart;
  const double xmin = c->XMin(), xmax = c->XMax(), w = xmax - xmin;
  switch (fresnelStep_) {
    case TFresnelStep::Idle:
    case TFresnelStep::Shown:
      fresnelStep_ = TFresnelStep::MaxP1;
      hasResult_ = false;
      c->FitIChartLineSeries->Clear();
      c->FitIChartLineSeries1->Clear();
      c->FresnelChartLineSeries->Clear();
      c->ChartConstantLine1->SetActive(true);
      getposButton->hide();
      c->ChartConstantLine1->SetPosition(xmin + 0.1 * w);
      c->ChartConstantLine2->SetPosition(xmax - 0.1 * w);
      c->FresnelChartLineSeries->SetActive(true);
      break;
    case TFresnelStep::MaxP1: {
      FRESNELX1 = c->ChartConstantLine1->Position();
      const int32_t i = GETPOS();
      FRESNELY1 = DATA_LIST[i].I;
      fresnelStep_ = TFresnelStep::MaxP2;
      c->SetPickLines(true, false, false);
      c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() + 0.1 * (xmin + xmax));
      break;
    }
    case TFresnelStep::MaxP2:
      FRESNELX2 = c->ChartConstantLine1->Position();
      fresnelStep_ = TFresnelStep::Bg;
      c->SetPickLines(true, false, false);
      c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() - 0.2 * (xmin + xmax));
      break;
    case TFresnelStep::Bg: {
      const int32_t i = GETPOS();
      FRESNELZERO = DATA_LIST[i].I;
      fresnelStep_ = TFresnelStep::Shown;
      SHOWWORKFLOWS();
      c->SetPickLines(false, false, false);
      FRESNELMATCH();
      REDRAW();
      return;
    }
  }
  SHOWWORKFLOWS();
  c->replot();
}

void Tmain::FresnelescButtonClick() {
  RESETWORKFLOWS();
  REDRAW();
}

void Tmain::renderFitCurves() {
  chart::TIChart* c = IChart;
  // One point per sample of the interval, at the measured positions.
  auto render = [&](chart::TLineSeries* s, utypes::TREGFUNC f) {
    if (!s->Active()) return;
    s->Clear();
    for (int32_t i = NN0; i <= NN1; ++i) {
      const double x = DATA_LIST[i].X;
      const double y = f(x, B);
      if (c->InRanges(x, y)) s->Add(x, y);
    }
  };
  render(c->FitIChartLineSeries, REGFUNC);
  render(c->FitIChartLineSeries1, REGFUNC2);
}

void Tmain::renderFresnel() {
  chart::TIChart* c = IChart;
  if (!c->FresnelChartLineSeries->Active()) return;
  c->FresnelChartLineSeries->Clear();
  for (int32_t i = 1; i <= FRESNELNUM; ++i) {
    const double x = FRESNELPX(i), y = FRESNELPY(i);
    if (c->InRanges(x, y)) c->FresnelChartLineSeries->Add(x, y);
  }
}

std::vector<Tmain::TOverlayLine> Tmain::OVERLAYTEXT() const {
  std::vector<TOverlayLine> out;
  if (IChart->FitIChartLineSeries->Active()) {
    for (const QString& l : OVERLAYLINES()) out.push_back({l, IChart->TitleColor, true});
    if ((FIT1B || FIT2B) && hasResult_) {
      fitresult::TRESULT r = shownResult_;
      fitresult::SETEXPERIMENT(r, LAMBDA(), DISTANCE());
      const QLocale loc;
      for (const QString& l : fitresult::RESULTLINES(r, loc))
        out.push_back({l, QColor(0x20, 0x20, 0x20), false});
      for (const QString& l : fitresult::WARNINGS(r, loc))
        out.push_back({l, QColor(0xB0, 0x00, 0x00), false});
      // Why b and g are missing when a setting was typed but not taken.
      for (const QString& l : EXPERIMENTREFUSALS())
        out.push_back({QStringLiteral("No b, g: ") + l.toHtmlEscaped(), QColor(0xB0, 0x00, 0x00), false});
    }
  }
  if (!exportCaption_.isEmpty())
    out.push_back({exportCaption_.toHtmlEscaped(), QColor(0x40, 0x40, 0x40), false});
  return out;
}

void Tmain::IChartAfterDraw(QCPPainter* painter) {
  const std::vector<TOverlayLine> lines = OVERLAYTEXT();
  if (lines.empty()) return;
  const int X0 = 70, Y0 = 15;
  // Line step: one and a half times the height of "A" in the font the chart left selected.
  QTextDocument probe;
  probe.setDocumentMargin(0);
  probe.setDefaultFont(painter->font());
  probe.setHtml(QStringLiteral("A"));
  const int DY = static_cast<int>(std::lround(1.5 * probe.size().height()));
  // The lines added below the formula use a smaller font and a closer step.
  QFont small = IChart->TitleFont;
  small.setPixelSize(13);
  probe.setDefaultFont(small);
  const int DYS = static_cast<int>(std::lround(1.3 * probe.size().height()));

  // Lay out every line first: the block gets a translucent white backing so
  // that it stays readable over data points.
  struct TPlaced {
    std::unique_ptr<QTextDocument> doc;
    int y;
  };
  std::vector<TPlaced> placed;
  int y = Y0;
  int width = 0, bottom = Y0;
  // The added lines wrap at the chart's right edge (a long warning would
  // otherwise be cut off there); the formula lines stay as written.
  const int room = std::max(100, IChart->width() - X0 - 8);
  const double smallHeight = probe.size().height();
  for (const TOverlayLine& line : lines) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    doc->setDefaultFont(line.written ? IChart->TitleFont : small);
    // Blanks are kept as written (pre), each line in its colour.
    doc->setHtml(QStringLiteral("<span style=\"white-space:%1; color:%2\">%3</span>")
                     .arg(line.written ? QStringLiteral("pre") : QStringLiteral("pre-wrap"),
                          line.color.name(), line.html));
    if (!line.written) doc->setTextWidth(room);
    width =
        std::max(width, static_cast<int>(std::ceil(line.written ? doc->idealWidth()
                                                                : std::min<qreal>(doc->idealWidth(), room))));
    const double height = doc->size().height();
    bottom = y + static_cast<int>(std::ceil(height));
    placed.push_back({std::move(doc), y});
    // A wrapped line moves the next one down by its extra rows.
    y += line.written ? DY : DYS + static_cast<int>(std::lround(std::max(0.0, height - smallHeight)));
  }
  painter->save();
  painter->resetTransform();
  painter->setPen(Qt::NoPen);
  painter->setBrush(QColor(255, 255, 255, 200));
  // From just right of the intensity axis, which stays visible.
  const int left = std::max(X0 - 5, IChart->axisRect()->left() + 1);
  painter->drawRoundedRect(QRectF(left, Y0 - 3, X0 + width + 5 - left, bottom - Y0 + 6), 3, 3);
  for (const TPlaced& p : placed) {
    painter->resetTransform();
    painter->translate(X0, p.y);
    p.doc->drawContents(painter);
  }
  painter->restore();
}
