// The layout of the main window's form: every control has its place at the
// form's design size (1047 × 764 pixels), and an anchor saying which edges
// of the form it follows when the form is larger or smaller. The chart takes
// the extra width and height; the controls right of it move with the right
// edge, those under it with the bottom edge. So at the design size every
// control sits exactly where it was placed, and a larger window gives all
// its room to the chart.
#pragma once

#include <QLayout>
#include <QRect>
#include <QSize>
#include <vector>

namespace app::formlayout {

// Which edges a control follows (bits): RIGHT and DOWN move it with the
// form's right and bottom edge, WIDER and TALLER grow it with the form's
// width and height. OWNSIZE: the layout only moves it; its size is its own
// (a read-out label sized to its text).
enum TANCHOR : unsigned { STAY = 0, RIGHT = 1, DOWN = 2, WIDER = 4, TALLER = 8, OWNSIZE = 16 };

class TFormLayout : public QLayout {
 public:
  // The layout of `form`, whose controls are placed for `designSize`.
  TFormLayout(QWidget* form, QSize designSize);
  ~TFormLayout() override;
  TFormLayout(const TFormLayout&) = delete;
  TFormLayout& operator=(const TFormLayout&) = delete;

  // Places a child control of the form: its place at the design size and
  // its anchor. Placing a control again changes its place (and anchor).
  void place(QWidget* w, const QRect& design, unsigned anchor);
  // A placed control moves to another place at the design size (its size
  // and anchor stay); a control not placed yet is placed, staying put.
  void moveTo(QWidget* w, QPoint designTopLeft);
  void setAnchor(QWidget* w, unsigned anchor);
  // The control's place at the design size; empty for one not placed.
  QRect designRect(const QWidget* w) const;
  unsigned anchor(const QWidget* w) const;
  // How far the form may shrink below its design size (width, height).
  void setShrink(QSize shrink);
  QSize designSize() const { return design_; }

  // QLayout
  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QSize sizeHint() const override { return design_; }
  QSize minimumSize() const override { return design_ - shrink_; }
  void setGeometry(const QRect& r) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

 private:
  struct TITEM {
    QLayoutItem* item;
    QRect design;
    unsigned anchor;
  };
  TITEM* find(const QWidget* w);
  const TITEM* find(const QWidget* w) const;
  void apply(const TITEM& t, QSize grow) const;
  std::vector<TITEM> items_;
  QSize design_;
  QSize shrink_{0, 0};
};

// The place of a control at a form that is `grow` larger (negative:
// smaller) than the design size.
QRect PLACED(const QRect& design, unsigned anchor, QSize grow);

}  // namespace app::formlayout
