#include "app/controls.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionButton>
#include <QToolTip>

namespace app::controls {

TCDButton::TCDButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  setFocusPolicy(Qt::StrongFocus);
}

void TCDButton::setColor(const QColor& c) {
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

namespace {
// The characters a typed number can hold.
bool entryCharacters(const QString& s) {
  for (const QChar c : s) {
    if (!(c.isDigit() && c.unicode() < 0x80) && !QStringLiteral(" +-.,eE").contains(c)) return false;
  }
  return true;
}

QString limitText(double v) { return state::numtext::GENERAL(v, 6); }
}  // namespace

QString REFUSALTEXT(state::numtext::TENTRY entry, const QString& typed, double lo, double hi,
                    const QString& unit) {
  const QString range = QStringLiteral("%1 to %2").arg(limitText(lo), limitText(hi)) +
                        (unit.isEmpty() ? QString() : QStringLiteral(" ") + unit);
  switch (entry) {
    case state::numtext::TENTRY::Number: return {};
    case state::numtext::TENTRY::Empty: return QStringLiteral("Enter a number from ") + range;
    case state::numtext::TENTRY::NotANumber:
      return QStringLiteral("\u201C%1\u201D is not a number: enter one from %2").arg(typed.trimmed(), range);
    case state::numtext::TENTRY::OutOfRange: break;
  }
  return QStringLiteral("%1 is outside %2").arg(typed.trimmed(), range);
}

void MARKREFUSAL(QLineEdit* edit, const QString& why, bool popup) {
  // A spin edit's tip is the one shown when the pointer rests on it.
  QWidget* owner = qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) ? edit->parentWidget() : edit;
  // The tip the edit had before its first refusal comes back afterwards.
  const char* hintKey = "velmaHint";
  if (!owner->property(hintKey).isValid()) owner->setProperty(hintKey, owner->toolTip());
  QPalette p = edit->palette();
  p.setColor(QPalette::Base, why.isEmpty() ? QPalette().color(QPalette::Base) : QColor(0xFF, 0xD0, 0xD0));
  edit->setPalette(p);
  owner->setToolTip(why.isEmpty() ? owner->property(hintKey).toString() : why);
  // The reason shown beside this edit goes when its text is taken; a reason
  // shown beside another edit stays.
  const char* refusedKey = "velmaRefused";
  const bool wasRefused = owner->property(refusedKey).toBool();
  owner->setProperty(refusedKey, !why.isEmpty());
  if (popup && !why.isEmpty())
    QToolTip::showText(owner->mapToGlobal(QPoint(0, owner->height())), why, owner);
  else if (why.isEmpty() && wasRefused && QToolTip::isVisible())
    QToolTip::hideText();
}

QValidator::State TEntryValidator::validate(QString& input, int&) const {
  return entryCharacters(input) ? Acceptable : Invalid;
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
  // The mark goes as soon as the text is one that is taken.
  connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
    if (REFUSAL().isEmpty()) MARKREFUSAL(lineEdit(), QString(), false);
  });
}

void TFloatSpinEdit::setNumber(double v) { setValue(qBound(minimum(), v, maximum())); }

QString TFloatSpinEdit::textFromValue(double value) const {
  QLocale loc = locale();
  loc.setNumberOptions(QLocale::OmitGroupSeparator);
  return loc.toString(value, 'f', shown_);
}

double TFloatSpinEdit::valueFromText(const QString& text) const {
  double v = value();
  return state::numtext::READENTRY(text, minimum(), maximum(), v) == state::numtext::TENTRY::Number ? v
                                                                                                    : value();
}

QValidator::State TFloatSpinEdit::validate(QString& input, int&) const {
  if (!entryCharacters(input)) return QValidator::Invalid;
  double v = 0.0;
  return state::numtext::READENTRY(input, minimum(), maximum(), v) == state::numtext::TENTRY::Number
             ? QValidator::Acceptable
             : QValidator::Intermediate;
}

// A refused text is never corrected into some other number.
void TFloatSpinEdit::fixup(QString&) const {}

QString TFloatSpinEdit::REFUSAL() const {
  const QString t = lineEdit()->text();
  double v = 0.0;
  return REFUSALTEXT(state::numtext::READENTRY(t, minimum(), maximum(), v), t, minimum(), maximum(),
                     QString());
}

bool TFloatSpinEdit::ACCEPTED() {
  const QString why = REFUSAL();
  if (!why.isEmpty()) {
    MARKREFUSAL(lineEdit(), why, true);
    return false;
  }
  // A typed text becomes the value. The text of the value itself is left
  // alone: a value the program set keeps its hidden decimals.
  if (lineEdit()->text() != textFromValue(value())) interpretText();
  return true;
}

void TFloatSpinEdit::focusOutEvent(QFocusEvent* event) {
  const QString why = REFUSAL();
  if (why.isEmpty()) {
    QDoubleSpinBox::focusOutEvent(event);
    return;
  }
  // Leaving the edit puts the old value back in the text; the refused text
  // is put back instead, marked, so that what is shown is never a number
  // other than the one typed.
  const QString typed = lineEdit()->text();
  QDoubleSpinBox::focusOutEvent(event);
  lineEdit()->setText(typed);
  MARKREFUSAL(lineEdit(), why, false);
}

void TFloatSpinEdit::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !ACCEPTED()) {
    // Refused: the handlers do not hear this Enter.
    event->accept();
    return;
  }
  // The edit takes the key first (Enter reads the typed text into the value),
  // then the handler sees it.
  QDoubleSpinBox::keyPressEvent(event);
  const QString t = event->text();
  if (!t.isEmpty()) emit keyPress(t.at(0));
}

void TFloatSpinEdit::mouseReleaseEvent(QMouseEvent* event) {
  QDoubleSpinBox::mouseReleaseEvent(event);
  if (REFUSAL().isEmpty()) emit mouseUp();
}

bool TFloatSpinEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease) {
    const bool r = QDoubleSpinBox::eventFilter(watched, event);
    if (REFUSAL().isEmpty()) emit mouseUp();
    return r;
  }
  return QDoubleSpinBox::eventFilter(watched, event);
}

}  // namespace app::controls
