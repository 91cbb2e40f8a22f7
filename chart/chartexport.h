// The chart as it is shown, written for a report: PDF and SVG keep text as
// text and lines as vectors; PNG is rendered at a chosen resolution. The
// chart's size on screen (pixels at 96 dpi) gives the page: a 696 × 504 px
// chart is a 7.25 × 5.25 inch page, 2175 × 1575 px at 300 dpi.
#pragma once

#include <QSize>
#include <QString>
#include <optional>

class QCustomPlot;

namespace chart::chartexport {

enum class TFORMAT { PDF, SVG, PNG };

// The format a file name asks for by its extension (any case); none for
// another extension.
std::optional<TFORMAT> FORMATOF(const QString& fileName);
// The file name extension of a format, without the dot.
QString EXTENSION(TFORMAT format);

// The PNG's size in pixels for a chart of `shown` pixels at `dpi`.
QSize PNGSIZE(QSize shown, int dpi);

// Writes the plot at its shown size into `fileName` (replaced only once the
// new file is complete). `title`: the document title of a PDF or SVG. On
// failure returns false with the system's reason in `error`.
bool WRITE(QCustomPlot& plot, const QString& fileName, TFORMAT format, int dpi, const QString& title,
           QString* error);

}  // namespace chart::chartexport
