// Runs the instrument simulator as a child process for tests: a pty linked as
// COMn in a ports folder, a command log, and a pause for the link that keeps
// poll counts exact without waiting.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace simharness {

class SimProcess {
 public:
  SimProcess() = default;
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Starts the simulator with its link portsDir/com and its log file logPath,
  // plus extra options; true once it has printed READY.
  bool start(const QString& portsDir, const QString& com, const QString& logPath,
             const QStringList& extra = {});
  // Received command lines so far, in order.
  QStringList logLines() const;
  // Waits (a few seconds at most) until the log holds at least n lines.
  bool waitForLogLines(int n) const;
  // Pulls the cable: the pty closes and the link goes (true once the
  // simulator says so). plugIn: back on a new pty with the link again.
  bool hangUp();
  bool plugIn();
  // Halts the simulator (SIGSTOP) and returns once it is stopped, so it writes
  // nothing more until thaw(); what it wrote before stays in the pty.
  bool freeze();
  bool thaw();
  qint64 pid() const { return proc_.processId(); }

  QString pty;  // device path the simulator printed
  QString logPath;

 private:
  bool signalAndWait(int sig, const QByteArray& word);
  QProcess proc_;
};

// The link's pause for these tests. 1 ms pauses are counted and, while
// REALPOLLS is set, really waited for (frame reading); longer pauses are
// recorded with the number of 1 ms pauses before them. The second long pause
// of a probe follows "RESET": it returns once the simulators' logs show that
// RESET (a simulator logs a command after carrying it out, so the greeting is
// already on its way) instead of waiting a second.
struct PauseRecord {
  int ms;
  long onesBefore;
};
extern long ONES;
extern QList<PauseRecord> LONGS;
extern bool REALPOLLS;
extern QStringList WATCHEDLOGS;
void RESETPAUSES();
void TESTPAUSE(int ms);

}  // namespace simharness
