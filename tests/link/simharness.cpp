/*
 * Controls a child process that runs the instrument simulator and supplies the pause function that
 * tests hand to the link. Control goes out by signals and answers come back on the child's
 * standard output, which start and signalAndWait collect until an expected word arrives. The log
 * file is a second channel: logLines reads it afresh on each call, and TESTPAUSE polls the files
 * in WATCHEDLOGS for RESET lines. The counters are globals shared by whatever link uses TESTPAUSE,
 * so RESETPAUSES has to run before a test that checks them.
 */
#include "simharness.h"

#include "link/comusb.h"

#include <QElapsedTimer>

#include <signal.h>
#include <QFile>
#include <QThread>

namespace simharness {

long ONES = 0;
QList<PauseRecord> LONGS;
bool REALPOLLS = false;
QStringList WATCHEDLOGS;

SimProcess::~SimProcess() {
  if (proc_.state() == QProcess::NotRunning) return;
  thaw();  // a stopped process takes its SIGTERM only once it runs again
  proc_.terminate();
  if (!proc_.waitForFinished(5000)) {
    proc_.kill();
    proc_.waitForFinished(5000);
  }
}

bool SimProcess::start(const QString& portsDir, const QString& com, const QString& log,
                       const QStringList& extra) {
  logPath = log;
  QStringList args = {"--ports", portsDir, "--com", com, "--log", log, "--exit-on-stdin-eof"};
  args += extra;
  // Keeps standard error out of the text that is searched for READY and PTY.
  proc_.setProcessChannelMode(QProcess::SeparateChannels);
  proc_.start(QStringLiteral(INSTRUMENT_SIM), args);
  if (!proc_.waitForStarted(10000)) return false;
  QByteArray out;
  // Output can arrive in pieces, so it is gathered until the whole word is there. The 10 s limit
  // applies to each wait, not to the start as a whole.
  while (!out.contains("READY\n")) {
    if (!proc_.waitForReadyRead(10000)) return false;
    out += proc_.readAllStandardOutput();
  }
  for (const QByteArray& line : out.split('\n'))
    if (line.startsWith("PTY ")) pty = QString::fromLocal8Bit(line.mid(4));
  return true;
}

QStringList SimProcess::logLines() const {
  QFile f(logPath);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromLatin1(f.readAll()).split('\n');
  // A final newline leaves an empty last piece: "RESET\n" splits into "RESET" and "", which must
  // count as one line.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

bool SimProcess::waitForLogLines(int n) const {
  QElapsedTimer t;
  t.start();
  while (logLines().size() < n) {
    if (t.elapsed() > 10000) return false;
    QThread::msleep(2);
  }
  return true;
}

bool SimProcess::signalAndWait(int sig, const QByteArray& word) {
  // processId() is 0 without a running child, and kill(0, sig) would signal the test's own process
  // group.
  if (proc_.state() != QProcess::Running) return false;
  ::kill(static_cast<pid_t>(proc_.processId()), sig);
  QByteArray out;
  while (!out.contains(word + "\n")) {
    if (!proc_.waitForReadyRead(10000)) return false;
    out += proc_.readAllStandardOutput();
  }
  for (const QByteArray& line : out.split('\n'))
    if (line.startsWith("PTY ")) pty = QString::fromLocal8Bit(line.mid(4));
  return true;
}

bool SimProcess::hangUp() { return signalAndWait(SIGUSR1, "HANGUP"); }

bool SimProcess::plugIn() { return signalAndWait(SIGUSR2, "RETURNED"); }

// The process's state letter in /proc/PID/stat (the field after the command
// name in parentheses); 0 when it cannot be read.
static char processState(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray stat = f.readAll();
  // The command name may itself hold blanks or parentheses, so the last one counts: "42 (a) b) S
  // 1" gives 'S'.
  const qsizetype close = stat.lastIndexOf(')');
  return close >= 0 && close + 2 < stat.size() ? stat.at(close + 2) : 0;
}

bool SimProcess::freeze() {
  if (proc_.state() != QProcess::Running) return false;
  ::kill(static_cast<pid_t>(proc_.processId()), SIGSTOP);
  // The signal takes effect when the process next leaves the kernel: wait
  // until it is seen stopped, so no frame is written after this returns.
  QElapsedTimer t;
  t.start();
  while (processState(proc_.processId()) != 'T') {
    if (t.elapsed() > 10000) return false;
    QThread::msleep(1);
  }
  return true;
}

bool SimProcess::thaw() {
  if (proc_.state() != QProcess::Running) return false;
  return ::kill(static_cast<pid_t>(proc_.processId()), SIGCONT) == 0;
}

void RESETPAUSES() {
  ONES = 0;
  LONGS.clear();
  REALPOLLS = false;
  WATCHEDLOGS.clear();
}

namespace {
int resetsLogged() {
  int n = 0;
  for (const QString& path : WATCHEDLOGS) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& l : f.readAll().split('\n'))
      if (l == "RESET") ++n;
  }
  return n;
}
}  // namespace

void TESTPAUSE(int ms) {
  if (ms == 1) {
    ++ONES;
    if (REALPOLLS) velma::link::comusb::REALPAUSE(1);
    return;
  }
  // onesBefore is the running total since RESETPAUSES, not the count since the previous long
  // pause.
  LONGS.append({ms, ONES});
  // An odd count is the first long pause of a probe, before RESET is sent, so there is nothing to
  // wait for. With 4 entries want is 2: the second probe waits for two RESET lines over the
  // watched logs together, and returns after 10 s even without them.
  if (LONGS.size() % 2 != 0) return;
  const int want = static_cast<int>(LONGS.size() / 2);
  QElapsedTimer t;
  t.start();
  while (resetsLogged() < want && t.elapsed() < 10000) QThread::msleep(1);
}

}  // namespace simharness
