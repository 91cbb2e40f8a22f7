#include "chart/chartexport.h"

#include <qcustomplot.h>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <cmath>
#include <utility>
#include <vector>

namespace chart::chartexport {

namespace {

constexpr double SCREENDPI = 96.0;  // the chart's pixels on screen
constexpr double INCH = 0.0254;     // m

// Paints the plot at its shown size on a vector device: every line, point
// and text as a drawing command, never a picture of them. Sample points that
// the screen copies from a small prepainted dot are drawn as discs of that
// dot's colour meanwhile.
void paintVector(QCustomPlot& plot, QPaintDevice& device, QSize size) {
  std::vector<std::pair<QCPGraph*, QCPScatterStyle>> dots;
  for (int i = 0; i < plot.graphCount(); ++i) {
    QCPGraph* g = plot.graph(i);
    const QCPScatterStyle style = g->scatterStyle();
    if (style.shape() != QCPScatterStyle::ssPixmap) continue;
    const QImage dot = style.pixmap().toImage();
    const QColor colour =
        dot.isNull() ? QColor(Qt::black) : dot.pixelColor(dot.width() / 2, dot.height() / 2);
    dots.emplace_back(g, style);
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, 2.0));
  }
  QCPPainter painter(&device);
  painter.setMode(QCPPainter::pmVectorized);
  painter.setMode(QCPPainter::pmNoCaching);
  plot.toPainter(&painter, size.width(), size.height());
  painter.end();
  for (auto& [g, style] : dots) g->setScatterStyle(style);
}

bool finish(QSaveFile& file, QString* error) {
  if (file.commit()) return true;
  *error = file.errorString();
  return false;
}

}  // namespace

std::optional<TFORMAT> FORMATOF(const QString& fileName) {
  const QString ext = QFileInfo(fileName).suffix().toLower();
  if (ext == QLatin1String("pdf")) return TFORMAT::PDF;
  if (ext == QLatin1String("svg")) return TFORMAT::SVG;
  if (ext == QLatin1String("png")) return TFORMAT::PNG;
  return std::nullopt;
}

QString EXTENSION(TFORMAT format) {
  switch (format) {
    case TFORMAT::PDF: return QStringLiteral("pdf");
    case TFORMAT::SVG: return QStringLiteral("svg");
    case TFORMAT::PNG: break;
  }
  return QStringLiteral("png");
}

QSize PNGSIZE(QSize shown, int dpi) {
  const double scale = dpi / SCREENDPI;
  return {static_cast<int>(std::lround(shown.width() * scale)),
          static_cast<int>(std::lround(shown.height() * scale))};
}

bool WRITE(QCustomPlot& plot, const QString& fileName, TFORMAT format, int dpi, const QString& title,
           QString* error) {
  const QSize size = plot.size();
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    *error = file.errorString();
    return false;
  }
  switch (format) {
    case TFORMAT::PDF: {
      // One page of the chart's size in points (72 per inch), no margins; the
      // chart's pixels are the page's units at 96 per inch.
      QPdfWriter pdf(&file);
      pdf.setCreator(QStringLiteral("Velmarisonde " VELMA_VERSION));
      pdf.setTitle(title);
      pdf.setResolution(static_cast<int>(SCREENDPI));
      pdf.setPageSize(QPageSize(QSizeF(size.width() * 72.0 / SCREENDPI, size.height() * 72.0 / SCREENDPI),
                                QPageSize::Point, QString(), QPageSize::ExactMatch));
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      paintVector(plot, pdf, size);
      break;
    }
    case TFORMAT::SVG: {
      QSvgGenerator svg;
      svg.setOutputDevice(&file);
      svg.setSize(size);
      svg.setViewBox(QRect(QPoint(0, 0), size));
      svg.setResolution(static_cast<int>(SCREENDPI));
      svg.setTitle(title);
      svg.setDescription(QStringLiteral("Velmarisonde " VELMA_VERSION));
      paintVector(plot, svg, size);
      break;
    }
    case TFORMAT::PNG: {
      QImage image = plot.toPixmap(size.width(), size.height(), dpi / SCREENDPI).toImage();
      const int perMetre = static_cast<int>(std::lround(dpi / INCH));
      image.setDotsPerMeterX(perMetre);
      image.setDotsPerMeterY(perMetre);
      if (image.isNull() || !image.save(&file, "PNG")) {
        file.cancelWriting();
        *error = QStringLiteral("the picture could not be encoded");
        return false;
      }
      break;
    }
  }
  return finish(file, error);
}

}  // namespace chart::chartexport
