#include "app/formtable.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <initializer_list>
#include <utility>

#include "app/controls.h"
#include "app/tmain.h"
#include "chart/ichart.h"

namespace app::formtable {

namespace {

using app::controls::TCDButton;
using app::controls::TFloatSpinEdit;
using THANDLER = void (Tmain::*)();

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
    button(&Tmain::RateButton, "Rate [mm/s]", {744, 92, 144, 48}, &Tmain::RateButtonClick),
    button(&Tmain::MoveButton, "Move [mm]", {744, 160, 144, 48}, &Tmain::MoveButtonClick),
    button(&Tmain::InitposButton, "Init position", {744, 24, 144, 48}, &Tmain::InitposButtonClick),
    spin(&Tmain::RateEdit, {0.01, 2, 0.01, 2, 2}, {896, 96, 141, 26}, &Tmain::RateEditKeyPress,
         &Tmain::RateEditMouseUp),
    spin(&Tmain::MoveEdit, {-250, 250, 0.01, 0, 2}, {896, 168, 141, 26}, &Tmain::MoveEditKeyPress,
         &Tmain::MoveEditMouseUp, &Tmain::MoveEditChange),
    edit(&Tmain::XOut, "X=", {752, 232, 168, 26}),
    edit(&Tmain::Status, "Status On", {752, 328, 168, 26}),
    button(&Tmain::QuitButton, "Quit", {932, 712, 81, 43}, &Tmain::QuitButtonClick, OLIVE),
    button(&Tmain::SaveimageButton, "Save image", {901, 488, 137, 46}, &Tmain::SaveimageButtonClick),
    button(&Tmain::StartButton, "Start", {744, 432, 136, 48}, &Tmain::StartButtonClick),
    button(&Tmain::SaveButton, "Save", {901, 432, 136, 48}, &Tmain::SaveButtonClick),
    spin(&Tmain::ImaxEdit, {0, 1000, 0.01, 50, 2}, {8, 40, 128, 26}, &Tmain::ImaxEditKeyPress,
         &Tmain::ImaxEditMouseUp),
    spin(&Tmain::IminEdit, {0, 10000, 0.01, 0, 2}, {8, 600, 128, 26}, &Tmain::IminEditKeyPress,
         &Tmain::IminEditMouseUp),
    TROW{&Tmain::IChart, "", {32, 88, 696, 504}, {}},
    edit(&Tmain::IEdit, "I=", {752, 280, 168, 26}),
    spin(&Tmain::XmaxEdit, {-200, 200, 0.1, 100, 2}, {576, 680, 128, 26}, &Tmain::XmaxEditKeyPress,
         &Tmain::XmaxEditMouseUp),
    button(&Tmain::RedrawButton, "ReLoad", {744, 488, 136, 46}, &Tmain::RedrawButtonClick),
    spin(&Tmain::XminEdit, {-200, 200, 0.1, -100, 2}, {432, 680, 128, 26}, &Tmain::XminEditKeyPress,
         &Tmain::XminEditMouseUp),
    button(&Tmain::SelectXButton, "Select X", {504, 616, 124, 46}, &Tmain::SelectXButtonClick),
    // Hidden from the start: it keeps its place in the form and the tab order.
    button(&Tmain::XzeroButton, "X zero", {901, 24, 136, 48}, nullptr, HIDDEN),
    button(&Tmain::getposButton, "Get position", {744, 709, 136, 46}, &Tmain::getposButtonClick),
    label(&Tmain::xposLabel, "(x,i)", {16, 664, 28, 19}, 17, HIDDEN),
    button(&Tmain::StepsizeButton, "Stepsize [mm]", {744, 376, 136, 48}, &Tmain::StepsizeButtonClick),
    spin(&Tmain::StepsizeEdit, {0.01, 10, 0.01, 0.1, 3}, {894, 384, 141, 26}, &Tmain::StepsizeEditKeyPress,
         &Tmain::StepsizeEditMouseUp),
    button(&Tmain::FitButton, "Fit 1", {744, 544, 136, 48}, &Tmain::FitButtonClick),
    button(&Tmain::FitescButton, "Fit Esc.", {901, 544, 137, 48}, &Tmain::FitescButtonClick, HIDDEN),
    button(&Tmain::FitButton2, "Fit 2", {744, 600, 136, 48}, &Tmain::FitButton2Click),
    button(&Tmain::FitescButton2, "Fit Esc.", {901, 600, 136, 48}, &Tmain::FitescButton2Click, HIDDEN),
    button(&Tmain::FresnelButton, "Fresnel", {744, 656, 136, 48}, &Tmain::FresnelButtonClick),
    button(&Tmain::FresnelescButton, "Fesnel Esc.", {896, 656, 139, 48}, &Tmain::FresnelescButtonClick,
           HIDDEN),
    button(&Tmain::AutofitButton, "Auto fit", {8, 4, 88, 32}, &Tmain::AutofitButtonClick, DISABLED,
           "Fit the profile in the X range with the model it shows (Alt+A)"),
};

// The experiment settings above the chart, right of the intensity maximum
// edit (free in both modes; the labels and edits are placed side by side
// after the table), and Fit folder in the free strip right of Auto fit.
constexpr TROW SETTINGS[] = {
    label(&Tmain::LambdaLabel, "Laser \u03BB [nm]"),
    edit(&Tmain::LambdaEdit, "", {0, 40, 96, 26}, "Wavelength of the laser in nm (empty: not set)",
         &Tmain::ExperimentEditChange),
    label(&Tmain::DistanceLabel, "Slit\u2013sensor L [mm]"),
    edit(&Tmain::DistanceEdit, "", {0, 40, 96, 26},
         "Distance from the slit to the sensor plane in mm (empty: not set)", &Tmain::ExperimentEditChange),
    button(&Tmain::FitFolderButton, "Fit folder\u2026", {96, 4, 100, 32}, &Tmain::FitFolderButtonClick, SHOWN,
           "Fit every profile (*.txt) of a folder automatically"),
};

// The control of one row, made and stored in its member.
QWidget* make(Tmain& w, const TROW& r) {
  const QString text = QString::fromUtf8(r.text);
  if (const auto* m = std::get_if<TCDButton * Tmain::*>(&r.target)) {
    auto* b = w.*(*m) = new TCDButton(text, &w);
    if (r.start & OLIVE) b->setColor(app::controls::clOlive);
    return b;
  }
  if (const auto* m = std::get_if<TFloatSpinEdit * Tmain::*>(&r.target)) {
    const TSPIN& s = r.spin;
    return w.*(*m) = new TFloatSpinEdit(s.minValue, s.maxValue, s.step, s.value, s.decimals, &w);
  }
  if (const auto* m = std::get_if<QLineEdit * Tmain::*>(&r.target)) return w.*(*m) = new QLineEdit(text, &w);
  if (const auto* m = std::get_if<QLabel * Tmain::*>(&r.target)) return w.*(*m) = new QLabel(text, &w);
  return w.*std::get<chart::TIChart * Tmain::*>(r.target) = new chart::TIChart(&w);
}

void build(Tmain& w, const TROW& r) {
  QWidget* c = make(w, r);
  if (r.fontPixels > 0) {
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(r.fontPixels);
    c->setFont(f);
  }
  if (!r.geometry.isNull()) c->setGeometry(r.geometry);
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
    label->move(x, 40 + (26 - label->height()) / 2);
    x += label->width() + 6;
    edit->move(x, 40);
    x += edit->width() + 24;
    edit->setValidator(new app::controls::TEntryValidator(edit));
    label->setBuddy(edit);
  }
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
  int top = 24;
  for (QWidget* c :
       std::initializer_list<QWidget*>{w.RedrawButton, w.FitButton, w.FitButton2, w.FresnelButton,
                                       w.getposButton, w.SaveButton, w.SaveimageButton}) {
    c->move(901, top);
    top += 55;
  }
}

}  // namespace app::formtable
