// The Fit 1, Fit 2 and Fresnel workflows, their curves and the formula text.
// Each workflow is a state: a click confirms the pick its step names, reads
// the marker line the user dragged, places the line for the next pick and
// moves to the next step; the button's caption and face follow the step.
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/dialogs.h"
#include "app/tmain.h"
#include "fit/autofit.h"
#include "fit/edgefit.h"
#include "fit/fitresult.h"
#include "fit/fitunit.h"
#include "state/measurement.h"

using controls::clRed;
using controls::clSilver;
using state::BBS;
using state::DATA_T;

void Tmain::INITFIT() { fit_.RESETFIT(); }

void Tmain::GETFITINTERVAL() {
  fit_.GETFITINTERVAL(meas_, IChart->ChartConstantLine1->Position(), IChart->ChartConstantLine2->Position());
}

void Tmain::FITP() {
  fit_.FITP(meas_);
  // The result lines and the CSV show this fit until the workflow is reset
  // or a new dialogue starts.
  shownResult_ = fit_.RESULT;
  hasResult_ = true;
  IChart->FitIChartLineSeries->SetActive(true);
  if (fit_.FIT2B) IChart->FitIChartLineSeries1->SetActive(true);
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
  // The automatic fit is removed with the first Fit Esc. (beside Fit 1).
  FitescButton->setVisible(fit1Step_ != TFit1Step::Idle || autoShown_);
  FitButton2->SetCaption(fit2Caption(fit2Step_));
  const bool picking2 = fit2Step_ != TFit2Step::Idle && fit2Step_ != TFit2Step::Shown;
  FitButton2->SetColor(picking2 ? clRed : clSilver);
  FitescButton2->setVisible(fit2Step_ != TFit2Step::Idle);
  FresnelButton->SetCaption(fresnelCaption(fresnelStep_));
  const bool pickingF = fresnelStep_ != TFresnelStep::Idle && fresnelStep_ != TFresnelStep::Shown;
  FresnelButton->SetColor(pickingF ? clRed : clSilver);
  FresnelescButton->setVisible(fresnelStep_ != TFresnelStep::Idle);
  fit_.FIT1B = fit1Step_ != TFit1Step::Idle;
  fit_.FIT2B = fit2Step_ != TFit2Step::Idle;
  fit_.FRESNELB = fresnelStep_ != TFresnelStep::Idle;
  SETAUTOFITBUTTON();
  renderResiduals();
  SHOWFITFOLDER();
}

void Tmain::SHOWFITFOLDER() { FitFolderButton->setEnabled(!acq_->RUNNING() && !PICKING()); }

bool Tmain::PICKING() const {
  return (fit1Step_ != TFit1Step::Idle && fit1Step_ != TFit1Step::Shown) ||
         (fit2Step_ != TFit2Step::Idle && fit2Step_ != TFit2Step::Shown) ||
         (fresnelStep_ != TFresnelStep::Idle && fresnelStep_ != TFresnelStep::Shown);
}

void Tmain::FitFolderButtonClick() {
  if (!FitFolderButton->isEnabled()) return;
  const QString folder = dialogs_.SelectDirectory(this, QStringLiteral("Fit folder"), meas_.SAVEDIRECTORY);
  if (folder.isEmpty()) return;
  // One table at a time: a new folder replaces the old table.
  delete fitFolder_;
  autofit::TOPTIONS options;
  options.lambdaNm = LAMBDA();
  options.distMm = DISTANCE();
  fitFolder_ = new fitfolder::TFitFolder(folder, options, dialogs_, this);
  fitFolder_->setWindowFlag(Qt::Window);
  // A row opens its profile with its automatic fit, as in the table.
  connect(fitFolder_, &fitfolder::TFitFolder::OpenProfile, this, [this](const QString& path) {
    OPENFROMOUTSIDE(path);
    if (AUTOFITALLOWED()) AutofitButtonClick();
  });
}

