/*
 * Blocks the exit signals by mask, then reads them as data from a descriptor watched by a socket
 * notifier and passes them on as Qt signals. Blocking has to come first, because an unblocked
 * signal takes its normal action instead of waiting to be read.
 */
#include "app/exitsignals.h"

#include <QSocketNotifier>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <csignal>

namespace app::exitsignals {

namespace {

sigset_t exitSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&set, sig);
  return set;
}

}  // namespace

bool blockExitSignals() {
  const sigset_t set = exitSignals();
  return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

bool unblockExitSignals() {
  const sigset_t set = exitSignals();
  return pthread_sigmask(SIG_UNBLOCK, &set, nullptr) == 0;
}

TExitSignals::TExitSignals(QObject* parent) : QObject(parent) {
  const sigset_t set = exitSignals();
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) return;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { readSignals(); });
}

TExitSignals::~TExitSignals() {
  // The notifier, a child object, outlives this body, so it is switched off before its descriptor
  // closes.
  if (notifier_ != nullptr) notifier_->setEnabled(false);
  if (fd_ >= 0) ::close(fd_);
}

void TExitSignals::readSignals() {
  signalfd_siginfo info{};
  // One activation may cover several pending signals; the non-blocking read fails once none is
  // left, which ends the loop.
  while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
    emit received(static_cast<int>(info.ssi_signo));
}

}  // namespace app::exitsignals
