/*
 * Keeps the design rectangle of each control and derives its actual geometry from that and the
 * form's current growth. place records the rectangle and applies it at once; a resize reaches
 * setGeometry, which runs apply, and through it PLACED, over all items. Because every pass starts
 * again from the stored design, repeated resizes don't accumulate rounding or drift.
 */
#include "app/formlayout.h"

#include <QWidget>

namespace app::formlayout {

// The bits combine, and a negative grow shrinks or moves back. With grow (100, 36), a WIDER |
// TALLER rectangle of 696 × 504 becomes 796 × 540 at the same corner, while RIGHT | DOWN takes
// (932, 712) to (1032, 748).
QRect PLACED(const QRect& design, unsigned anchor, QSize grow) {
  QRect r = design;
  if (anchor & RIGHT) r.translate(grow.width(), 0);
  if (anchor & DOWN) r.translate(0, grow.height());
  if (anchor & WIDER) r.setWidth(r.width() + grow.width());
  if (anchor & TALLER) r.setHeight(r.height() + grow.height());
  return r;
}

TFormLayout::TFormLayout(QWidget* form, QSize designSize) : QLayout(form), design_(designSize) {
  setContentsMargins(0, 0, 0, 0);
  setSizeConstraint(QLayout::SetDefaultConstraint);
}

TFormLayout::~TFormLayout() {
  // Deleting a QWidgetItem leaves its widget alone; the control belongs to its parent form.
  for (TITEM& t : items_) delete t.item;
}

TFormLayout::TITEM* TFormLayout::find(const QWidget* w) {
  for (TITEM& t : items_)
    if (t.item->widget() == w) return &t;
  return nullptr;
}

const TFormLayout::TITEM* TFormLayout::find(const QWidget* w) const {
  for (const TITEM& t : items_)
    if (t.item->widget() == w) return &t;
  return nullptr;
}

void TFormLayout::place(QWidget* w, const QRect& design, unsigned anchor) {
  TITEM* t = find(w);
  if (t == nullptr) {
    addChildWidget(w);
    items_.push_back({new QWidgetItem(w), design, anchor});
    // The pointer is taken after push_back, which may reallocate items_ and invalidate earlier
    // TITEM pointers.
    t = &items_.back();
  } else {
    t->design = design;
    t->anchor = anchor;
  }
  // At once, so the control stands where it belongs before the next layout
  // pass (and a form never shown still reads its places).
  const QWidget* form = parentWidget();
  apply(*t, form != nullptr ? form->size() - design_ : QSize(0, 0));
  invalidate();
}

void TFormLayout::moveTo(QWidget* w, QPoint designTopLeft) {
  const TITEM* t = find(w);
  if (t == nullptr) {
    place(w, QRect(designTopLeft, w->size()), STAY);
    return;
  }
  place(w, QRect(designTopLeft, t->design.size()), t->anchor);
}

void TFormLayout::setAnchor(QWidget* w, unsigned anchor) {
  if (const TITEM* t = find(w)) place(w, t->design, anchor);
}

QRect TFormLayout::designRect(const QWidget* w) const {
  const TITEM* t = find(w);
  return t != nullptr ? t->design : QRect();
}

unsigned TFormLayout::anchor(const QWidget* w) const {
  const TITEM* t = find(w);
  return t != nullptr ? t->anchor : STAY;
}

void TFormLayout::setShrink(QSize shrink) {
  shrink_ = shrink;
  invalidate();
}

void TFormLayout::addItem(QLayoutItem* item) { items_.push_back({item, item->geometry(), STAY}); }

QLayoutItem* TFormLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<size_t>(index)].item : nullptr;
}

// Ownership of the item passes to the caller, and later indices move down by one.
QLayoutItem* TFormLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<size_t>(index)].item;
  items_.erase(items_.begin() + index);
  return item;
}

void TFormLayout::apply(const TITEM& t, QSize grow) const {
  QWidget* w = t.item->widget();
  const QRect r = PLACED(t.design, t.anchor, grow);
  if (w == nullptr) {
    t.item->setGeometry(r);
    return;
  }
  // Hidden controls keep their places too: they are shown where they belong.
  if (t.anchor & OWNSIZE)
    w->move(r.topLeft());
  else
    w->setGeometry(r);
}

void TFormLayout::setGeometry(const QRect& r) {
  QLayout::setGeometry(r);
  const QSize grow = r.size() - design_;
  for (const TITEM& t : items_) apply(t, grow);
}

}  // namespace app::formlayout
