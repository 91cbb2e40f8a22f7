#include "cli/fitpicture.h"

#include <qcustomplot.h>
#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "fit/fitresult.h"

namespace cli::fitpicture {

namespace {

constexpr int PANEL = 360;   // width of the text panel right of the chart
constexpr int CAPTION = 36;  // height of the caption strip at the bottom

// The model of r at every sample x (empty without a model).
QVector<double> curve(nlfit::TREGFUNC F, const fit::batch::TFILEFIT& f) {
  QVector<double> out;
  if (F == nullptr) return out;
  nlfit::TVECTOR B;
  nlfit::DIMVECTOR(B, 5);
  // B[0]: the aperture an averaged model reads.
  for (int k = 0; k <= 5; ++k) B[k] = f.result.fit.B[k];
  out.reserve(static_cast<int>(f.X.size()));
  for (double x : f.X) out << F(x, B);
  return out;
}

// The samples in order of X, so that lines join neighbours whichever way the
// stage moved.
std::vector<size_t> byX(const std::vector<double>& X) {
  std::vector<size_t> idx(X.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  std::stable_sort(idx.begin(), idx.end(), [&X](size_t a, size_t b) { return X[a] < X[b]; });
  return idx;
}

QCPGraph* addLine(QCPAxisRect* rect, const QColor& color, double width) {
  QCPGraph* g = rect->parentPlot()->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
  g->setPen(QPen(color, width));
  g->setAdaptiveSampling(true);
  return g;
}

// The text panel: which model, the result lines, the warnings (HTML).
QString panelHtml(const fit::batch::TFILEFIT& f, bool chosen) {
  const QLocale loc = QLocale::c();
  QString html = QStringLiteral("<div style='font-size:13px'>");
  auto line = [&html](const QString& text, const char* color) {
    html += QStringLiteral("<p style='margin:0 0 4px 0; color:%1'>%2</p>").arg(QLatin1String(color), text);
  };
  line(QStringLiteral("<b>%1</b>").arg(QFileInfo(f.path).fileName().toHtmlEscaped()), "#000000");
  if (!f.readable) {
    line(f.readMessage.toHtmlEscaped(), "#b00000");
  } else {
    line(fit::autofit::CHOSENLINE(f.result, chosen).toHtmlEscaped(), "#0000c0");
    if (!f.result.message.isEmpty() && f.result.model != std::nullopt)
      line(f.result.message.toHtmlEscaped(), "#0000c0");
    if (f.result.model != std::nullopt) {
      const QString aperture = fit::fitresult::APERTURELINE(f.result.fit.result, loc);
      if (!aperture.isEmpty()) line(aperture, "#0000c0");
    }
    if (f.result.model != std::nullopt) {
      for (const QString& l : fit::fitresult::RESULTLINES(f.result.fit.result, loc)) line(l, "#202020");
      for (const QString& l : fit::fitresult::WARNINGS(f.result.fit.result, loc)) line(l, "#b00000");
    }
    for (const QString& l : f.result.warnings) line(l, "#b00000");
  }
  return html + QStringLiteral("</div>");
}

// The chart of f on plot: the profile and the fit above, the residuals below.
void buildChart(QCustomPlot& plot, const fit::batch::TFILEFIT& f) {
  plot.resize(WIDTH - PANEL, HEIGHT - CAPTION);
  QCPAxisRect* top = plot.axisRect();
  auto* bottom = new QCPAxisRect(&plot);
  plot.plotLayout()->addElement(1, 0, bottom);
  plot.plotLayout()->setRowStretchFactor(0, 3);
  plot.plotLayout()->setRowStretchFactor(1, 1);
  QObject::connect(top->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
                   bottom->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::setRange));
  auto* margins = new QCPMarginGroup(&plot);
  top->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
  bottom->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
  top->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("I [mV]"));
  bottom->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("data \u2212 fit [mV]"));
  bottom->axis(QCPAxis::atBottom)->setLabel(QStringLiteral("X [mm]"));

  const std::vector<size_t> order = byX(f.X);
  QVector<double> xs, ys;
  for (size_t i : order) {
    xs << f.X[i];
    ys << f.Y[i];
  }
  addLine(top, QColor(0x30, 0x30, 0x30), 1)->setData(xs, ys, true);
  const bool fitted = f.readable && f.result.model != std::nullopt;
  if (fitted) {
    auto sorted = [&order](const QVector<double>& v) {
      QVector<double> out;
      if (v.isEmpty()) return out;  // no such curve for this model
      out.reserve(v.size());
      for (size_t i : order) out << v[static_cast<int>(i)];
      return out;
    };
    const QVector<double> model = sorted(curve(fit::autofit::MODELFUNC(f.result), f));
    const QVector<double> envelope = sorted(curve(fit::autofit::ENVELOPEFUNC(f.result), f));
    if (!envelope.isEmpty()) addLine(top, QColor(0, 0, 0xd0), 1.5)->setData(xs, envelope, true);
    addLine(top, QColor(0xd0, 0, 0), 1.5)->setData(xs, model, true);
    QVector<double> res;
    res.reserve(ys.size());
    for (int i = 0; i < ys.size(); ++i) res << ys[i] - model[i];
    QCPGraph* rg = addLine(bottom, QColor(0x30, 0x30, 0x30), 1);
    rg->setData(xs, res, true);
    const double s = f.result.fit.result.S;
    if (!xs.isEmpty()) {
      const QVector<double> ends{xs.front(), xs.back()};
      addLine(bottom, QColor(0xd0, 0, 0), 1)->setData(ends, {0, 0}, true);
      if (std::isfinite(s) && s > 0) {
        QPen dashed(QColor(0xd0, 0, 0), 1, Qt::DashLine);
        addLine(bottom, QColor(0xd0, 0, 0), 1)->setData(ends, {s, s}, true);
        addLine(bottom, QColor(0xd0, 0, 0), 1)->setData(ends, {-s, -s}, true);
        plot.graph(plot.graphCount() - 1)->setPen(dashed);
        plot.graph(plot.graphCount() - 2)->setPen(dashed);
      }
    }
    bottom->axis(QCPAxis::atLeft)->rescale();
  }
  top->axis(QCPAxis::atBottom)->rescale();
  top->axis(QCPAxis::atLeft)->rescale();
  bottom->axis(QCPAxis::atBottom)->setRange(top->axis(QCPAxis::atBottom)->range());
}

