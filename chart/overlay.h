// The text over the plot after a fit, as geometry: which lines make up each
// of its two blocks (the formula lines where they were always written, the
// added lines: results, warnings, caption) and where the blocks go. The
// window measures the lines in its fonts; these functions only place them,
// so they are tested without a window. Pixels of the chart widget
// throughout.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

namespace chart {

// One line of the text: HTML in its colour; written: one of the formula lines
// (title font and colour), else an added line.
struct TOVERLAYLINE {
  QString html;
  QColor color;
  bool written = false;
};

// Where the formula's first line starts.
constexpr int OVERLAYX0 = 70, OVERLAYY0 = 15;

// The width the added lines wrap at on a chart `chartWidth` wide, and the
// narrower width also tried.
int OVERLAYWRAP(int chartWidth);
int OVERLAYNARROW(int chartWidth);

// The lines of one kind (written or added) in drawing order. With split, a
// wavenumber and its distance ("k₁ = …,   L₁ = π/k₁ = …") and the parts of
// the caption (captionHtml, empty: none) go on lines of their own.
std::vector<TOVERLAYLINE> OVERLAYPARTS(const std::vector<TOVERLAYLINE>& lines, bool written, bool split,
                                       const QString& captionHtml);

// A block of lines as laid out.
struct TTEXTBLOCK {
  int lines = 0;    // how many
  int width = 0;    // of the widest line
  int advance = 0;  // from the first line's top to where a next line would start
  int height = 0;   // from the first line's top to the last line's bottom
};

// Where the blocks go. Each sits on a backing; the text starts `pad` right of
// the backing's left edge and 3 below its top.
struct TOVERLAYPLACE {
  QRect formulaRect;        // backing of the formula lines (null: none)
  QRect resultRect;         // backing of the added lines (null: none)
  QPoint resultAt;          // where the added block's first line starts
  size_t resultLayout = 0;  // which of the added block's layouts was chosen
  bool joined = false;      // the added lines right under the formula: one backing for both
};

// Places the formula block at (OVERLAYX0, OVERLAYY0) and the added block,
// laid out as given (layouts[0]) and narrower (further layouts), where it
// covers the fewest of the points `samples`: tried right under the formula
// (or at its place when there is none), beside it, in the plot's other
// corners and at the middles of its sides; elsewhere than right under the
// formula only clear of the formula and inside the plot. On a tie the
// earlier place and layout win.
TOVERLAYPLACE PLACEOVERLAY(const QRect& plot, const TTEXTBLOCK& formula,
                           const std::vector<TTEXTBLOCK>& layouts, const std::vector<QPoint>& samples);

}  // namespace chart
