#include "app/controls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionButton>

namespace controls {

TCDButton::TCDButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  setFocusPolicy(Qt::StrongFocus);
}

void TCDButton::SetColor(const QColor& c) {
  color_ = c;
  update();
}

void TCDButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor face = color_;
  if (isDown())
    face = face.darker(120);
  else if (underMouse())
    face = face.lighter(108);
  p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
  p.setBrush(face);
  p.drawRoundedRect(r, 3, 3);
  if (hasFocus()) {
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 2, 2);
  }
  p.setPen(isEnabled() ? Qt::black : Qt::darkGray);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text());
}

TFloatSpinEdit::TFloatSpinEdit(double minValue, double maxValue, double step, double value, int shownDecimals,
                               QWidget* parent)
    : QDoubleSpinBox(parent), shown_(shownDecimals) {
  // Keep more decimals than are shown, so values set by the program stay exact.
  setDecimals(6);
  setRange(minValue, maxValue);
  setSingleStep(step);
  setValue(value);
  setKeyboardTracking(false);
  setAccelerated(false);
  lineEdit()->installEventFilter(this);
}

void TFloatSpinEdit::SetValue(double v) { setValue(qBound(minimum(), v, maximum())); }

QString TFloatSpinEdit::textFromValue(double value) const {
  QLocale loc = locale();
  loc.setNumberOptions(QLocale::OmitGroupSeparator);
  return loc.toString(value, 'f', shown_);
}

void TFloatSpinEdit::keyPressEvent(QKeyEvent* event) {
  // The edit takes the key first (Enter reads the typed text into the value),
  // then the handler sees it.
  QDoubleSpinBox::keyPressEvent(event);
  const QString t = event->text();
  if (!t.isEmpty()) emit KeyPress(t.at(0));
}

void TFloatSpinEdit::mouseReleaseEvent(QMouseEvent* event) {
  QDoubleSpinBox::mouseReleaseEvent(event);
  emit MouseUp();
}

bool TFloatSpinEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease) {
    const bool r = QDoubleSpinBox::eventFilter(watched, event);
    emit MouseUp();
    return r;
  }
  return QDoubleSpinBox::eventFilter(watched, event);
}

}  // namespace controls
