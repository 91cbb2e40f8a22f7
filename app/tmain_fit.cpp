// The window side of the Fit 1, Fit 2, Fresnel and Auto fit workflows: a
// click hands the pick lines' positions to the controller
// (fit::workflow::TFitWorkflows), the chart takes the change it answers
// (app::fitview::TFitView) and the buttons show its state. The text over the plot
// is composed by fit::overlaytext::LINES, placed by chart::PLACEOVERLAY and
// measured and painted here.
#include <QTextDocument>
#include <algorithm>

#include "app/dialogs.h"
#include "app/tmain.h"
#include "fit/overlaytext.h"

using app::controls::clRed;
using app::controls::clSilver;

void Tmain::INITFIT() { fits_.FitState().RESETFIT(); }

void Tmain::GETFITINTERVAL() {
  fits_.FitState().GETFITINTERVAL(meas_, IChart->ChartConstantLine1->Position(),
                                  IChart->ChartConstantLine2->Position());
}

void Tmain::FITP() {
  fits_.FITP();
  fitView().SHOWCURVES();
}

fit::workflow::TPICKS Tmain::picks() const {
  const chart::TIChart* c = IChart;
  return {c->ChartConstantLine1->Position(), c->ChartConstantLine2->Position(),
          c->ChartConstantLine3->Position(), c->XMin(), c->XMax()};
}

void Tmain::SHOWWORKFLOWS() {
  const std::pair<app::controls::TCDButton*, fit::workflow::TBUTTON> buttons[] = {
      {FitButton, fits_.Fit1Button()},
      {FitButton2, fits_.Fit2Button()},
      {FresnelButton, fits_.FresnelButton()}};
  QWidget* escs[] = {FitescButton, FitescButton2, FresnelescButton};
  for (int k = 0; k < 3; ++k) {
    const fit::workflow::TBUTTON& b = buttons[k].second;
    buttons[k].first->SetCaption(b.caption);
    buttons[k].first->SetColor(b.face == fit::workflow::TFACE::Red ? clRed : clSilver);
    escs[k]->setVisible(b.escShown);
  }
  getposButton->setVisible(fits_.GetPositionOffered());
  fitView().SHOWCURVES();
  SETAUTOFITBUTTON();
  renderResiduals();
  SHOWFITFOLDER();
}

void Tmain::SHOWFITFOLDER() { FitFolderButton->setEnabled(fits_.FitFolderOffered()); }

bool Tmain::AUTOFITALLOWED() const { return fits_.AutoFitOffered(); }

void Tmain::SETAUTOFITBUTTON() { AutofitButton->setEnabled(AUTOFITALLOWED()); }

void Tmain::renderFitCurves() { fitView().FITCURVES(); }
void Tmain::renderFresnel() { fitView().FRESNEL(); }
void Tmain::renderEdgeFit() { fitView().EDGEFIT(); }
void Tmain::renderResiduals() { fitView().RESIDUALS(); }

void Tmain::FitFolderButtonClick() {
  if (!FitFolderButton->isEnabled()) return;
  const QString folder = dialogs_.SelectDirectory(this, QStringLiteral("Fit folder"), meas_.SAVEDIRECTORY);
  if (folder.isEmpty()) return;
  // One table at a time: a new folder replaces the old table.
  delete fitFolder_;
  fit::autofit::TOPTIONS options;
  options.lambdaNm = LAMBDA();
  options.distMm = DISTANCE();
  fitFolder_ = new app::fitfolder::TFitFolder(folder, options, dialogs_, this);
  fitFolder_->setWindowFlag(Qt::Window);
  // A row opens its profile with its automatic fit, as in the table.
  connect(fitFolder_, &app::fitfolder::TFitFolder::OpenProfile, this, [this](const QString& path) {
    OPENFROMOUTSIDE(path);
    if (AUTOFITALLOWED()) AutofitButtonClick();
  });
}

void Tmain::RESETWORKFLOWS() {
  fits_.Reset();
  showReset();
}

void Tmain::showReset() {
  fitView().RESET();
  SHOWWORKFLOWS();
}

void Tmain::showClick(const fit::workflow::TCHANGE& change) {
  if (!change.done) return;
  fitView().APPLY(change);
  SHOWWORKFLOWS();
  if (change.finished)
    REDRAW();
  else
    IChart->replot();
}

void Tmain::FitButtonClick() { showClick(fits_.Fit1Click(picks())); }

void Tmain::FitButton2Click() { showClick(fits_.Fit2Click(picks())); }

void Tmain::FresnelButtonClick() { showClick(fits_.FresnelClick(picks())); }