void Tmain::RESETWORKFLOWS() {
  chart::TIChart* c = IChart;
  c->HideMarksAndFits();
  // The Fresnel pattern belongs to the profile it was matched to.
  c->FresnelChartLineSeries->Clear();
  c->FresnelChartLineSeries->SetActive(false);
  c->EdgeFitChartLineSeries->Clear();
  c->EdgeFitChartLineSeries->SetActive(false);
  fit1Step_ = TFit1Step::Idle;
  fit2Step_ = TFit2Step::Idle;
  fresnelStep_ = TFresnelStep::Idle;
  hasResult_ = false;
  autoShown_ = false;
  c->HideResiduals();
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
  dropAutoFit();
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
  if (meas_.DATANUM == 0 || acq_->RUNNING() || fit_.FIT2B || fit_.FRESNELB) return;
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
      fit_.FITXMAX = c->ChartConstantLine1->Position();
      const int32_t i = GETPOS();
      fit1Step_ = TFit1Step::MaxValue;
      c->SetPickLines(false, false, true);
      c->ChartConstantLine3->SetPosition(meas_.DATA_LIST[i].I);
      break;
    }
    case TFit1Step::MaxValue:
      fit_.FITIMAX = c->ChartConstantLine3->Position();
      fit1Step_ = TFit1Step::MinPos;
      c->SetPickLines(true, false, false);
      // One tenth of the sum of the range ends (not of the width).
      c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() + 0.1 * (xmin + xmax));
      break;
    case TFit1Step::MinPos: {
      fit_.FITXMIN = c->ChartConstantLine1->Position();
      const int32_t i = GETPOS();
      fit_.B[4] = meas_.DATA_LIST[i].I;
      fit_.FITIMAX = fit_.FITIMAX - fit_.B[4];
      fit1Step_ = TFit1Step::Shown;
      SHOWWORKFLOWS();
      c->SetPickLines(false, false, false);
      fit_.B[3] = fit_.FITXMAX;
      const double d = std::fabs(fit_.FITXMAX - fit_.FITXMIN);
      fit_.B[2] = d > 1e-6 ? M_PI / d : 1000000;
      fit_.B[1] = fit_.FITIMAX;
      fit_.B[5] = fit_.B[2];
      FITP();
      REDRAW();
      return;
    }
  }
  SHOWWORKFLOWS();
  c->replot();
}

void Tmain::FitButton2Click() {
  if (meas_.DATANUM == 0 || acq_->RUNNING() || fit_.FIT1B || fit_.FRESNELB) return;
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
      fit_.FITXMAX = c->ChartConstantLine1->Position();
      const int32_t i = GETPOS();
      fit_.FITIMAX = meas_.DATA_LIST[i].I;
      fit2Step_ = TFit2Step::Min1;
      c->SetPickLines(true, false, false);
      c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() + 0.1 * (xmin + xmax));
      break;
    }
    case TFit2Step::Min1:
      fit_.FITXMIN = c->ChartConstantLine1->Position();
      // The background is the first sample of the interval, not a picked point.
      fit_.B[4] = meas_.DATA_LIST[fit_.NN0].I;
      c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() + 10);
      fit2Step_ = TFit2Step::Min2;
      break;
    case TFit2Step::Min2: {
      fit_.FITXMIN2 = c->ChartConstantLine1->Position();
      fit2Step_ = TFit2Step::Shown;
      SHOWWORKFLOWS();
      c->SetPickLines(false, false, false);
      fit_.B[3] = fit_.FITXMAX;
      const double d1 = std::fabs(fit_.FITXMAX - fit_.FITXMIN);
      fit_.B[5] = d1 > 1e-6 ? 0.5 * M_PI / d1 : 1000000;
      const double d2 = std::fabs(fit_.FITXMAX - fit_.FITXMIN2);
      fit_.B[2] = d2 > 1e-6 ? M_PI / d2 : 1000000;
      fit_.B[1] = fit_.FITIMAX - fit_.B[4];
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
  if (meas_.DATANUM == 0 || acq_->RUNNING() || fit_.FIT2B || fit_.FIT1B) return;
  chart::TIChart* c = IChart;
  const double xmin = c->XMin(), xmax = c->XMax(), w = xmax - xmin;
  switch (fresnelStep_) {
    case TFresnelStep::Idle:
    case TFresnelStep::Shown:
      fresnelStep_ = TFresnelStep::MaxP1;
      hasResult_ = false;
      dropAutoFit();
      c->FitIChartLineSeries->Clear();
      c->FitIChartLineSeries1->Clear();
      c->FresnelChartLineSeries->Clear();
      c->EdgeFitChartLineSeries->Clear();
      c->EdgeFitChartLineSeries->SetActive(false);
      c->ChartConstantLine1->SetActive(true);
      getposButton->hide();
      c->ChartConstantLine1->SetPosition(xmin + 0.1 * w);
      c->ChartConstantLine2->SetPosition(xmax - 0.1 * w);
      c->FresnelChartLineSeries->SetActive(true);
      break;
    case TFresnelStep::MaxP1: {
      fit_.FRESNELX1 = c->ChartConstantLine1->Position();
      const int32_t i = GETPOS();
      fit_.FRESNELY1 = meas_.DATA_LIST[i].I;
      fresnelStep_ = TFresnelStep::MaxP2;
      c->SetPickLines(true, false, false);
      c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() + 0.1 * (xmin + xmax));
      break;
    }
    case TFresnelStep::MaxP2:
      fit_.FRESNELX2 = c->ChartConstantLine1->Position();
      fresnelStep_ = TFresnelStep::Bg;
      c->SetPickLines(true, false, false);
      c->ChartConstantLine1->SetPosition(c->ChartConstantLine1->Position() - 0.2 * (xmin + xmax));
      break;
    case TFresnelStep::Bg: {
      const int32_t i = GETPOS();
      fit_.FRESNELZERO = meas_.DATA_LIST[i].I;
      fresnelStep_ = TFresnelStep::Shown;
      SHOWWORKFLOWS();
      c->SetPickLines(false, false, false);
      fit_.FRESNELMATCH();
      // The match is drawn, then the least-squares fit starts from it.
      FITEDGE();
      REDRAW();
      return;
    }
  }
  SHOWWORKFLOWS();
  c->replot();
}

