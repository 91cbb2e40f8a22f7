// The main window's own control kinds: a push button whose face colour the
// program sets and reads back, and a decimal spin edit that reports Enter,
// mouse release and changes to the window's handlers.
#pragma once

#include <QDoubleSpinBox>
#include <QPushButton>

namespace controls {

// Face colours used by the program.
inline const QColor clSilver{0xC0, 0xC0, 0xC0};
inline const QColor clRed{0xFF, 0x00, 0x00};
inline const QColor clOlive{0x80, 0x80, 0x00};

// Custom-drawn push button with a face colour. Workflows keep their state in
// the caption and show "in progress" with a red face.
class TCDButton : public QPushButton {
  Q_OBJECT
 public:
  TCDButton(const QString& caption, QWidget* parent);
  QColor Color() const { return color_; }
  void SetColor(const QColor& c);
  QString Caption() const { return text(); }
  void SetCaption(const QString& c) { setText(c); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_ = clSilver;
};

// Decimal spin edit. Programmatic values are limited to the edit's range and
// kept exactly (49.999 stays 49.999 even though two decimals are shown).
class TFloatSpinEdit : public QDoubleSpinBox {
  Q_OBJECT
 public:
  TFloatSpinEdit(double minValue, double maxValue, double step, double value, int shownDecimals,
                 QWidget* parent);
  double Value() const { return value(); }
  void SetValue(double v);  // limited to MinValue..MaxValue
  double MinValue() const { return minimum(); }
  double MaxValue() const { return maximum(); }
  int ShownDecimals() const { return shown_; }
  QLineEdit* Edit() const { return lineEdit(); }

 signals:
  void KeyPress(QChar key);  // a character key (Enter arrives as character 13)
  void MouseUp();            // a mouse button released over the edit or its arrows

 protected:
  QString textFromValue(double value) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int shown_;
};

}  // namespace controls