void Tmain::FitescButtonClick() {
  fits_.Fit1Esc();
  showReset();
  REDRAW();
}

void Tmain::FitescButton2Click() {
  fits_.Fit2Esc();
  showReset();
  REDRAW();
}

void Tmain::FresnelescButtonClick() {
  fits_.FresnelEsc();
  showReset();
  REDRAW();
}

void Tmain::AutofitButtonClick() {
  if (!AUTOFITALLOWED()) return;
  // A finished workflow on the chart gives way to the automatic fit.
  RESETWORKFLOWS();
  fit::autofit::TOPTIONS options;
  options.lambdaNm = LAMBDA();
  options.distMm = DISTANCE();
  fits_.AutoFit(IChart->XMin(), IChart->XMax(), options);
  SHOWWORKFLOWS();
  REDRAW();
}

std::vector<Tmain::TOverlayLine> Tmain::OVERLAYTEXT() const {
  fit::overlaytext::TSHOWN shown = fits_.OverlayShown();
  shown.slitCurve = IChart->FitIChartLineSeries->Active();
  shown.lambdaNm = LAMBDA();
  shown.distMm = DISTANCE();
  shown.refusals = EXPERIMENTREFUSALS();
  shown.caption = exportCaption_;
  std::vector<TOverlayLine> out;
  for (const fit::overlaytext::TLINE& l : fit::overlaytext::LINES(shown)) {
    switch (l.ink) {
      case fit::overlaytext::TINK::FORMULA: out.push_back({l.html, IChart->TitleColor, true}); break;
      case fit::overlaytext::TINK::TEXT: out.push_back({l.html, QColor(0x20, 0x20, 0x20), false}); break;
      case fit::overlaytext::TINK::WARNING: out.push_back({l.html, QColor(0xB0, 0x00, 0x00), false}); break;
      case fit::overlaytext::TINK::CAPTION: out.push_back({l.html, QColor(0x40, 0x40, 0x40), false}); break;
    }
  }
  return out;
}

void Tmain::IChartAfterDraw(QCPPainter* painter) {
  const std::vector<TOverlayLine> lines = OVERLAYTEXT();
  if (lines.empty()) return;
  const app::fitview::TFONTS fonts = app::fitview::OVERLAYFONTS(painter->font(), IChart->TitleFont);
  const QString caption = exportCaption_.toHtmlEscaped();
  const int room = chart::OVERLAYWRAP(IChart->width()), narrow = chart::OVERLAYNARROW(IChart->width());
  // Two blocks, each on a translucent white backing that keeps it readable
  // over data points: the formula lines where they were always written, and
  // the added lines, laid out as they are and narrower (L₁ under k₁, long
  // warnings wrapped), placed where they hide the fewest samples.
  const app::fitview::TTEXT written =
      app::fitview::LAYOUT(chart::OVERLAYPARTS(lines, true, false, caption), fonts, room);
  std::vector<app::fitview::TTEXT> added;
  added.push_back(app::fitview::LAYOUT(chart::OVERLAYPARTS(lines, false, false, caption), fonts, room));
  if (narrow != room)
    added.push_back(app::fitview::LAYOUT(chart::OVERLAYPARTS(lines, false, true, caption), fonts, narrow));
  std::vector<chart::TTEXTBLOCK> sizes;
  sizes.reserve(added.size());
  for (const app::fitview::TTEXT& t : added) sizes.push_back(t.size);
  const std::vector<QPoint> samples =
      added.front().size.lines > 0 ? fitView().SAMPLEPIXELS() : std::vector<QPoint>();
  const chart::TOVERLAYPLACE at =
      chart::PLACEOVERLAY(IChart->axisRect()->rect(), written.size, sizes, samples);

  painter->save();
  painter->resetTransform();
  painter->setPen(Qt::NoPen);
  painter->setBrush(QColor(255, 255, 255, 200));
  if (at.joined) {
    // One backing for both, as one block of text.
    painter->drawRoundedRect(QRectF(at.formulaRect.united(at.resultRect)), 3, 3);
  } else {
    if (!at.formulaRect.isNull()) painter->drawRoundedRect(QRectF(at.formulaRect), 3, 3);
    if (!at.resultRect.isNull()) painter->drawRoundedRect(QRectF(at.resultRect), 3, 3);
  }
  app::fitview::PAINT(painter, written, QPoint(chart::OVERLAYX0, chart::OVERLAYY0));
  app::fitview::PAINT(painter, added[at.resultLayout], at.resultAt);
  painter->restore();
  lastResultRect_ = at.resultRect;
}
