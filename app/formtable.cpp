#include "app/formtable.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "app/controls.h"
#include "app/formlayout.h"
#include "app/tmain.h"
#include "chart/ichart.h"

namespace app::formtable {

namespace {

using app::controls::TCDButton;
using app::controls::TFloatSpinEdit;
using THANDLER = void (Tmain::*)();
using namespace app::formlayout;  // the anchors

constexpr TROW button(TCDButton* Tmain::*m, const char* caption, QRect g, THANDLER click,
                      unsigned start = SHOWN, const char* tooltip = nullptr) {
  TROW r{m, caption, g, {}};
  r.click = click;
  r.start = start;
  r.tooltip = tooltip;
  return r;
}

// Spin edits and line edits show their numbers in a font of 16 pixels.
constexpr TROW spin(TFloatSpinEdit* Tmain::*m, TSPIN s, QRect g, void (Tmain::*key)(QChar), THANDLER mouseUp,
                    THANDLER change = nullptr) {
  TROW r{m, "", g, s};
  r.fontPixels = 16;
  r.key = key;
  r.click = mouseUp;
  r.change = change;
  return r;
}

constexpr TROW edit(QLineEdit* Tmain::*m, const char* text, QRect g, const char* tooltip = nullptr,
                    THANDLER change = nullptr) {
  TROW r{m, text, g, {}};
  r.fontPixels = 16;
  r.tooltip = tooltip;
  r.change = change;
  return r;
}

// A row with its anchor (which edges of the form it follows) or its tooltip.
constexpr TROW at(unsigned anchor, TROW r) {
  r.anchor = anchor;
  return r;
}
constexpr TROW tip(const char* tooltip, TROW r) {
  r.tooltip = tooltip;
  return r;
}

constexpr TROW label(QLabel* Tmain::*m, const char* text, QRect g = QRect(), int fontPixels = 0,
                     unsigned start = SHOWN) {
  TROW r{m, text, g, {}};
  r.fontPixels = fontPixels;
  r.start = start;
  return r;
}

// The written form, in creation (= tab) order, and Auto fit in the free
// strip at the top left (room beside it for a second button, to x = 196).
constexpr TROW FORM[] = {
    tip("Send the stage speed of the edit beside it to the instrument",
        at(RIGHT, button(&Tmain::RateButton, "Rate [mm/s]", {744, 92, 144, 48}, &Tmain::RateButtonClick))),
    tip("Move the stage by the distance of the edit beside it; Stop ends a move",
        at(RIGHT, button(&Tmain::MoveButton, "Move [mm]", {744, 160, 144, 48}, &Tmain::MoveButtonClick))),
    tip("Drive the stage to its home position",
        at(RIGHT,
           button(&Tmain::InitposButton, "Init position", {744, 24, 144, 48}, &Tmain::InitposButtonClick))),
    tip("Stage speed in mm/s (Enter sends it)",
        at(RIGHT, spin(&Tmain::RateEdit, {0.01, 2, 0.01, 2, 2}, {896, 96, 141, 26}, &Tmain::RateEditKeyPress,
                       &Tmain::RateEditMouseUp))),
    tip("Distance of the next move in mm",
        at(RIGHT, spin(&Tmain::MoveEdit, {-250, 250, 0.01, 0, 2}, {896, 168, 141, 26},
                       &Tmain::MoveEditKeyPress, &Tmain::MoveEditMouseUp, &Tmain::MoveEditChange))),
    tip("Stage position of the newest frame", at(RIGHT, edit(&Tmain::XOut, "X=", {752, 232, 168, 26}))),
    tip("Instrument status of the newest frame",
        at(RIGHT, edit(&Tmain::Status, "Status On", {752, 328, 168, 26}))),
    tip("End the program; unsaved samples are asked about first (Ctrl+Q)",
        at(RIGHT | DOWN,
           button(&Tmain::QuitButton, "Quit", {932, 712, 81, 43}, &Tmain::QuitButtonClick, OLIVE))),
    tip("Save the chart as a JPEG picture in the measurement folder, with the fit results as CSV",
        at(RIGHT,
           button(&Tmain::SaveimageButton, "Save image", {901, 488, 137, 46}, &Tmain::SaveimageButtonClick))),
    tip("Start recording a run; Stop ends it",
        at(RIGHT, button(&Tmain::StartButton, "Start", {744, 432, 136, 48}, &Tmain::StartButtonClick))),
    tip("Save the samples to a profile file (Ctrl+S)",
        at(RIGHT, button(&Tmain::SaveButton, "Save", {901, 432, 136, 48}, &Tmain::SaveButtonClick))),
    tip("Top of the intensity axis in mV (Enter applies it)",
        spin(&Tmain::ImaxEdit, {0, 1000, 0.01, 50, 2}, {8, 40, 128, 26}, &Tmain::ImaxEditKeyPress,
             &Tmain::ImaxEditMouseUp)),
    tip("Bottom of the intensity axis in mV (Enter applies it)",
        at(DOWN, spin(&Tmain::IminEdit, {0, 10000, 0.01, 0, 2}, {8, 600, 128, 26}, &Tmain::IminEditKeyPress,
                      &Tmain::IminEditMouseUp))),
    at(WIDER | TALLER, TROW{&Tmain::IChart, "", {32, 88, 696, 504}, {}}),
    tip("Intensity of the newest frame", at(RIGHT, edit(&Tmain::IEdit, "I=", {752, 280, 168, 26}))),
    tip("Right end of the X axis in mm (Enter applies it)",
        at(RIGHT | DOWN, spin(&Tmain::XmaxEdit, {-200, 200, 0.1, 100, 2}, {576, 680, 128, 26},
                              &Tmain::XmaxEditKeyPress, &Tmain::XmaxEditMouseUp))),
    tip("Open a profile file (Ctrl+O)",
        at(RIGHT, button(&Tmain::RedrawButton, "ReLoad", {744, 488, 136, 46}, &Tmain::RedrawButtonClick))),
    tip("Left end of the X axis in mm (Enter applies it)",
        at(RIGHT | DOWN, spin(&Tmain::XminEdit, {-200, 200, 0.1, -100, 2}, {432, 680, 128, 26},
                              &Tmain::XminEditKeyPress, &Tmain::XminEditMouseUp))),
    tip("Zoom the X axis to an interval picked with the marker lines",
        at(RIGHT | DOWN,
           button(&Tmain::SelectXButton, "Select X", {504, 616, 124, 46}, &Tmain::SelectXButtonClick))),
    // Hidden from the start: it keeps its place in the form and the tab order.
    tip("Not in use", at(RIGHT, button(&Tmain::XzeroButton, "X zero", {901, 24, 136, 48}, nullptr, HIDDEN))),
    tip("Show or hide the marker line with its position read-out",
        at(RIGHT,
           button(&Tmain::getposButton, "Get position", {744, 709, 136, 46}, &Tmain::getposButtonClick))),
    tip("Position of the marker line",
        at(DOWN | OWNSIZE, label(&Tmain::xposLabel, "(x,i)", {16, 664, 28, 19}, 17, HIDDEN))),
    tip("Send the sampling step of the edit beside it to the instrument",
        at(RIGHT, button(&Tmain::StepsizeButton, "Stepsize [mm]", {744, 376, 136, 48},
                         &Tmain::StepsizeButtonClick))),
    tip("Sampling step of a run in mm (Enter sends it)",
        at(RIGHT, spin(&Tmain::StepsizeEdit, {0.01, 10, 0.01, 0.1, 3}, {894, 384, 141, 26},
                       &Tmain::StepsizeEditKeyPress, &Tmain::StepsizeEditMouseUp))),
    tip("Fit the single-slit model: pick the interval, the maximum and a minimum on the chart",
        at(RIGHT, button(&Tmain::FitButton, "Fit 1", {744, 544, 136, 48}, &Tmain::FitButtonClick))),
    tip("Leave the Fit 1 dialogue", at(RIGHT, button(&Tmain::FitescButton, "Fit Esc.", {901, 544, 137, 48},
                                                     &Tmain::FitescButtonClick, HIDDEN))),
    tip("Fit the double-slit model: pick the interval, the maximum and two minima on the chart",
        at(RIGHT, button(&Tmain::FitButton2, "Fit 2", {744, 600, 136, 48}, &Tmain::FitButton2Click))),
    tip("Leave the Fit 2 dialogue", at(RIGHT, button(&Tmain::FitescButton2, "Fit Esc.", {901, 600, 136, 48},
                                                     &Tmain::FitescButton2Click, HIDDEN))),
    tip("Match the Fresnel pattern of a straight edge: pick two fringe maxima and the background",
        at(RIGHT, button(&Tmain::FresnelButton, "Fresnel", {744, 656, 136, 48}, &Tmain::FresnelButtonClick))),
    tip("Leave the Fresnel dialogue",
        at(RIGHT, button(&Tmain::FresnelescButton, "Fesnel Esc.", {896, 656, 139, 48},
                         &Tmain::FresnelescButtonClick, HIDDEN))),
    button(&Tmain::AutofitButton, "Auto fit", {8, 4, 88, 32}, &Tmain::AutofitButtonClick, DISABLED,
           "Fit the profile in the X range with the model it shows (Alt+A)"),

};

// The experiment settings above the chart, right of the intensity maximum
// edit (free in both modes; the labels and edits are placed side by side
// after the table), Fit folder in the free strip right of Auto fit and the
// sensor's aperture right of it.
constexpr TROW SETTINGS[] = {
    label(&Tmain::LambdaLabel, "Laser \u03BB [nm]"),
    edit(&Tmain::LambdaEdit, "", {0, 40, 96, 26}, "Wavelength of the laser in nm (empty: not set)",
         &Tmain::ExperimentEditChange),
    label(&Tmain::DistanceLabel, "Slit\u2013sensor L [mm]"),
    edit(&Tmain::DistanceEdit, "", {0, 40, 96, 26},
         "Distance from the slit to the sensor plane in mm (empty: not set)", &Tmain::ExperimentEditChange),
    label(&Tmain::ApertureLabel, "Sensor aperture [mm]"),
    edit(&Tmain::ApertureEdit, "", {0, 40, 64, 26},
         "Width of the sensor's opening in mm: every model is averaged over it (empty or 0: a point sensor)",
         &Tmain::ExperimentEditChange),
    button(&Tmain::FitFolderButton, "Fit folder\u2026", {96, 4, 100, 32}, &Tmain::FitFolderButtonClick, SHOWN,
           "Fit every profile (*.txt) of a folder automatically"),
};

// The evaluation form's right column: its top and the distance of its buttons.
constexpr int COLUMNTOP = 24, COLUMNPITCH = 55;

// The control of one row, made and stored in its member.
QWidget* make(Tmain& w, const TROW& r) {
  const QString text = QString::fromUtf8(r.text);
  QWidget* form = w.form();
  if (const auto* m = std::get_if<TCDButton * Tmain::*>(&r.target)) {
    auto* b = w.*(*m) = new TCDButton(text, form);
    if (r.start & OLIVE) b->setColor(app::controls::clOlive);
    return b;
  }
  if (const auto* m = std::get_if<TFloatSpinEdit * Tmain::*>(&r.target)) {
    const TSPIN& s = r.spin;
    return w.*(*m) = new TFloatSpinEdit(s.minValue, s.maxValue, s.step, s.value, s.decimals, form);
  }
  if (const auto* m = std::get_if<QLineEdit * Tmain::*>(&r.target))
    return w.*(*m) = new QLineEdit(text, form);
  if (const auto* m = std::get_if<QLabel * Tmain::*>(&r.target)) return w.*(*m) = new QLabel(text, form);
  return w.*std::get<chart::TIChart * Tmain::*>(r.target) = new chart::TIChart(form);
}

void build(Tmain& w, const TROW& r) {
  QWidget* c = make(w, r);
  if (r.fontPixels > 0) {
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(r.fontPixels);
    c->setFont(f);
  }
  if (!r.geometry.isNull()) w.formLayout().place(c, r.geometry, r.anchor);
  if (r.tooltip) c->setToolTip(QString::fromUtf8(r.tooltip));
  if (r.start & HIDDEN) c->hide();
  if (r.start & DISABLED) c->setEnabled(false);
}

void wire(Tmain& w, const TROW& r) {
  if (const auto* m = std::get_if<TCDButton * Tmain::*>(&r.target)) {
    if (r.click) QObject::connect(w.*(*m), &QPushButton::clicked, &w, r.click);
  } else if (const auto* m = std::get_if<TFloatSpinEdit * Tmain::*>(&r.target)) {
    TFloatSpinEdit* e = w.*(*m);
    if (r.change) QObject::connect(e, &QDoubleSpinBox::valueChanged, &w, r.change);
    if (r.key) QObject::connect(e, &TFloatSpinEdit::keyPress, &w, r.key);
    if (r.click) QObject::connect(e, &TFloatSpinEdit::mouseUp, &w, r.click);
  } else if (const auto* m = std::get_if<QLineEdit * Tmain::*>(&r.target)) {
    if (r.change) QObject::connect(w.*(*m), &QLineEdit::textChanged, &w, r.change);
  }
}

}  // namespace

void BUILDFORM(Tmain& w) {
  for (const TROW& r : FORM) build(w, r);
}

void BUILDSETTINGS(Tmain& w) {
  for (const TROW& r : SETTINGS) build(w, r);
  int x = 168;
  for (auto [label, edit] :
       {std::pair<QLabel*, QLineEdit*>{w.LambdaLabel, w.LambdaEdit}, {w.DistanceLabel, w.DistanceEdit}}) {
    label->adjustSize();
    w.formLayout().place(label, QRect(QPoint(x, 40 + (26 - label->height()) / 2), label->size()), STAY);
    x += label->width() + 6;
    w.formLayout().moveTo(edit, QPoint(x, 40));
    x += edit->width() + 24;
    edit->setValidator(new app::controls::TEntryValidator(edit));
    label->setBuddy(edit);
  }
  // The sensor's aperture in the strip above, right of Fit folder (the row
  // of λ and L reaches the acquisition form's instrument column with it).
  QLabel* label = w.ApertureLabel;
  label->adjustSize();
  const QRect folder = w.formLayout().designRect(w.FitFolderButton);
  x = folder.right() + 1 + 16;
  const int y = folder.top() + (folder.height() - 26) / 2;
  w.formLayout().place(label, QRect(QPoint(x, y + (26 - label->height()) / 2), label->size()), STAY);
  w.formLayout().moveTo(w.ApertureEdit, QPoint(x + label->width() + 6, y));
  w.ApertureEdit->setValidator(new app::controls::TEntryValidator(w.ApertureEdit));
  label->setBuddy(w.ApertureEdit);
}

void WIRE(Tmain& w) {
  for (const TROW& r : FORM) wire(w, r);
  for (const TROW& r : SETTINGS) wire(w, r);
}

void EVALUATIONLAYOUT(Tmain& w) {
  for (QWidget* c : std::initializer_list<QWidget*>{w.InitposButton, w.XzeroButton, w.RateButton,
                                                    w.MoveButton, w.StartButton, w.StepsizeButton, w.RateEdit,
                                                    w.MoveEdit, w.StepsizeEdit, w.IEdit, w.XOut, w.Status})
    c->hide();
  // The column begins at the top right (where X zero is kept hidden); the
  // buttons follow 55 pixels apart.
  int top = COLUMNTOP;
  for (QWidget* c :
       std::initializer_list<QWidget*>{w.RedrawButton, w.FitButton, w.FitButton2, w.FresnelButton,
                                       w.getposButton, w.SaveButton, w.SaveimageButton}) {
    w.formLayout().moveTo(c, QPoint(901, top));
    top += COLUMNPITCH;
  }
  // The Esc buttons keep their places under the column; in a lower window
  // they stay above Quit.
  for (QWidget* c : std::initializer_list<QWidget*>{w.FitescButton, w.FitescButton2, w.FresnelescButton})
    w.formLayout().setAnchor(c, RIGHT | DOWN);
  SETTABORDER(w, true);
}

QSize SHRINK(const Tmain& w, bool evaluation) {
  if (!evaluation) return {0, 0};
  // The chart keeps at least 400 × 300 pixels of its written 696 × 504.
  constexpr int chartW = 400, chartH = 300, gap = 8;
  const app::formlayout::TFormLayout& l = w.formLayout();
  // Width: the right column (from x = 901) stays clear of the experiment
  // settings above the chart, and the X edits under the chart (from x = 432)
  // of the marker read-out at the bottom left at its widest.
  const int settingsEnd = l.designRect(w.DistanceEdit).right() + 1;
  const int readoutEnd = l.designRect(w.xposLabel).left() +
                         w.xposLabel->fontMetrics().horizontalAdvance(QStringLiteral("(-123.45,1234.5)"));
  const int dw =
      std::min({696 - chartW, 901 - settingsEnd - gap, l.designRect(w.XminEdit).left() - readoutEnd - gap});
  // Height: the Esc buttons (from y = 544) stay below the column's last
  // button, Save image (the seventh).
  const int columnEnd = COLUMNTOP + 6 * COLUMNPITCH + l.designRect(w.SaveimageButton).height();
  const int dh = std::min(504 - chartH, l.designRect(w.FitescButton).top() - columnEnd - gap);
  return {std::max(0, dw), std::max(0, dh)};
}

QList<QWidget*> TABORDER(const Tmain& w, bool evaluation) {
  // Around the chart: the strip above it, the intensity edits on its left,
  // then Select X and the X edits under it.
  QList<QWidget*> order{w.RedrawButton, w.AutofitButton, w.FitFolderButton, w.LambdaEdit,
                        w.DistanceEdit, w.ApertureEdit,  w.ReconnectButton, w.ImaxEdit,
                        w.IminEdit,     w.SelectXButton, w.XminEdit,        w.XmaxEdit};
  if (evaluation) {
    order << QList<QWidget*>{w.FitButton,       w.FitescButton,     w.FitButton2,   w.FitescButton2,
                             w.FresnelButton,   w.FresnelescButton, w.getposButton, w.SaveButton,
                             w.SaveimageButton, w.QuitButton};
  } else {
    order << QList<QWidget*>{
        w.InitposButton, w.RateButton,    w.RateEdit,        w.MoveButton,       w.MoveEdit,
        w.XOut,          w.IEdit,         w.Status,          w.StepsizeButton,   w.StepsizeEdit,
        w.StartButton,   w.SaveButton,    w.SaveimageButton, w.FitButton,        w.FitescButton,
        w.FitButton2,    w.FitescButton2, w.FresnelButton,   w.FresnelescButton, w.getposButton,
        w.QuitButton};
  }
  return order;
}

void SETTABORDER(Tmain& w, bool evaluation) {
  const QList<QWidget*> order = TABORDER(w, evaluation);
  for (int i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

}  // namespace app::formtable