void Tmain::FITEDGE() {
  chart::TIChart* c = IChart;
  // The samples inside the X range shown.
  edgefit::TINPUT in;
  const double xmin = std::min(c->XMin(), c->XMax()), xmax = std::max(c->XMin(), c->XMax());
  for (int32_t i = 1; i <= meas_.DATANUM; ++i)
    if (meas_.DATA_LIST[i].X >= xmin && meas_.DATA_LIST[i].X <= xmax) {
      in.X.push_back(meas_.DATA_LIST[i].X);
      in.Y.push_back(meas_.DATA_LIST[i].I);
    }
  edgeXlo_ = xmin;
  edgeXhi_ = xmax;
  in.start = edgefit::FROMPICKS(fit_.FRESNELX1, fit_.FRESNELY1, fit_.FRESNELX2, fit_.FRESNELZERO);
  const fitcore::TOUTPUT out = edgefit::FIT(in);
  shownResult_ = out.result;
  hasResult_ = true;
  for (int k = 0; k <= 5; ++k) edgeB_[k] = out.B[k];
  edgeSide_ = in.start.side;
  // A refused fit draws no curve; its lines say why.
  c->EdgeFitChartLineSeries->SetActive(out.result.valid);
}

bool Tmain::edgeFitShown() const {
  return fresnelStep_ == TFresnelStep::Shown && hasResult_ && shownResult_.kind == fitresult::TKIND::EDGE;
}

void Tmain::renderEdgeFit() {
  chart::TIChart* c = IChart;
  if (!c->EdgeFitChartLineSeries->Active()) return;
  c->EdgeFitChartLineSeries->Clear();
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  for (int k = 1; k <= 5; ++k) b[k] = edgeB_[k];
  const nlfit::TREGFUNC f = fitcore::MODELFUNC(fitcore::TMODEL::EDGE, edgeSide_);
  // At the measured positions inside the range, in increasing X.
  std::vector<double> xs;
  xs.reserve(static_cast<size_t>(meas_.DATANUM));
  for (int32_t i = 1; i <= meas_.DATANUM; ++i) xs.push_back(meas_.DATA_LIST[i].X);
  std::sort(xs.begin(), xs.end());
  for (double x : xs) {
    const double y = f(x, b);
    if (c->InRanges(x, y)) c->EdgeFitChartLineSeries->Add(x, y);
  }
}

