// The picture of one automatic fit, for velmarisonde-fit --pictures: the
// profile with the fitted curve (and a double slit's envelope), the residual
// strip under it (data − model on the same X axis, with the zero line and
// ±s), the result lines beside the chart and a caption with the file's name.
// Drawn with QCustomPlot off screen: needs a QApplication (any platform
// plugin, "offscreen" included) and the GUI thread.
//
// One drawing, three files: a PNG (pixels, at any resolution), an SVG and a
// PDF (vectors: the curves stay lines and the texts stay text that can be
// searched and copied).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include "fit/batch/fitbatch.h"

namespace cli::fitpicture {

// Picture size in pixels at DPI: the PNG's size by default, and the page of
// the SVG and the PDF (1280 × 800 px at 96 dpi: 960 × 600 pt).
constexpr int WIDTH = 1280, HEIGHT = 800;
constexpr int DPI = 96;
// Resolutions a PNG may be asked for (dots per inch): 600 dpi makes
// 8000 × 5000 pixels, 160 MB while it is drawn.
constexpr int MINDPI = 30, MAXDPI = 600;

enum class TFORMAT { PNG, SVG, PDF };

// The file name extension of a format, with its dot (".png").
QString EXTENSION(TFORMAT format);

// The picture of f (its samples kept by FITFILE); chosen: the model was
// chosen from the data (not given). At dpi the image is WIDTH × HEIGHT
// scaled by dpi / DPI, and its resolution (dots per metre) says dpi. A null
// image when one of that size cannot be made.
QImage RENDER(const fit::batch::TFILEFIT& f, bool chosen, int dpi = DPI);

// The whole file of the picture in format (dpi for a PNG only); empty when it
// could not be made.
QByteArray ENCODE(const fit::batch::TFILEFIT& f, bool chosen, TFORMAT format, int dpi = DPI);

}  // namespace cli::fitpicture
