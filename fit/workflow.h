// The fit workflows of one window as a controller without widgets: the three
// pick dialogues (Fit 1, Fit 2, Fresnel) as steps, the automatic fit beside
// them, the result shown and the straight edge fitted after the Fresnel
// picks, all on the fit state of its own (fit::fitunit::TFitState).
//
// A click hands over the pick lines' positions and the X range shown as
// numbers; the controller moves to its next step, fits where a workflow ends
// and says what the chart must change (curves emptied, pick lines shown and
// placed). The window asks it what to show: each workflow button's caption
// and face, its Esc button, whether Fit folder, Auto fit and Get position
// are offered and which curves exist. The FIT1B, FIT2B and FRESNELB flags of
// the fit state follow the steps: set here at every transition.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "fit/autofit.h"
#include "fit/fitresult.h"
#include "fit/fitunit.h"
#include "fit/overlaytext.h"
#include "state/measurement.h"

namespace fit::workflow {

// A pick step names the pick the next click confirms; Shown is a finished
// workflow whose curve is on the chart.
enum class TFit1Step { Idle, Interval, MaxPos, MaxValue, MinPos, Shown };
enum class TFit2Step { Idle, Interval, MaxPos, Min1, Min2, Shown };
enum class TFresnelStep { Idle, MaxP1, MaxP2, Bg, Shown };

// The chart as a click finds it.
struct TPICKS {
  double line1 = 0, line2 = 0;  // the vertical pick lines, mm
  double line3 = 0;             // the horizontal pick line, mV
  double xmin = 0, xmax = 0;    // the X range as set (its ends in either order), mm
};

// What a click changes on the chart besides the state the controller
// answers. Index 0..2: pick lines 1, 2 (vertical) and 3 (horizontal).
struct TCHANGE {
  bool done = false;            // false: a guard refused the click; nothing changed
  bool emptyCurves = false;     // a dialogue begins: the fit, envelope and Fresnel curves lose their points
  bool emptyEdge = false;       // the straight edge's curve too
  std::optional<bool> show[3];  // shown or hidden; unset: as it is
  std::optional<double> place[3];  // moved there; unset: where the user left it
  bool finished = false;           // the workflow fitted: its curves are drawn anew
};

// The face of a workflow button: red while it asks for a pick.
enum class TFACE { Silver, Red };

struct TBUTTON {
  QString caption;
  TFACE face = TFACE::Silver;
  bool escShown = false;  // its Esc button
};

// The fit curves the chart shows.
struct TCURVES {
  bool fit = false;       // the slit model (Fit 1, Fit 2, Auto fit)
  bool envelope = false;  // the single-slit envelope of a double slit
  bool fresnel = false;   // the Fresnel table matched to the picks
  bool edge = false;      // the straight edge fitted after the picks
};

// The residual strip: data − model (mV) at positions X (mm), and the ±S it
// marks; empty X: no strip.
struct TRESIDUALS {
  std::vector<double> X, R;
  double S = 0;
};

class TFitWorkflows {
 public:
  // The workflows fit the samples of M; M belongs to the caller and outlives
  // the controller.
  explicit TFitWorkflows(const state::TMeasurement& M);

  // Whether a measurement run is recording (the acquisition knows); the
  // workflows are not offered meanwhile. Unset: no run ever.
  std::function<bool()> RUNNING;

  // ----- transitions --------------------------------------------------------
  // A click on Fit 1, Fit 2 or Fresnel: refused (done false) without samples,
  // during a run or while another workflow is on (its flag set).
  TCHANGE Fit1Click(const TPICKS& p);
  TCHANGE Fit2Click(const TPICKS& p);
  TCHANGE FresnelClick(const TPICKS& p);
  // The Esc buttons: every workflow back to idle.
  void fit1Esc() { reset(); }
  void fit2Esc() { reset(); }
  void fresnelEsc() { reset(); }
  // Every workflow idle, the automatic fit and the shown result gone.
  void reset();
  // Auto fit: the workflows reset, then the samples with xmin <= X <= xmax
  // (the ends in either order) fitted with the model chosen from them.
  // False (nothing changed) when it is not offered.
  bool autoFit(double xmin, double xmax, const fit::autofit::TOPTIONS& options);
  // The fit of the picked interval (the active model) and its result shown.
  void FITP();
  // The straight edge fitted to the samples inside the X range, from the
  // Fresnel picks; its result is shown.
  void FITEDGE(double xmin, double xmax);

