// The main window's own control kinds: a push button whose face colour the
// program sets and reads back, and a decimal spin edit that reports Enter,
// mouse release and changes to the window's handlers.
#pragma once

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include "state/numtext.h"

namespace app::controls {

// Face colours used by the program.
inline const QColor clSilver{0xC0, 0xC0, 0xC0};
inline const QColor clRed{0xFF, 0x00, 0x00};
inline const QColor clOlive{0x80, 0x80, 0x00};

// Custom-drawn push button with a face colour. The caption and the face
// show the state of the workflow the button drives (red: in progress); the
// state itself is kept by the window, never read back from the caption.
class TCDButton : public QPushButton {
  Q_OBJECT
 public:
  TCDButton(const QString& caption, QWidget* parent);
  QColor Color() const { return color_; }
  void setColor(const QColor& c);
  QString caption() const { return text(); }
  void setCaption(const QString& c) { setText(c); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_ = clSilver;
};

// Why a typed text is not taken by an edit whose limits are lo..hi (unit may
// be empty), e.g. "300 is outside -200 to 200"; empty for a number within the
// limits. The limits are written in the locale's way.
QString REFUSALTEXT(state::numtext::TENTRY entry, const QString& typed, double lo, double hi,
                    const QString& unit);

// Marks a line edit as holding a refused text (light red face, the reason as
// its tip, shown at once beside it when popup is set), or clears the mark
// when why is empty.
void MARKREFUSAL(QLineEdit* edit, const QString& why, bool popup);

// Lets a line edit take only what can become a typed number (digits, sign,
// "," or ".", exponent, blanks); the number itself is judged when it is used.
class TEntryValidator : public QValidator {
  Q_OBJECT
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

// Decimal spin edit. Programmatic values are limited to the edit's range and
// kept exactly (49.999 stays 49.999 even though two decimals are shown).
// Typed text is read with state::numtext::READENTRY ("," and "." both decimal
// separators, never a group separator). A typed text that is not a number
// within the limits is refused visibly: it stays in the edit, marked, with
// the reason and the range beside it; Enter then reaches no handler and
// ACCEPTED() is false, so nothing is taken from it. It is never replaced by
// another number.
class TFloatSpinEdit : public QDoubleSpinBox {
  Q_OBJECT
 public:
  TFloatSpinEdit(double minValue, double maxValue, double step, double value, int shownDecimals,
                 QWidget* parent);
  double number() const { return value(); }
  void setNumber(double v);  // limited to MinValue..MaxValue
  double minValue() const { return minimum(); }
  double maxValue() const { return maximum(); }
  int shownDecimals() const { return shown_; }
  QLineEdit* edit() const { return lineEdit(); }
  // The typed text is a number within the limits: it becomes the value and
  // true is returned. Otherwise the refusal is shown and false returned; the
  // value stays what it was. Handlers call it before they use number().
  bool ACCEPTED();
  // Why the text now in the edit is refused; empty when it is taken.
  QString REFUSAL() const;

 signals:
  void keyPress(QChar key);  // a character key (Enter arrives as character 13)
  void mouseUp();            // a mouse button released over the edit or its arrows

 protected:
  QString textFromValue(double value) const override;
  double valueFromText(const QString& text) const override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int shown_;
};

}  // namespace app::controls
