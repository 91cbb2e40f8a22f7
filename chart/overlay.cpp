/*
 * Sorts the text lines by kind, breaking long ones at their commas on request, then finds
 * rectangles for the measured blocks. The two steps share no state; the caller measures the lines
 * in between. Placement is an exhaustive search that scores each admissible spot by the samples
 * under it and returns, with the winning rectangle, the index of the layout it was sized for.
 */
#include "chart/overlay.h"

#include <QStringList>
#include <algorithm>

namespace chart {

// A chart 800 wide wraps at 722; below 178 the floor of 100 holds.
int OVERLAYWRAP(int chartWidth) { return std::max(100, chartWidth - OVERLAYX0 - 8); }

// Equals OVERLAYWRAP on charts up to 378 wide, so the two widths differ only above that.
int OVERLAYNARROW(int chartWidth) { return std::min(OVERLAYWRAP(chartWidth), 300); }

std::vector<TOVERLAYLINE> OVERLAYPARTS(const std::vector<TOVERLAYLINE>& lines, bool written, bool split,
                                       const QString& captionHtml) {
  std::vector<TOVERLAYLINE> parts;
  for (const TOVERLAYLINE& line : lines) {
    if (line.written != written) continue;
    // Only the distance beside a wavenumber and the moment of an export
    // move: the quality line stays whole.
    const bool caption = !captionHtml.isEmpty() && line.html == captionHtml;
    if (!split || !(caption || line.html.contains(QStringLiteral("\u03C0/")))) {
      parts.push_back(line);
      continue;
    }
    // Splitting drops the separators, so the loop puts the comma back on every piece but the last.
    const QStringList pieces = line.html.split(caption ? QStringLiteral(", ") : QStringLiteral(",   "));
    for (int i = 0; i < pieces.size(); ++i)
      parts.push_back(
          {pieces[i] + (i + 1 < pieces.size() ? QStringLiteral(",") : QString()), line.color, line.written});
  }
  return parts;
}

TOVERLAYPLACE PLACEOVERLAY(const QRect& plot, const TTEXTBLOCK& formula,
                           const std::vector<TTEXTBLOCK>& layouts, const std::vector<QPoint>& samples) {
  TOVERLAYPLACE out;
  // From just right of the intensity axis, which stays visible.
  const int left = std::max(OVERLAYX0 - 5, plot.left() + 1);
  if (formula.lines > 0)
    out.formulaRect = QRect(left, OVERLAYY0 - 3, OVERLAYX0 + formula.width + 5 - left, formula.height + 6);
  if (layouts.empty() || layouts.front().lines == 0) return out;
  // 5 while plot.left() is at most 64, less as the axis moves right, so the text itself stays at
  // OVERLAYX0.
  const int pad = OVERLAYX0 - left;
  const int first = (formula.lines == 0 ? OVERLAYY0 : OVERLAYY0 + formula.advance) - 3;
  long fewest = -1;
  for (size_t k = 0; k < layouts.size(); ++k) {
    const int w = layouts[k].width + pad + 5, h = layouts[k].height + 6;
    const std::vector<QPoint> candidates = {
        {left, first},
        {out.formulaRect.isNull() ? left : out.formulaRect.right() + 6, plot.top() + 2},
        {plot.right() - w - 4, plot.top() + 2},
        {plot.right() - w - 4, plot.bottom() - h - 2},
        {left, plot.bottom() - h - 2},
        {plot.right() - w - 4, plot.center().y() - h / 2},
        {left, plot.center().y() - h / 2},
    };
    for (size_t c = 0; c < candidates.size(); ++c) {
      const QRect r(candidates[c].x(), candidates[c].y(), w, h);
      // Elsewhere than under the formula: clear of it, inside the plot.
      const bool under = c == 0 && k == 0;
      // The very first try skips these tests, so some rectangle is chosen even in a plot too small
      // for the block. Without a formula its null rectangle intersects nothing.
      if (!under && (r.intersects(out.formulaRect) || r.top() < 0 || r.left() < left ||
                     r.right() > plot.right() || r.bottom() > plot.bottom()))
        continue;
      long covered = 0;
      for (const QPoint& p : samples) covered += r.contains(p) ? 1 : 0;
      // Strictly fewer, so ties keep the earlier try: after 12 covered samples another spot needs
      // 11 or less.
      if (fewest < 0 || covered < fewest) {
        fewest = covered;
        out.resultRect = r;
        out.joined = under && formula.lines > 0;
        out.resultLayout = k;
      }
    }
  }
  out.resultAt = QPoint(out.resultRect.left() + pad, out.resultRect.top() + 3);
  return out;
}

}  // namespace chart