  // ----- what the window shows ----------------------------------------------
  TFit1Step fit1Step() const { return fit1_; }
  TFit2Step fit2Step() const { return fit2_; }
  TFresnelStep fresnelStep() const { return fresnel_; }
  TBUTTON fit1Button() const;
  TBUTTON fit2Button() const;
  TBUTTON FresnelButton() const;
  // A pick step of Fit 1, Fit 2 or Fresnel is going on.
  bool picking() const;
  bool fitFolderOffered() const { return !running() && !picking(); }
  bool autoFitOffered() const { return meas_.DATANUM > 0 && !running() && !picking(); }
  // Get position: while no workflow has begun.
  bool getPositionOffered() const;
  TCURVES curves() const { return curves_; }
  // The result of the fit shown (a snapshot taken when it ended); nullptr
  // while none is.
  const fit::fitresult::TRESULT* shownResult() const { return hasResult_ ? &shownResult_ : nullptr; }
  // The automatic fit on the chart; nullptr while none is shown.
  const fit::autofit::TRESULT* autoResult() const { return autoShown_ ? &auto_ : nullptr; }
  // The samples the automatic fit worked on (mm).
  const std::vector<double>& autoX() const { return autoX_; }
  // The Fresnel workflow shows its fitted edge.
  bool edgeFitShown() const;
  // The straight edge's parameters (1..5 as the edge model reads them) and
  // its lit side.
  const double* edgeParams() const { return edgeB_; }
  int edgeSide() const { return edgeSide_; }
  // The residuals of the fit shown; the Fresnel match's over xmin..xmax.
  TRESIDUALS residuals(double xmin, double xmax) const;
  // What the overlay text is made of, as far as the workflows know it.
  fit::overlaytext::TSHOWN overlayShown() const;

  // The picks, parameters and Fresnel match.
  // The sensor's aperture (mm, 0: a point sensor) the next Fit 1, Fit 2 and
  // edge fit average their models over.
  void setAperture(double mm) { fit_.APERTUREMM = mm > 0 ? mm : 0; }
  const fit::fitunit::TFitState& fitState() const { return fit_; }
  fit::fitunit::TFitState& fitState() { return fit_; }

 private:
  bool running() const { return RUNNING && RUNNING(); }
  void beginPicks(const TPICKS& p, TCHANGE& ch);
  void confirmInterval(const TPICKS& p, TCHANGE& ch);
  void dropAutoFit();
  void syncFlags();
  double pickedI(double x) const { return meas_.DATA_LIST[meas_.GETPOS_AT(x)].I; }
  void matchResiduals(double xmin, double xmax, TRESIDUALS& out) const;

  const state::TMeasurement& meas_;
  fit::fitunit::TFitState fit_;
  TFit1Step fit1_ = TFit1Step::Idle;
  TFit2Step fit2_ = TFit2Step::Idle;
  TFresnelStep fresnel_ = TFresnelStep::Idle;
  TCURVES curves_;
  fit::fitresult::TRESULT shownResult_;
  bool hasResult_ = false;
  // The automatic fit as a state beside the three workflows: shown until a
  // reset or a new dialogue. autoX_/autoY_ are the samples it fitted.
  bool autoShown_ = false;
  fit::autofit::TRESULT auto_;
  std::vector<double> autoX_, autoY_;
  QStringList autoFormula_;  // the formula lines of a slit model
  // The straight edge: its parameters (I0, edge, w, A at 1..4), lit side and
  // the X interval it was fitted on.
  double edgeB_[6] = {};
  int edgeSide_ = 1;
  double edgeXlo_ = 0, edgeXhi_ = 0;
};

}  // namespace fit::workflow
