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

void Tmain::INITFIT() { fits_.fitState().RESETFIT(); }

void Tmain::GETFITINTERVAL() {
  fits_.fitState().GETFITINTERVAL(meas_, IChart->ChartConstantLine1->position(),
                                  IChart->ChartConstantLine2->position());
}

void Tmain::FITP() {
  fits_.FITP();
  fitView().SHOWCURVES();
}

fit::workflow::TPICKS Tmain::picks() const {
  const chart::TIChart* c = IChart;
  return {c->ChartConstantLine1->position(), c->ChartConstantLine2->position(),
          c->ChartConstantLine3->position(), c->xMin(), c->xMax()};
}

void Tmain::SHOWWORKFLOWS() {
  const std::pair<app::controls::TCDButton*, fit::workflow::TBUTTON> buttons[] = {
      {FitButton, fits_.fit1Button()},
      {FitButton2, fits_.fit2Button()},
      {FresnelButton, fits_.FresnelButton()}};
  QWidget* escs[] = {FitescButton, FitescButton2, FresnelescButton};
  for (int k = 0; k < 3; ++k) {
    const fit::workflow::TBUTTON& b = buttons[k].second;
    buttons[k].first->setCaption(b.caption);
    buttons[k].first->setColor(b.face == fit::workflow::TFACE::Red ? clRed : clSilver);
    escs[k]->setVisible(b.escShown);
  }
  getposButton->setVisible(fits_.getPositionOffered());
  fitView().SHOWCURVES();
  SETAUTOFITBUTTON();
  renderResiduals();
  SHOWFITFOLDER();
}

void Tmain::SHOWFITFOLDER() { FitFolderButton->setEnabled(fits_.fitFolderOffered()); }

bool Tmain::AUTOFITALLOWED() const { return fits_.autoFitOffered(); }

void Tmain::SETAUTOFITBUTTON() { AutofitButton->setEnabled(AUTOFITALLOWED()); }

void Tmain::renderFitCurves() { fitView().FITCURVES(); }
void Tmain::renderFresnel() { fitView().FRESNEL(); }
void Tmain::renderEdgeFit() { fitView().EDGEFIT(); }
void Tmain::renderResiduals() { fitView().RESIDUALS(); }

void Tmain::FitFolderButtonClick() {
  if (!FitFolderButton->isEnabled()) return;
  const QString folder = dialogs_.selectDirectory(this, QStringLiteral("Fit folder"), meas_.SAVEDIRECTORY);
  if (folder.isEmpty()) return;
  // One table at a time: a new folder replaces the old table.
  delete fitFolder_;
  fit::autofit::TOPTIONS options;
  options.lambdaNm = LAMBDA();
  options.distMm = DISTANCE();
  options.apertureMm = APERTURE();
  fitFolder_ = new app::fitfolder::TFitFolder(folder, options, dialogs_, this);
  fitFolder_->setWindowFlag(Qt::Window);
  // A row opens its profile with its automatic fit, as in the table.
  connect(fitFolder_, &app::fitfolder::TFitFolder::openProfile, this, [this](const QString& path) {
    OPENFROMOUTSIDE(path);
    if (AUTOFITALLOWED()) AutofitButtonClick();
  });
}

void Tmain::RESETWORKFLOWS() {
  fits_.reset();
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

// Each click of a fit dialogue may be its fitting one: the fits average over
// the sensor's aperture as set at that click.
void Tmain::FitButtonClick() {
  fits_.setAperture(APERTURE());
  showClick(fits_.Fit1Click(picks()));
}

void Tmain::FitButton2Click() {
  fits_.setAperture(APERTURE());
  showClick(fits_.Fit2Click(picks()));
}

void Tmain::FresnelButtonClick() {
  fits_.setAperture(APERTURE());
  showClick(fits_.FresnelClick(picks()));
}

void Tmain::FitescButtonClick() {
  fits_.fit1Esc();
  showReset();
  REDRAW();
}

void Tmain::FitescButton2Click() {
  fits_.fit2Esc();
  showReset();
  REDRAW();
}

void Tmain::FresnelescButtonClick() {
  fits_.fresnelEsc();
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
  options.apertureMm = APERTURE();
  fits_.autoFit(IChart->xMin(), IChart->xMax(), options);
  SHOWWORKFLOWS();
  REDRAW();
}

std::vector<Tmain::TOverlayLine> Tmain::OVERLAYTEXT() const {
  fit::overlaytext::TSHOWN shown = fits_.overlayShown();
  shown.slitCurve = IChart->FitIChartLineSeries->active();
  shown.lambdaNm = LAMBDA();
  shown.distMm = DISTANCE();
  shown.refusals = EXPERIMENTREFUSALS();
  shown.apertureRefusal = experiment_->APERTUREREFUSAL();
  shown.caption = exportCaption_;
  std::vector<TOverlayLine> out;
  for (const fit::overlaytext::TLINE& l : fit::overlaytext::LINES(shown)) {
    switch (l.ink) {
      case fit::overlaytext::TINK::FORMULA: out.push_back({l.html, IChart->titleColor, true}); break;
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
  const app::fitview::TFONTS fonts = app::fitview::OVERLAYFONTS(painter->font(), IChart->titleFont);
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
