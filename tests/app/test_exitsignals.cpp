// The signals that end the program from outside reach the event loop as a
// signal of the watcher, one per signal sent, and none is lost or doubled.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QThread>
#include <csignal>

#include "app/exitsignals.h"

namespace {

TEST(ExitSignals, EachSignalReachesTheEventLoopOnce) {
  ASSERT_TRUE(app::exitsignals::blockExitSignals());
  app::exitsignals::TExitSignals watcher;
  ASSERT_TRUE(watcher.watching());
  QList<int> got;
  QObject::connect(&watcher, &app::exitsignals::TExitSignals::received, [&got](int s) { got << s; });
  const QList<int> sent = {SIGTERM, SIGHUP, SIGINT};
  for (const int sig : sent) {
    // Blocked: the signal waits for the event loop instead of ending the test.
    ASSERT_EQ(std::raise(sig), 0);
    QElapsedTimer t;
    t.start();
    while (got.size() < sent.indexOf(sig) + 1 && t.elapsed() < 10000) {
      QCoreApplication::processEvents();
      QThread::msleep(1);
    }
  }
  EXPECT_EQ(got, sent);
  QCoreApplication::processEvents();
  EXPECT_EQ(got, sent) << "nothing more came";
}

// The guard's task runs once: at its destruction (exit()), or when run, and
// not after it was disarmed.
TEST(ExitGuard, RunsItsTaskOnceUnlessDisarmed) {
  int runs = 0;
  {
    app::exitsignals::TExitGuard guard;
    guard.arm([&runs] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  {
    app::exitsignals::TExitGuard guard;
    guard.arm([&runs] { ++runs; });
    guard.run();
    EXPECT_EQ(runs, 2);
  }
  EXPECT_EQ(runs, 2) << "not twice";
  {
    app::exitsignals::TExitGuard guard;
    guard.arm([&runs] { ++runs; });
    guard.disarm();
  }
  EXPECT_EQ(runs, 2);
}

}  // namespace
