// The Fit 1, Fit 2 and Fresnel workflows, their curves and the formula text.
// Each workflow keeps its state in its button's caption: a click confirms the
// pick the caption names, reads the marker line the user dragged, and places
// the line for the next pick.
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <memory>

#include "fit/fitresult.h"
#include "fit/fitunit.h"
#include "state/mainunit.h"
#include "app/tmain.h"

using namespace mainunit;
using namespace fitunit;
using controls::clRed;
using controls::clSilver;

void Tmain::INITFIT() {
  fitunit::INITFIT();
  LOADFRESNEL();
}

void Tmain::CLEARFITFLAGS() {
  FIT1B = false;
  FIT2B = false;
  FRESNELB = false;
}

void Tmain::GETFITINTERVAL() {
  fitunit::GETFITINTERVAL(IChart->ChartConstantLine1->Position(), IChart->ChartConstantLine2->Position());
}

void Tmain::FITP() {
  fitunit::FITP();
  IChart->FitIChartLineSeries->SetActive(true);
  if (FIT2B) IChart->FitIChartLineSeries1->SetActive(true);
}

void Tmain::beginFitPicks(controls::TCDButton* button, controls::TCDButton* escButton) {
  chart::TIChart* c = IChart;
  const double xmin = c->XMin(), xmax = c->XMax(), w = xmax - xmin;
  c->FitIChartLineSeries->Clear();
  c->FitIChartLineSeries1->Clear();
  c->FresnelChartLineSeries->Clear();
  button->SetCaption(QStringLiteral("Select interval"));
  c->SetPickLines(true, true, false);
  button->SetColor(clRed);
  escButton->show();
  getposButton->hide();
  c->ChartConstantLine1->SetPosition(xmin + 0.1 * w);
  c->ChartConstantLine2->SetPosition(xmax - 0.1 * w);
}

void Tmain::confirmFitInterval(controls::TCDButton* button) {
  chart::TIChart* c = IChart;
  GETFITINTERVAL();
  button->SetCaption(QStringLiteral("Select maxpos"));
  c->SetPickLines(true, false, false);
  c->ChartConstantLine1->SetPosition((c->XMin() + c->XMax()) * 0.5);
}

void Tmain::idleFitButtons() {
  FitescButton->hide();
  FitButton->SetCaption(QStringLiteral("Fit 1"));
  FitButton->SetColor(clSilver);
  FitButton2->SetCaption(QStringLiteral("Fit 2"));
  FitButton2->SetColor(clSilver);
  FitescButton2->hide();
}

void Tmain::FitButtonClick() {
  if (DATANUM == 0 || RUNNING || FIT2B || FRESNELB) return;
  chart::TIChart* c = IChart;
  const double xmin = c->XMin(), xmax = c->XMax();
  const QString caption = FitButton->Caption();
  if (caption == QLatin1String("Fit 1")) {
    FitButton2->SetCaption(QStringLiteral("Fit 2"));
    FitButton2->SetColor(clSilver);
    FitescButton2->hide();
    FIT1B = true;
    FIT2B = false;
    FRESNELB = false;
    beginFitPicks(FitButton, FitescButton);
  } else if (caption == QLatin1String("Select interval")) {
    confirmFitInterval(FitButton);
  } else if (caption == QLatin1String("Select maxpos")) {
    FITXMAX = c->ChartConstantLine1->Position();
    const int32_t i = GETPOS();
    FitButton->SetCaption(QStringLiteral("Select maxvalue"));
    c->SetPickLines(false, false, true);
    c->ChartConstantLine3->SetPosition(DATA_LIST[i].I);
  } else if (caption == QLatin1String("Select maxvalue")) {
    FITIMAX = c->ChartConstantLine3->Position();
    FitButton->SetCaption(QStringLiteral("Select minpos"));
    c->SetPickLines(true, false, false);
    // One tenth of the sum of the range ends (not of the width).
    c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() + 0.1 * (xmin + xmax));
  } else if (caption == QLatin1String("Select minpos")) {
    FITXMIN = c->ChartConstantLine1->Position();
    const int32_t i = GETPOS();
    B[4] = DATA_LIST[i].I;
    FITIMAX = FITIMAX - B[4];
    FitButton->SetCaption(QStringLiteral("Fit 1"));
    FitButton->SetColor(clSilver);
    c->SetPickLines(false, false, false);
    B[3] = FITXMAX;
    const double d = std::fabs(FITXMAX - FITXMIN);
    B[2] = d > 1e-6 ? M_PI / d : 1000000;
    B[1] = FITIMAX;
    B[5] = B[2];
    FITP();
    REDRAW();
    return;
  } else {
    return;
  }
  c->replot();
}