// Paints the picture of f on device, WIDTH × HEIGHT units enlarged by
// scale. vector: the device keeps lines and text as such (SVG, PDF), so that
// QCustomPlot leaves out its pixel rounding. false when the device cannot be
// painted on.
bool draw(QPaintDevice* device, double scale, bool vector, const fit::batch::TFILEFIT& f, bool chosen) {
  QCustomPlot plot;
  buildChart(plot, f);
  QCPPainter painter;
  if (!painter.begin(device)) return false;
  painter.scale(scale, scale);
  if (vector) painter.fillRect(QRect(0, 0, WIDTH, HEIGHT), Qt::white);
  painter.save();
  if (vector) painter.setMode(QCPPainter::pmVectorized);
  // Hairlines grow with the picture as QCustomPlot's own enlarged exports do
  // (a vector page has no pixel size of its own).
  if (vector || scale > 1) painter.setMode(QCPPainter::pmNonCosmetic);
  plot.toPainter(&painter, WIDTH - PANEL, HEIGHT - CAPTION);
  painter.restore();

  QTextDocument panel;
  panel.setHtml(panelHtml(f, chosen));
  panel.setTextWidth(PANEL - 16);
  painter.save();
  painter.translate(WIDTH - PANEL + 8, 12);
  panel.drawContents(&painter);
  painter.restore();
  painter.setPen(QColor(0x40, 0x40, 0x40));
  painter.drawText(QRect(12, HEIGHT - CAPTION, WIDTH - 24, CAPTION), Qt::AlignVCenter | Qt::AlignLeft,
                   fit::fitresult::CAPTION(QFileInfo(f.path).fileName(), QDateTime::currentDateTime()));
  return painter.end();
}

}  // namespace

QString EXTENSION(TFORMAT format) {
  switch (format) {
    case TFORMAT::PNG: return QStringLiteral(".png");
    case TFORMAT::SVG: return QStringLiteral(".svg");
    case TFORMAT::PDF: return QStringLiteral(".pdf");
  }
  return QString();
}

QImage RENDER(const fit::batch::TFILEFIT& f, bool chosen, int dpi) {
  const double scale = static_cast<double>(dpi) / DPI;
  QImage image(qRound(WIDTH * scale), qRound(HEIGHT * scale), QImage::Format_RGB32);
  if (image.isNull()) return image;  // too large for the memory at hand
  image.fill(Qt::white);
  // Drawn at the default resolution (fonts in points keep their pixel size)
  // and enlarged by the painter; the resolution the file states is set after.
  if (!draw(&image, scale, false, f, chosen)) return QImage();
  // Dots per metre: 96 dpi is 3780.
  image.setDotsPerMeterX(qRound(dpi / 0.0254));
  image.setDotsPerMeterY(qRound(dpi / 0.0254));
  return image;
}

QByteArray ENCODE(const fit::batch::TFILEFIT& f, bool chosen, TFORMAT format, int dpi) {
  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  const QString title = QFileInfo(f.path).fileName();
  const QString creator = QStringLiteral("velmarisonde-fit " VELMA_VERSION);
  switch (format) {
    case TFORMAT::PNG: {
      const QImage image = RENDER(f, chosen, dpi);
      if (image.isNull() || !image.save(&bytes, "PNG")) return QByteArray();
      break;
    }
    case TFORMAT::SVG: {
      // The page in pixels at 96 dpi, the unit of SVG's user space.
      QSvgGenerator svg;
      svg.setOutputDevice(&bytes);
      svg.setSize(QSize(WIDTH, HEIGHT));
      svg.setViewBox(QRect(0, 0, WIDTH, HEIGHT));
      svg.setResolution(DPI);
      svg.setTitle(title);
      svg.setDescription(creator);
      if (!draw(&svg, 1, true, f, chosen)) return QByteArray();
      break;
    }
    case TFORMAT::PDF: {
      // One page of the picture's size in points, without margins; painted
      // at 96 units per inch, the picture's own pixels.
      QPdfWriter pdf(&bytes);
      pdf.setResolution(DPI);
      const QPageSize page(QSizeF(WIDTH * 72.0 / DPI, HEIGHT * 72.0 / DPI), QPageSize::Point, QString(),
                           QPageSize::ExactMatch);
      pdf.setPageLayout(QPageLayout(page, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
      pdf.setTitle(title);
      pdf.setCreator(creator);
      if (!draw(&pdf, 1, true, f, chosen)) return QByteArray();
      break;
    }
  }
  return bytes.data();
}

}  // namespace cli::fitpicture
