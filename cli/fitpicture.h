// The picture of one automatic fit, for velmarisonde-fit --pictures: the
// profile with the fitted curve (and a double slit's envelope), the residual
// strip under it (data − model on the same X axis, with the zero line and
// ±s), the result lines beside the chart and a caption with the file's name.
// Drawn with QCustomPlot off screen: needs a QApplication (any platform
// plugin, "offscreen" included) and the GUI thread.
#pragma once

#include <QImage>
#include <QString>

#include "fit/batch/fitbatch.h"

namespace cli::fitpicture {

// Picture size in pixels.
constexpr int WIDTH = 1280, HEIGHT = 800;

// The picture of f (its samples kept by FITFILE); chosen: the model was
// chosen from the data (not given).
QImage RENDER(const fit::batch::TFILEFIT& f, bool chosen);

}  // namespace cli::fitpicture
