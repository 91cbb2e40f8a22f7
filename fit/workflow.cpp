#include "fit/workflow.h"

#include <algorithm>
#include <cmath>

#include "fit/edgefit.h"
#include "fit/fitcore.h"

namespace fit::workflow {

namespace {

QString fit1Caption(TFit1Step s) {
  switch (s) {
    case TFit1Step::Interval: return QStringLiteral("Select interval");
    case TFit1Step::MaxPos: return QStringLiteral("Select maxpos");
    case TFit1Step::MaxValue: return QStringLiteral("Select maxvalue");
    case TFit1Step::MinPos: return QStringLiteral("Select minpos");
    default: return QStringLiteral("Fit 1");
  }
}

QString fit2Caption(TFit2Step s) {
  switch (s) {
    case TFit2Step::Interval: return QStringLiteral("Select interval");
    case TFit2Step::MaxPos: return QStringLiteral("Select maxpos");
    case TFit2Step::Min1: return QStringLiteral("Select min1");
    case TFit2Step::Min2: return QStringLiteral("Select min2");
    default: return QStringLiteral("Fit 2");
  }
}

QString fresnelCaption(TFresnelStep s) {
  switch (s) {
    case TFresnelStep::MaxP1: return QStringLiteral("Select maxp1");
    case TFresnelStep::MaxP2: return QStringLiteral("Select maxp2");
    case TFresnelStep::Bg: return QStringLiteral("Select bg.");
    default: return QStringLiteral("Fresnel");
  }
}

// A pick step asks on a red face; idle and finished workflows show their
// name on silver.
TFACE faceOf(bool picking) { return picking ? TFACE::Red : TFACE::Silver; }

// The pick lines a step shows.
void showLines(TCHANGE& ch, bool line1, bool line2, bool line3) {
  ch.show[0] = line1;
  ch.show[1] = line2;
  ch.show[2] = line3;
}

// Start values of a wavenumber from the distance d (mm) between two picks:
// scale·π/d, or 1e6 when the picks coincide.
double wavenumber(double d, double scale) { return d > 1e-6 ? scale * M_PI / d : 1000000; }

// The samples of M with lo <= X <= hi.
void samplesIn(const state::TMeasurement& M, double lo, double hi, std::vector<double>& X,
               std::vector<double>& Y) {
  X.clear();
  Y.clear();
  for (int32_t i = 1; i <= M.DATANUM; ++i)
    if (M.DATA_LIST[i].X >= lo && M.DATA_LIST[i].X <= hi) {
      X.push_back(M.DATA_LIST[i].X);
      Y.push_back(M.DATA_LIST[i].I);
    }
}

}  // namespace

TFitWorkflows::TFitWorkflows(const state::TMeasurement& M) : meas_(M) {}

TBUTTON TFitWorkflows::fit1Button() const {
  const bool picking = fit1_ != TFit1Step::Idle && fit1_ != TFit1Step::Shown;
  // The automatic fit is removed with the first Fit Esc. (beside Fit 1).
  return {fit1Caption(fit1_), faceOf(picking), fit1_ != TFit1Step::Idle || autoShown_};
}

TBUTTON TFitWorkflows::fit2Button() const {
  const bool picking = fit2_ != TFit2Step::Idle && fit2_ != TFit2Step::Shown;
  return {fit2Caption(fit2_), faceOf(picking), fit2_ != TFit2Step::Idle};
}

TBUTTON TFitWorkflows::FresnelButton() const {
  const bool picking = fresnel_ != TFresnelStep::Idle && fresnel_ != TFresnelStep::Shown;
  return {fresnelCaption(fresnel_), faceOf(picking), fresnel_ != TFresnelStep::Idle};
}

bool TFitWorkflows::picking() const {
  return (fit1_ != TFit1Step::Idle && fit1_ != TFit1Step::Shown) ||
         (fit2_ != TFit2Step::Idle && fit2_ != TFit2Step::Shown) ||
         (fresnel_ != TFresnelStep::Idle && fresnel_ != TFresnelStep::Shown);
}

bool TFitWorkflows::getPositionOffered() const {
  return fit1_ == TFit1Step::Idle && fit2_ == TFit2Step::Idle && fresnel_ == TFresnelStep::Idle;
}

bool TFitWorkflows::edgeFitShown() const {
  return fresnel_ == TFresnelStep::Shown && hasResult_ && shownResult_.kind == fit::TMODEL::EDGE;
}

void TFitWorkflows::syncFlags() {
  fit_.FIT1B = fit1_ != TFit1Step::Idle;
  fit_.FIT2B = fit2_ != TFit2Step::Idle;
  fit_.FRESNELB = fresnel_ != TFresnelStep::Idle;
}

void TFitWorkflows::reset() {
  fit1_ = TFit1Step::Idle;
  fit2_ = TFit2Step::Idle;
  fresnel_ = TFresnelStep::Idle;
  hasResult_ = false;
  autoShown_ = false;
  // The Fresnel pattern belongs to the profile it was matched to.
  curves_ = TCURVES();
  syncFlags();
}

void TFitWorkflows::dropAutoFit() {
  if (!autoShown_) return;
  autoShown_ = false;
  curves_.fit = curves_.envelope = false;
}

// The start of Fit 1 and Fit 2: curves emptied, the result lines (they belong
// to the finished fit) and the automatic fit gone, the interval lines placed
// a tenth of the range inside its ends.
void TFitWorkflows::beginPicks(const TPICKS& p, TCHANGE& ch) {
  const double w = p.xmax - p.xmin;
  ch.emptyCurves = true;
  hasResult_ = false;
  dropAutoFit();
  showLines(ch, true, true, false);
  ch.place[0] = p.xmin + 0.1 * w;
  ch.place[1] = p.xmax - 0.1 * w;
}

// The interval confirmed: the line for the centre at the middle of the range.
void TFitWorkflows::confirmInterval(const TPICKS& p, TCHANGE& ch) {
  fit_.GETFITINTERVAL(meas_, p.line1, p.line2);
  showLines(ch, true, false, false);
  ch.place[0] = (p.xmin + p.xmax) * 0.5;
}

TCHANGE TFitWorkflows::Fit1Click(const TPICKS& p) {
  if (meas_.DATANUM == 0 || running() || fit_.FIT2B || fit_.FRESNELB) return {};
  TCHANGE ch;
  ch.done = true;
  switch (fit1_) {
    case TFit1Step::Idle:
    case TFit1Step::Shown:
      fit2_ = TFit2Step::Idle;
      fresnel_ = TFresnelStep::Idle;
      fit1_ = TFit1Step::Interval;
      beginPicks(p, ch);
      break;
    case TFit1Step::Interval:
      confirmInterval(p, ch);
      fit1_ = TFit1Step::MaxPos;
      break;
    case TFit1Step::MaxPos:
      fit_.FITXMAX = p.line1;
      fit1_ = TFit1Step::MaxValue;
      showLines(ch, false, false, true);
      ch.place[2] = pickedI(p.line1);
      break;
    case TFit1Step::MaxValue:
      fit_.FITIMAX = p.line3;
      fit1_ = TFit1Step::MinPos;
      showLines(ch, true, false, false);
      // One tenth of the sum of the range ends (not of the width).
      ch.place[0] = p.line1 + 0.1 * (p.xmin + p.xmax);
      break;
    case TFit1Step::MinPos:
      fit_.FITXMIN = p.line1;
      fit_.B[4] = pickedI(p.line1);
      fit_.FITIMAX = fit_.FITIMAX - fit_.B[4];
      fit1_ = TFit1Step::Shown;
      syncFlags();
      showLines(ch, false, false, false);
      fit_.B[3] = fit_.FITXMAX;
      fit_.B[2] = wavenumber(std::fabs(fit_.FITXMAX - fit_.FITXMIN), 1);
      fit_.B[1] = fit_.FITIMAX;
      fit_.B[5] = fit_.B[2];
      FITP();
      ch.finished = true;
      break;
  }
  syncFlags();
  return ch;
}

TCHANGE TFitWorkflows::Fit2Click(const TPICKS& p) {
  if (meas_.DATANUM == 0 || running() || fit_.FIT1B || fit_.FRESNELB) return {};
  TCHANGE ch;
  ch.done = true;
  switch (fit2_) {
    case TFit2Step::Idle:
    case TFit2Step::Shown:
      fit1_ = TFit1Step::Idle;
      fresnel_ = TFresnelStep::Idle;
      fit2_ = TFit2Step::Interval;
      beginPicks(p, ch);
      break;
    case TFit2Step::Interval:
      confirmInterval(p, ch);
      fit2_ = TFit2Step::MaxPos;
      break;
    case TFit2Step::MaxPos:
      fit_.FITXMAX = p.line1;
      fit_.FITIMAX = pickedI(p.line1);
      fit2_ = TFit2Step::Min1;
      showLines(ch, true, false, false);
      ch.place[0] = p.line1 + 0.1 * (p.xmin + p.xmax);
      break;
    case TFit2Step::Min1:
      fit_.FITXMIN = p.line1;
      // The background is the first sample of the interval, not a picked point.
      fit_.B[4] = meas_.DATA_LIST[fit_.NN0].I;
      ch.place[0] = p.line1 + 10;
      fit2_ = TFit2Step::Min2;
      break;
    case TFit2Step::Min2:
      fit_.FITXMIN2 = p.line1;
      fit2_ = TFit2Step::Shown;
      syncFlags();
      showLines(ch, false, false, false);
      fit_.B[3] = fit_.FITXMAX;
      fit_.B[5] = wavenumber(std::fabs(fit_.FITXMAX - fit_.FITXMIN), 0.5);
      fit_.B[2] = wavenumber(std::fabs(fit_.FITXMAX - fit_.FITXMIN2), 1);
      fit_.B[1] = fit_.FITIMAX - fit_.B[4];
      FITP();
      ch.finished = true;
      break;
  }
  syncFlags();
  return ch;
}

TCHANGE TFitWorkflows::FresnelClick(const TPICKS& p) {
  if (meas_.DATANUM == 0 || running() || fit_.FIT2B || fit_.FIT1B) return {};
  TCHANGE ch;
  ch.done = true;
  switch (fresnel_) {
    case TFresnelStep::Idle:
    case TFresnelStep::Shown: {
      const double w = p.xmax - p.xmin;
      fresnel_ = TFresnelStep::MaxP1;
      hasResult_ = false;
      dropAutoFit();
      ch.emptyCurves = ch.emptyEdge = true;
      curves_.edge = false;
      curves_.fresnel = true;
      ch.show[0] = true;
      ch.place[0] = p.xmin + 0.1 * w;
      ch.place[1] = p.xmax - 0.1 * w;
      break;
    }
    case TFresnelStep::MaxP1:
      fit_.FRESNELX1 = p.line1;
      fit_.FRESNELY1 = pickedI(p.line1);
      fresnel_ = TFresnelStep::MaxP2;
      showLines(ch, true, false, false);
      ch.place[0] = p.line1 + 0.1 * (p.xmin + p.xmax);
      break;
    case TFresnelStep::MaxP2:
      fit_.FRESNELX2 = p.line1;
      fresnel_ = TFresnelStep::Bg;
      showLines(ch, true, false, false);
      ch.place[0] = p.line1 - 0.2 * (p.xmin + p.xmax);
      break;
    case TFresnelStep::Bg:
      fit_.FRESNELZERO = pickedI(p.line1);
      fresnel_ = TFresnelStep::Shown;
      syncFlags();
      showLines(ch, false, false, false);
      fit_.FRESNELMATCH();
      // The match is drawn, then the least-squares fit starts from it.
      FITEDGE(p.xmin, p.xmax);
      ch.finished = true;
      break;
  }
  syncFlags();
  return ch;
}

void TFitWorkflows::FITP() {
  fit_.FITP(meas_);
  // The result lines and the CSV show this fit until the workflow is reset
  // or a new dialogue starts.
  shownResult_ = fit_.RESULT;
  hasResult_ = true;
  curves_.fit = true;
  if (fit_.FIT2B) curves_.envelope = true;
}

void TFitWorkflows::FITEDGE(double xmin, double xmax) {
  // The samples inside the X range shown.
  fit::edgefit::TINPUT in;
  edgeXlo_ = std::min(xmin, xmax);
  edgeXhi_ = std::max(xmin, xmax);
  samplesIn(meas_, edgeXlo_, edgeXhi_, in.X, in.Y);
  in.path = fit_.KERNELPATH;
  in.apertureMm = fit_.APERTUREMM;
  in.start = fit::edgefit::FROMPICKS(fit_.FRESNELX1, fit_.FRESNELY1, fit_.FRESNELX2, fit_.FRESNELZERO);
  const fit::fitcore::TOUTPUT out = fit::edgefit::FIT(in);
  shownResult_ = out.result;
  hasResult_ = true;
  for (int k = 0; k <= 5; ++k) edgeB_[k] = out.B[k];
  edgeSide_ = in.start.side;
  // A refused fit draws no curve; its lines say why.
  curves_.edge = out.result.valid;
}

bool TFitWorkflows::autoFit(double xmin, double xmax, const fit::autofit::TOPTIONS& options) {
  if (!autoFitOffered()) return false;
  // A finished workflow on the chart gives way to the automatic fit.
  reset();
  samplesIn(meas_, std::min(xmin, xmax), std::max(xmin, xmax), autoX_, autoY_);
  auto_ = fit::autofit::FIT(autoX_, autoY_, options);
  autoShown_ = true;
  hasResult_ = auto_.model != std::nullopt;
  if (hasResult_) shownResult_ = auto_.fit.result;
  // The formula lines of a slit fit, written as Fit 1 / Fit 2 write them.
  autoFormula_.clear();
  if (auto_.model == fit::TMODEL::SINGLE || auto_.model == fit::TMODEL::DOUBLE)
    autoFormula_ =
        fit::fitunit::FORMULALINES(auto_.fit.B, auto_.model == fit::TMODEL::DOUBLE, auto_.fit.result.err);
  // A fit that did not converge draws no curve; its lines say why.
  curves_.fit = auto_.ok();
  curves_.envelope = auto_.ok() && fit::autofit::ENVELOPEFUNC(auto_) != nullptr;
  syncFlags();
  return true;
}

fit::overlaytext::TSHOWN TFitWorkflows::overlayShown() const {
  fit::overlaytext::TSHOWN s;
  s.autoFit = autoResult();
  s.autoFormula = autoFormula_;
  s.slitOn = fit_.FIT1B || fit_.FIT2B;
  s.slitFormula = fit_.OVERLAYLINES();
  s.result = shownResult();
  s.edge = edgeFitShown();
  return s;
}

TRESIDUALS TFitWorkflows::residuals(double xmin, double xmax) const {
  TRESIDUALS out;
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  auto residualsOf = [&](nlfit::TREGFUNC f, const double* params, double lo, double hi) {
    // B[0]: the aperture an averaged model reads.
    for (int k = 0; k <= 5; ++k) b[k] = params[k];
    for (int32_t i = 1; i <= meas_.DATANUM; ++i) {
      const double x = meas_.DATA_LIST[i].X;
      if (x >= lo && x <= hi) {
        out.X.push_back(x);
        out.R.push_back(meas_.DATA_LIST[i].I - f(x, b));
      }
    }
  };
  const bool slitShown = (fit1_ == TFit1Step::Shown || fit2_ == TFit2Step::Shown) && hasResult_;
  if (autoShown_) {
    if (auto_.ok()) {
      const auto [lo, hi] = std::minmax_element(autoX_.begin(), autoX_.end());
      residualsOf(fit::autofit::MODELFUNC(auto_), auto_.fit.B, *lo, *hi);
      out.S = shownResult_.S;
    }
  } else if (slitShown) {
    // The samples the fit worked on (the data, not Fit 1's clipped copy).
    for (int32_t i = fit_.NN0 + 1; i <= fit_.NN1; ++i) {
      out.X.push_back(meas_.DATA_LIST[i].X);
      out.R.push_back(meas_.DATA_LIST[i].I - fit_.REGFUNC(meas_.DATA_LIST[i].X, fit_.B));
    }
    if (shownResult_.valid) out.S = shownResult_.S;
  } else if (edgeFitShown() && shownResult_.valid) {
    residualsOf(fit::fitcore::MODELFUNC(fit::TMODEL::EDGE, edgeSide_, edgeB_[0]), edgeB_, edgeXlo_, edgeXhi_);
    out.S = shownResult_.S;
  } else if (fresnel_ == TFresnelStep::Shown && fit_.FRESNELSCALE != 0) {
    matchResiduals(xmin, xmax, out);
  }
  if (!out.X.empty() && !(out.S > 0)) {
    // No fitted s (the match, a refused fit): the RMS of the residuals shown.
    double sum = 0;
    for (double r : out.R) sum += r * r;
    out.S = std::sqrt(sum / static_cast<double>(out.R.size()));
  }
  return out;
}

// The match alone: the table interpolated at each sample it covers, over the
// X range shown (as the edge fit).
void TFitWorkflows::matchResiduals(double xmin, double xmax, TRESIDUALS& out) const {
  const double lo = std::min(xmin, xmax), hi = std::max(xmin, xmax);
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
    out.X.push_back(x);
    out.R.push_back(meas_.DATA_LIST[i].I - (fit_.FRESNELI * y + fit_.FRESNELZERO));
  }
}

}  // namespace fit::workflow