bool Tmain::AUTOFITALLOWED() const { return meas_.DATANUM > 0 && !acq_->RUNNING() && !PICKING(); }

void Tmain::SETAUTOFITBUTTON() { AutofitButton->setEnabled(AUTOFITALLOWED()); }

void Tmain::AutofitButtonClick() {
  if (!AUTOFITALLOWED()) return;
  // A finished workflow on the chart gives way to the automatic fit.
  RESETWORKFLOWS();
  chart::TIChart* c = IChart;
  const double xmin = std::min(c->XMin(), c->XMax()), xmax = std::max(c->XMin(), c->XMax());
  autoX_.clear();
  autoY_.clear();
  for (int32_t i = 1; i <= meas_.DATANUM; ++i)
    if (meas_.DATA_LIST[i].X >= xmin && meas_.DATA_LIST[i].X <= xmax) {
      autoX_.push_back(meas_.DATA_LIST[i].X);
      autoY_.push_back(meas_.DATA_LIST[i].I);
    }
  autofit::TOPTIONS options;
  options.lambdaNm = LAMBDA();
  options.distMm = DISTANCE();
  auto_ = autofit::FIT(autoX_, autoY_, options);
  autoShown_ = true;
  hasResult_ = auto_.model != autofit::TFOUND::NONE;
  if (hasResult_) shownResult_ = auto_.fit.result;
  // The formula lines of a slit fit, written from the fit module's state as
  // Fit 1 / Fit 2 write them: its parameters and model flag set to this fit
  // for the moment, then given back to the dialogues.
  autoFormula_.clear();
  if (auto_.model == autofit::TFOUND::SINGLE || auto_.model == autofit::TFOUND::DOUBLE) {
    double kept[6];
    for (int k = 1; k <= 5; ++k) {
      kept[k] = fit_.B[k];
      fit_.B[k] = auto_.fit.B[k];
    }
    const bool keptFit2 = fit_.FIT2B;
    const int32_t keptErr = fit_.FITERR;
    fit_.FIT2B = auto_.model == autofit::TFOUND::DOUBLE;
    fit_.FITERR = auto_.fit.result.err;
    autoFormula_ = fit_.OVERLAYLINES();
    for (int k = 1; k <= 5; ++k) fit_.B[k] = kept[k];
    fit_.FIT2B = keptFit2;
    fit_.FITERR = keptErr;
  }
  // A fit that did not converge draws no curve; its lines say why.
  c->FitIChartLineSeries->SetActive(auto_.ok());
  c->FitIChartLineSeries1->SetActive(auto_.ok() && autofit::ENVELOPEFUNC(auto_) != nullptr);
  SHOWWORKFLOWS();
  REDRAW();
}

void Tmain::dropAutoFit() {
  if (!autoShown_) return;
  autoShown_ = false;
  IChart->FitIChartLineSeries->SetActive(false);
  IChart->FitIChartLineSeries1->SetActive(false);
  IChart->HideResiduals();
}

