// The Connecting window of the start-up.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <cstdint>

// The small window shown while the program starts (and, in acquisition mode,
// while it searches for the instrument: it names the port being tried).
class Tconnectform : public QWidget {
  Q_OBJECT
 public:
  explicit Tconnectform(QWidget* parent = nullptr);
  // The search is about to open the port NAME; REMAINING names follow it.
  // Painted at once: the search blocks the event loop.
  void SHOWSEARCH(const QString& NAME, int32_t REMAINING);
  // The search has ended: found on DEVICE, or nowhere (DEVICE empty).
  void SHOWRESULT(const QString& DEVICE);
  // A search begins: Cancel is offered and not yet pressed.
  void BEGINSEARCH();
  QLabel* SearchLabel;  // empty until a search begins
  // Ends the search as if no instrument answered (so does the close box).
  QPushButton* CancelButton;
  bool cancelRequested = false;

 protected:
  void closeEvent(QCloseEvent* event) override;
};
