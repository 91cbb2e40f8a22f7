// The chart panel made on the window's controls: a redraw draws the fit
// curves and the residual strip with the samples, and a loaded record
// decides whether Auto fit is offered.
#include "app/tmain.h"

std::unique_ptr<app::chartpanel::TChartPanel> Tmain::makeChartPanel() {
  const app::chartpanel::TCHARTCONTROLS controls{IChart,   ImaxEdit,  IminEdit,     XmaxEdit,
                                                 XminEdit, xposLabel, SelectXButton};
  auto drawCurves = [this] {
    renderFitCurves();
    renderFresnel();
    renderEdgeFit();
    renderResiduals();
  };
  return std::make_unique<app::chartpanel::TChartPanel>(controls, meas_, drawCurves,
                                                        [this] { SETAUTOFITBUTTON(); });
}