void Tmain::renderResiduals() {
  chart::TIChart* c = IChart;
  std::vector<double> xs, rs;
  double s = 0;
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  auto residualsOf = [&](nlfit::TREGFUNC f, const double* params, double lo, double hi) {
    for (int k = 1; k <= 5; ++k) b[k] = params[k];
    for (int32_t i = 1; i <= meas_.DATANUM; ++i) {
      const double x = meas_.DATA_LIST[i].X;
      if (x >= lo && x <= hi) {
        xs.push_back(x);
        rs.push_back(meas_.DATA_LIST[i].I - f(x, b));
      }
    }
  };
  const bool slitShown = (fit1Step_ == TFit1Step::Shown || fit2Step_ == TFit2Step::Shown) && hasResult_;
  if (autoShown_) {
    if (auto_.ok()) {
      const auto [lo, hi] = std::minmax_element(autoX_.begin(), autoX_.end());
      residualsOf(autofit::MODELFUNC(auto_), auto_.fit.B, *lo, *hi);
      s = shownResult_.S;
    }
  } else if (slitShown) {
    // The samples the fit worked on (the data, not Fit 1's clipped copy).
    for (int32_t i = fit_.NN0 + 1; i <= fit_.NN1; ++i) {
      xs.push_back(meas_.DATA_LIST[i].X);
      rs.push_back(meas_.DATA_LIST[i].I - fit_.REGFUNC(meas_.DATA_LIST[i].X, fit_.B));
    }
    if (shownResult_.valid) s = shownResult_.S;
  } else if (edgeFitShown() && shownResult_.valid) {
    residualsOf(fitcore::MODELFUNC(fitcore::TMODEL::EDGE, edgeSide_), edgeB_, edgeXlo_, edgeXhi_);
    s = shownResult_.S;
  } else if (fresnelStep_ == TFresnelStep::Shown && fit_.FRESNELSCALE != 0) {
    // The match alone: the table interpolated at each sample it covers.
    // Over the X range shown, as the edge fit.
    const double lo = std::min(c->XMin(), c->XMax()), hi = std::max(c->XMin(), c->XMax());
    for (int32_t i = 1; i <= meas_.DATANUM; ++i) {
      const double x = meas_.DATA_LIST[i].X;
      if (x < lo || x > hi) continue;
      const double v = (x + fit_.FRESNELSHIFT) / fit_.FRESNELSCALE;
      const double* first = fit_.FRESNEL_X.data() + 1;
      const double* end = fit_.FRESNEL_X.data() + fit_.FRESNELNUM + 1;
      const double* above = std::lower_bound(first, end, v);
      if (above == first || above == end) continue;
      const int32_t j = static_cast<int32_t>(above - fit_.FRESNEL_X.data());
      const double t = (v - fit_.FRESNEL_X[j - 1]) / (fit_.FRESNEL_X[j] - fit_.FRESNEL_X[j - 1]);
      const double y = fit_.FRESNEL_Y[j - 1] + t * (fit_.FRESNEL_Y[j] - fit_.FRESNEL_Y[j - 1]);
      xs.push_back(x);
      rs.push_back(meas_.DATA_LIST[i].I - (fit_.FRESNELI * y + fit_.FRESNELZERO));
    }
  }
  if (xs.empty()) {
    c->HideResiduals();
    return;
  }
  if (!(s > 0)) {
    // No fitted s (the match, a refused fit): the RMS of the residuals shown.
    double sum = 0;
    for (double r : rs) sum += r * r;
    s = std::sqrt(sum / static_cast<double>(rs.size()));
  }
  c->ShowResiduals(xs, rs, s);
}

void Tmain::FresnelescButtonClick() {
  RESETWORKFLOWS();
  REDRAW();
}

void Tmain::renderFitCurves() {
  chart::TIChart* c = IChart;
  if (autoShown_) {
    // The automatic fit and the envelope of a double slit at the fitted
    // samples inside the X range, in increasing X; of more than CURVEPOINTS
    // such samples, at CURVEPOINTS even steps across them instead: several
    // points per pixel still, while a smooth line through 20000 points takes
    // the chart a tenth of a second to draw.
    constexpr size_t CURVEPOINTS = 1200;
    const double lo = std::min(c->XMin(), c->XMax()), hi = std::max(c->XMin(), c->XMax());
    std::vector<double> xs;
    for (double x : autoX_)
      if (x >= lo && x <= hi) xs.push_back(x);
    std::sort(xs.begin(), xs.end());
    if (xs.size() > CURVEPOINTS) {
      const double first = xs.front(), step = (xs.back() - first) / static_cast<double>(CURVEPOINTS - 1);
      for (size_t k = 0; k < CURVEPOINTS; ++k) xs[k] = first + step * static_cast<double>(k);
      xs.resize(CURVEPOINTS);
    }
    nlfit::TVECTOR b;
    nlfit::DIMVECTOR(b, 5);
    for (int k = 1; k <= 5; ++k) b[k] = auto_.fit.B[k];
    auto renderAuto = [&](chart::TLineSeries* s, nlfit::TREGFUNC f) {
      if (!s->Active() || !f) return;
      s->Clear();
      for (double x : xs) {
        const double y = f(x, b);
        if (c->InRanges(x, y)) s->Add(x, y);
      }
    };
    renderAuto(c->FitIChartLineSeries, autofit::MODELFUNC(auto_));
    renderAuto(c->FitIChartLineSeries1, autofit::ENVELOPEFUNC(auto_));
    return;
  }
  // One point per sample of the interval, at the measured positions.
  auto render = [&](chart::TLineSeries* s, nlfit::TREGFUNC f) {
    if (!s->Active()) return;
    s->Clear();
    for (int32_t i = fit_.NN0; i <= fit_.NN1; ++i) {
      const double x = meas_.DATA_LIST[i].X;
      const double y = f(x, fit_.B);
      if (c->InRanges(x, y)) s->Add(x, y);
    }
  };
  render(c->FitIChartLineSeries, fit_.FIT2B ? fitunit::MODEL2 : fitunit::MODEL1);
  render(c->FitIChartLineSeries1, fitunit::REGFUNC2);
}