void Tmain::FitButton2Click() {
  if (DATANUM == 0 || RUNNING || FIT1B || FRESNELB) return;
  chart::TIChart* c = IChart;
  const double xmin = c->XMin(), xmax = c->XMax();
  const QString caption = FitButton2->Caption();
  if (caption == QLatin1String("Fit 2")) {
    FitButton->SetCaption(QStringLiteral("Fit 1"));
    FitButton->SetColor(clSilver);
    FitescButton->hide();
    FIT1B = false;
    FRESNELB = false;
    FIT2B = true;
    beginFitPicks(FitButton2, FitescButton2);
  } else if (caption == QLatin1String("Select interval")) {
    confirmFitInterval(FitButton2);
  } else if (caption == QLatin1String("Select maxpos")) {
    FITXMAX = c->ChartConstantLine1->Position();
    const int32_t i = GETPOS();
    FITIMAX = DATA_LIST[i].I;
    FitButton2->SetCaption(QStringLiteral("Select min1"));
    c->SetPickLines(true, false, false);
    c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() + 0.1 * (xmin + xmax));
  } else if (caption == QLatin1String("Select min1")) {
    FITXMIN = c->ChartConstantLine1->Position();
    // The background is the first sample of the interval, not a picked point.
    B[4] = DATA_LIST[NN0].I;
    c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() + 10);
    FitButton2->SetCaption(QStringLiteral("Select min2"));
  } else if (caption == QLatin1String("Select min2")) {
    FITXMIN2 = c->ChartConstantLine1->Position();
    FitButton2->SetCaption(QStringLiteral("Fit 2"));
    FitButton2->SetColor(clSilver);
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
  } else {
    return;
  }
  c->replot();
}

namespace {
// Ends a workflow: every line and curve hidden (their points stay).
void hideFitDisplay(chart::TIChart* c) {
  c->HideMarksAndFits();
  c->FresnelChartLineSeries->SetActive(false);
}
}  // namespace

void Tmain::FitescButtonClick() {
  hideFitDisplay(IChart);
  FitescButton->hide();
  getposButton->show();
  FitButton->SetCaption(QStringLiteral("Fit 1"));
  FitButton->SetColor(clSilver);
  FIT1B = false;
  REDRAW();
}

void Tmain::FitescButton2Click() {
  hideFitDisplay(IChart);
  FitescButton2->hide();
  getposButton->show();
  FitButton2->SetCaption(QStringLiteral("Fit 2"));
  FitButton2->SetColor(clSilver);
  FIT2B = false;
  REDRAW();
}

void Tmain::FresnelButtonClick() {
  if (DATANUM == 0 || RUNNING || FIT2B || FIT1B) return;
  chart::TIChart* c = IChart;
  const double xmin = c->XMin(), xmax = c->XMax(), w = xmax - xmin;
  const QString caption = FresnelButton->Caption();
  if (caption == QLatin1String("Fresnel")) {
    FRESNELB = true;
    c->FitIChartLineSeries->Clear();
    c->FitIChartLineSeries1->Clear();
    c->FresnelChartLineSeries->Clear();
    FresnelButton->SetCaption(QStringLiteral("Select maxp1"));
    c->ChartConstantLine1->SetActive(true);
    FresnelButton->SetColor(clRed);
    FresnelescButton->show();
    getposButton->hide();
    c->ChartConstantLine1->SetPosition(xmin + 0.1 * w);
    c->ChartConstantLine2->SetPosition(xmax - 0.1 * w);
    c->FresnelChartLineSeries->SetActive(true);
  } else if (caption == QLatin1String("Select maxp1")) {
    FRESNELX1 = c->ChartConstantLine1->Position();
    const int32_t i = GETPOS();
    FRESNELY1 = DATA_LIST[i].I;
    FresnelButton->SetCaption(QStringLiteral("Select maxp2"));
    c->SetPickLines(true, false, false);
    c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() + 0.1 * (xmin + xmax));
  } else if (caption == QLatin1String("Select maxp2")) {
    FRESNELX2 = c->ChartConstantLine1->Position();
    FresnelButton->SetCaption(QStringLiteral("Select bg."));
    c->SetPickLines(true, false, false);
    c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() - 0.2 * (xmin + xmax));
  } else if (caption == QLatin1String("Select bg.")) {
    const int32_t i = GETPOS();
    FRESNELZERO = DATA_LIST[i].I;
    FresnelButton->SetCaption(QStringLiteral("Fresnel"));
    FresnelButton->SetColor(clSilver);
    c->SetPickLines(false, false, false);
    FRESNELMATCH();
    REDRAW();
    return;
  } else {
    return;
  }
  c->replot();
}

void Tmain::FresnelescButtonClick() {
  hideFitDisplay(IChart);
  FresnelescButton->hide();
  getposButton->show();
  FresnelButton->SetCaption(QStringLiteral("Fresnel"));
  FresnelButton->SetColor(clSilver);
  FRESNELB = false;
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
    if (FIT1B || FIT2B) {
      const fitresult::TRESULT r = fitresult::CURRENT(LAMBDA(), DISTANCE());
      const QLocale loc;
      for (const QString& l : fitresult::RESULTLINES(r, loc))
        out.push_back({l, QColor(0x20, 0x20, 0x20), false});
      for (const QString& l : fitresult::WARNINGS(r, loc))
        out.push_back({l, QColor(0xB0, 0x00, 0x00), false});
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
