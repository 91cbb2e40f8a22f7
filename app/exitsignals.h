// The signals that end the program from outside: SIGTERM (logout, shutdown,
// kill), SIGHUP (the terminal went) and SIGINT (Ctrl+C). They are blocked in
// every thread and read from a signalfd by the event loop, so the program
// ends through its normal shutdown (the stop commands, the port and its lock
// closed, an unsaved run's journal kept) instead of dying where it stood.
// No signal handler runs, so nothing has to live in static storage.
#pragma once

#include <QObject>
#include <functional>
#include <utility>

class QSocketNotifier;

namespace app::exitsignals {

// Blocks the signals in the calling thread and in every thread it starts
// from now on: call it in main() before the application object starts any.
// False when the system refused.
bool blockExitSignals();
// Undoes blockExitSignals for the calling thread (when no signalfd could be
// made, the signals keep the system's default: they end the program).
bool unblockExitSignals();

// Runs its task once, when it is destroyed: a guard of static storage in
// main() is destroyed by exit(), the way out Qt's X11 layer takes when the
// display is lost (logout, a crashed X server), which ends neither main()
// nor the event loop normally.
class TExitGuard {
 public:
  TExitGuard() = default;
  ~TExitGuard() { run(); }
  TExitGuard(const TExitGuard&) = delete;
  TExitGuard& operator=(const TExitGuard&) = delete;
  void arm(std::function<void()> task) { task_ = std::move(task); }
  void disarm() { task_ = nullptr; }
  // Runs the task now if it is armed, and disarms it.
  void run() {
    std::function<void()> task = std::move(task_);
    task_ = nullptr;
    if (task) task();
  }

 private:
  std::function<void()> task_;
};

class TExitSignals : public QObject {
  Q_OBJECT
 public:
  // Reads the blocked signals through a signalfd watched by the event loop.
  explicit TExitSignals(QObject* parent = nullptr);
  ~TExitSignals() override;
  TExitSignals(const TExitSignals&) = delete;
  TExitSignals& operator=(const TExitSignals&) = delete;

  // The signalfd could be made: the signals will be told.
  bool watching() const { return fd_ >= 0; }

 signals:
  // One of the signals came (its number).
  void received(int signo);

 private:
  void readSignals();
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace app::exitsignals