void Tmain::renderFresnel() {
  chart::TIChart* c = IChart;
  if (!c->FresnelChartLineSeries->Active()) return;
  c->FresnelChartLineSeries->Clear();
  for (int32_t i = 1; i <= fit_.FRESNELNUM; ++i) {
    const double x = fit_.FRESNELPX(i), y = fit_.FRESNELPY(i);
    if (c->InRanges(x, y)) c->FresnelChartLineSeries->Add(x, y);
  }
}

namespace {
const QColor INK(0x20, 0x20, 0x20);
const QColor WARNINK(0xB0, 0x00, 0x00);
}  // namespace

void Tmain::appendResultLines(std::vector<TOverlayLine>& out) const {
  fitresult::TRESULT r = shownResult_;
  fitresult::SETEXPERIMENT(r, LAMBDA(), DISTANCE());
  const QLocale loc;
  for (const QString& l : fitresult::RESULTLINES(r, loc)) out.push_back({l, INK, false});
  for (const QString& l : fitresult::WARNINGS(r, loc)) out.push_back({l, WARNINK, false});
  // Why b and g are missing when a setting was typed but not taken.
  if (r.kind != fitresult::TKIND::EDGE)
    for (const QString& l : EXPERIMENTREFUSALS())
      out.push_back({QStringLiteral("No b, g: ") + l.toHtmlEscaped(), WARNINK, false});
}

std::vector<Tmain::TOverlayLine> Tmain::OVERLAYTEXT() const {
  std::vector<TOverlayLine> out;
  if (autoShown_) {
    // The slit models write their formula lines as Fit 1 / Fit 2 do; the
    // line naming the chosen model heads the added lines.
    const QString chosen = autofit::CHOSENLINE(auto_, true);
    if (auto_.model == autofit::TFOUND::EDGE) {
      appendEdgeLines(out, chosen);
    } else {
      for (const QString& l : autoFormula_) out.push_back({l, IChart->TitleColor, true});
      out.push_back({chosen, INK, false});
      if (hasResult_) appendResultLines(out);
    }
    for (const QString& l : auto_.warnings) out.push_back({l, WARNINK, false});
  } else if (IChart->FitIChartLineSeries->Active()) {
    for (const QString& l : fit_.OVERLAYLINES()) out.push_back({l, IChart->TitleColor, true});
    if ((fit_.FIT1B || fit_.FIT2B) && hasResult_) appendResultLines(out);
  }
  if (edgeFitShown()) appendEdgeLines(out, QStringLiteral("Straight edge, least squares:"));
  if (!exportCaption_.isEmpty())
    out.push_back({exportCaption_.toHtmlEscaped(), QColor(0x40, 0x40, 0x40), false});
  return out;
}

