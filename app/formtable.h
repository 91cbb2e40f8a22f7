// The main window's form as a table: one row per control with its kind (the
// type of the member it fills), caption or text, place and size, the values
// of a spin edit, how it starts (hidden, disabled, face colour, tooltip) and
// the window's handlers of its signals, and which edges of the form it
// follows when the window grows (app/formlayout.h). Rows are in creation
// order.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <variant>

class Tmain;
class QLabel;
class QLineEdit;
class QWidget;
namespace chart {
class TIChart;
}
namespace app::controls {
class TCDButton;
class TFloatSpinEdit;
}  // namespace app::controls

namespace app::formtable {

// The member a row's control is stored in; its type is the control's kind.
using TTARGET = std::variant<app::controls::TCDButton * Tmain::*, app::controls::TFloatSpinEdit * Tmain::*,
                             QLineEdit * Tmain::*, QLabel * Tmain::*, chart::TIChart * Tmain::*>;

// Limits, arrow step, first value and shown decimals of a spin edit.
struct TSPIN {
  double minValue = 0, maxValue = 0, step = 0, value = 0;
  int decimals = 0;
};

// How a control starts besides its place (bits).
enum TSTART : unsigned { SHOWN = 0, HIDDEN = 1, DISABLED = 2, OLIVE = 4 };

struct TROW {
  TTARGET target;
  const char* text;  // caption or text, UTF-8
  QRect geometry;    // left, top, width, height; empty: placed after the table
  TSPIN spin;        // spin edits only
  unsigned start = SHOWN;
  const char* tooltip = nullptr;
  unsigned anchor = 0;  // app::formlayout::TANCHOR bits; 0: stays where it is
  int fontPixels = 0;   // a font of its own (Sans, this pixel size); 0: the window's
  // Handlers: a button's click, a spin edit's mouse release, Enter and other
  // keys, a change of value or text.
  void (Tmain::*click)() = nullptr;
  void (Tmain::*key)(QChar) = nullptr;
  void (Tmain::*change)() = nullptr;
};

// Builds the written form (Rate [mm/s] to Fesnel Esc.) and Auto fit.
void BUILDFORM(Tmain& w);
// Builds the experiment settings (λ and L with their labels, side by side
// above the chart) and Fit folder.
void BUILDSETTINGS(Tmain& w);
// Connects the handlers of every row of both parts.
void WIRE(Tmain& w);
// Evaluation mode: the instrument's controls hidden and the file and fit
// buttons moved up into the right column where they were.
void EVALUATIONLAYOUT(Tmain& w);
// How far below the written size the form may shrink in each mode: the
// chart down to its smallest useful size, while nothing overlaps. The
// acquisition form's right column needs the whole written size.
QSize SHRINK(const Tmain& w, bool evaluation);
// The tab order of each mode: ReLoad first, then the controls around the
// chart from the top left, then the right column from the top down.
QList<QWidget*> TABORDER(const Tmain& w, bool evaluation);
void SETTABORDER(Tmain& w, bool evaluation);

}  // namespace app::formtable