void Tmain::appendEdgeLines(std::vector<TOverlayLine>& out, const QString& title) const {
  // The fitted straight edge: its model, its results.
  fitresult::TRESULT r = shownResult_;
  fitresult::SETEXPERIMENT(r, LAMBDA(), DISTANCE());
  const QLocale loc;
  out.push_back({title, INK, false});
  out.push_back({QStringLiteral("I(x) = I<sub>0</sub>/2 \u00B7 [(C(v) + \u00BD)<sup>2</sup> + (S(v) + \u00BD)"
                                "<sup>2</sup>] + A,   v = %1/w")
                     .arg(r.side < 0 ? QStringLiteral("(edge \u2212 x)") : QStringLiteral("(x \u2212 edge)")),
                 INK, false});
  const QString err = fitunit::FITERRTEXT(r.err);
  if (!err.isEmpty()) out.push_back({err, INK, false});
  for (const QString& l : fitresult::RESULTLINES(r, loc)) out.push_back({l, INK, false});
  for (const QString& l : fitresult::WARNINGS(r, loc)) out.push_back({l, WARNINK, false});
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

  // Two blocks, each on a translucent white backing that keeps it readable
  // over data points: the formula lines where they were always written, and
  // the added lines (results, warnings, caption), laid out first and then
  // placed where they hide the fewest samples.
  struct TPlaced {
    std::unique_ptr<QTextDocument> doc;
    int y;  // from the top of its block
  };
  struct TBlock {
    std::vector<TPlaced> lines;
    int width = 0, height = 0;
  };
  const double smallHeight = probe.size().height();
  // Lays out lines of one kind; the added lines wrap at wrap pixels (a long
  // warning would otherwise be cut off at the chart's edge), the formula
  // lines stay as written.
  // With split, a wavenumber and its distance ("k₁ = …,   L₁ = π/k₁ = …") go
  // on lines of their own.
  auto layout = [&](bool writtenLines, int wrap, bool split = false) {
    TBlock block;
    std::vector<TOverlayLine> parts;
    for (const TOverlayLine& line : lines) {
      if (line.written != writtenLines) continue;
      // Only the distance beside a wavenumber and the moment of an export
      // move: the quality line stays whole.
      const bool caption = !exportCaption_.isEmpty() && line.html == exportCaption_.toHtmlEscaped();
      if (!split || !(caption || line.html.contains(QStringLiteral("\u03C0/")))) {
        parts.push_back(line);
        continue;
      }
      const QStringList pieces = line.html.split(caption ? QStringLiteral(", ") : QStringLiteral(",   "));
      for (int i = 0; i < pieces.size(); ++i)
        parts.push_back({pieces[i] + (i + 1 < pieces.size() ? QStringLiteral(",") : QString()), line.color,
                         line.written});
    }
    for (const TOverlayLine& line : parts) {
      auto doc = std::make_unique<QTextDocument>();
      doc->setDocumentMargin(0);
      doc->setDefaultFont(line.written ? IChart->TitleFont : small);
      // Blanks are kept as written (pre), each line in its colour.
      doc->setHtml(QStringLiteral("<span style=\"white-space:%1; color:%2\">%3</span>")
                       .arg(line.written ? QStringLiteral("pre") : QStringLiteral("pre-wrap"),
                            line.color.name(), line.html));
      if (!line.written) doc->setTextWidth(wrap);
      block.width = std::max(
          block.width, static_cast<int>(std::ceil(line.written ? doc->idealWidth()
                                                               : std::min<qreal>(doc->idealWidth(), wrap))));
      const double height = doc->size().height();
      const int y = block.lines.empty() ? 0 : block.height;
      block.lines.push_back({std::move(doc), y});
      // A wrapped line moves the next one down by its extra rows.
      block.height =
          y + (line.written ? DY : DYS + static_cast<int>(std::lround(std::max(0.0, height - smallHeight))));
    }
    return block;
  };
  // The last line ends at its own height, not a whole step further.
  auto tightHeight = [&](const TBlock& b) {
    if (b.lines.empty()) return 0;
    return b.lines.back().y + static_cast<int>(std::ceil(b.lines.back().doc->size().height()));
  };
  const int room = std::max(100, IChart->width() - X0 - 8);
  const TBlock written = layout(true, room);
  TBlock added = layout(false, room);
  // From just right of the intensity axis, which stays visible.
  const QRect plot = IChart->axisRect()->rect();
  const int left = std::max(X0 - 5, plot.left() + 1);
  QRect writtenRect;
  if (!written.lines.empty())
    writtenRect = QRect(left, Y0 - 3, X0 + written.width + 5 - left, tightHeight(written) + 6);

  QPoint addedAt;
  QRect addedRect;
  bool underFormula = false;
  if (!added.lines.empty()) {
    const int pad = X0 - left;
    // The samples as they lie on the chart, in pixels.
    std::vector<QPoint> samples;
    samples.reserve(static_cast<size_t>(meas_.DATANUM));
    QCPAxis* xa = IChart->XAxis();
    QCPAxis* ya = IChart->IAxis();
    auto add = [&](double x, double y) {
      if (IChart->InRanges(x, y))
        samples.emplace_back(static_cast<int>(std::lround(xa->coordToPixel(x))),
                             static_cast<int>(std::lround(ya->coordToPixel(y))));
    };
    for (int32_t i = 1; i <= meas_.DATANUM; ++i) add(meas_.DATA_LIST[i].X, meas_.DATA_LIST[i].I);
    // The curves shown count like samples: the text should not hide them either.
    for (chart::TLineSeries* series : {IChart->FitIChartLineSeries, IChart->FitIChartLineSeries1,
                                       IChart->FresnelChartLineSeries, IChart->EdgeFitChartLineSeries})
      if (series->Active())
        for (const QCPCurveData& d : *series->Curve()->data()) add(d.key, d.value);
    // The block as laid out, and narrower (L₁ under k₁, L₂ under k₂, long
    // warnings wrapped), each tried right under
    // the formula (or at its place when there is none), beside it, in the
    // plot's other corners and at the middles of its sides; the fewest
    // covered samples win, on a tie the earlier place.
    long fewest = -1;
    int chosenWrap = room;
    const int narrow = std::min(room, 300);
    for (const int wrap : {room, narrow}) {
      const TBlock block = wrap == room ? TBlock{} : layout(false, wrap, true);
      const TBlock& b = wrap == room ? added : block;
      const int w = b.width + pad + 5, h = tightHeight(b) + 6;
      const int first = (written.lines.empty() ? Y0 : Y0 + written.height) - 3;
      const std::vector<QPoint> candidates = {
          {left, first},
          {writtenRect.isNull() ? left : writtenRect.right() + 6, plot.top() + 2},
          {plot.right() - w - 4, plot.top() + 2},
          {plot.right() - w - 4, plot.bottom() - h - 2},
          {left, plot.bottom() - h - 2},
          {plot.right() - w - 4, plot.center().y() - h / 2},
          {left, plot.center().y() - h / 2},
      };
      for (const QPoint& c : candidates) {
        const QRect r(c.x(), c.y(), w, h);
        // Elsewhere than under the formula: clear of it, inside the plot.
        const bool first1 = c == candidates.front() && wrap == room;
        if (!first1 && (r.intersects(writtenRect) || r.top() < 0 || r.left() < left ||
                        r.right() > plot.right() || r.bottom() > plot.bottom()))
          continue;
        long covered = 0;
        for (const QPoint& p : samples) covered += r.contains(p) ? 1 : 0;
        if (fewest < 0 || covered < fewest) {
          fewest = covered;
          addedRect = r;
          underFormula = first1;
          chosenWrap = wrap;
        }
      }
    }
    if (chosenWrap != room) added = layout(false, chosenWrap, true);
    addedAt = QPoint(addedRect.left() + pad, addedRect.top() + 3);
  }

  painter->save();
  painter->resetTransform();
  painter->setPen(Qt::NoPen);
  painter->setBrush(QColor(255, 255, 255, 200));
  if (underFormula && !written.lines.empty()) {
    // One backing for both, as one block of text.
    painter->drawRoundedRect(QRectF(writtenRect.united(addedRect)), 3, 3);
  } else {
    if (!written.lines.empty()) painter->drawRoundedRect(QRectF(writtenRect), 3, 3);
    if (!added.lines.empty()) painter->drawRoundedRect(QRectF(addedRect), 3, 3);
  }
  for (const TPlaced& p : written.lines) {
    painter->resetTransform();
    painter->translate(X0, Y0 + p.y);
    p.doc->drawContents(painter);
  }
  for (const TPlaced& p : added.lines) {
    painter->resetTransform();
    painter->translate(addedAt.x(), addedAt.y() + p.y);
    p.doc->drawContents(painter);
  }
  painter->restore();
  lastResultRect_ = addedRect;
}
