#include "link/comusb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <limits>
#include <thread>

namespace velma::link::comusb {

void REALPAUSE(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace {

// Errors that mean the device cannot be used any more. A time-out or a
// parity error leaves the line usable.
bool portFailed(const QSerialPort& p) {
  switch (p.error()) {
    case QSerialPort::ResourceError:
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError: return true;
    default: return !p.isOpen();
  }
}

bool allDigits(const QString& s) {
  if (s.isEmpty()) return false;
  for (const QChar ch : s)
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
  return true;
}

bool entryExists(const QString& path) {
  const QFileInfo fi(path);
  return fi.exists() || fi.isSymLink();
}

}  // namespace

TComUsb::TComUsb() = default;

TComUsb::~TComUsb() { releasePort(); }

// Handles are small positive numbers, one per successful open.
int32_t TComUsb::nextHandle() {
  if (lastHandle == std::numeric_limits<int32_t>::max()) lastHandle = 0;
  return ++lastHandle;
}

// Drops the port object or the substitute without touching SERIALHANDLER.
void TComUsb::releasePort() {
  if (port != nullptr) {
    port->close();
    delete port;
    port = nullptr;
  }
  fakeActive = false;
  fakeRead = nullptr;
  fakeWrite = nullptr;
  partialLine.clear();
}

// A failed port (hang-up, device gone, I/O error) is closed at once: left
// open, its read notifications would fire without end and every read would
// fail again.
void TComUsb::loseLink() {
  releasePort();
  SERIALHANDLER = 0;
  lost = true;
}

bool TComUsb::searchCancelled() const { return SEARCHCANCELLED && SEARCHCANCELLED(); }

QString OPENPROBLEMTEXT(const TOPENFAILURE& f) {
  if (!f.accessible)
    return QStringLiteral(
               "No permission to open %1: add your user to the group that owns it (usually "
               "\"dialout\": sudo adduser $USER dialout), then log out and in again")
        .arg(f.device);
  if (!f.lockFile.isEmpty() && f.lockPid > 0 && !f.lockPidAlive)
    return QStringLiteral(
               "%1 is locked by %2 (of %3), left by a program that has ended: ask %3 or an "
               "administrator to delete that file, or restart the computer")
        .arg(f.device, f.lockFile, f.lockOwner.isEmpty() ? QStringLiteral("another user") : f.lockOwner);
  if (!f.lockFile.isEmpty() && f.lockPid > 0)
    return QStringLiteral(
               "%1 is in use by another program (process %2 of %3): close it, then click Reconnect")
        .arg(f.device)
        .arg(f.lockPid)
        .arg(f.lockOwner.isEmpty() ? QStringLiteral("another user") : f.lockOwner);
  return QStringLiteral(
             "%1 could not be opened (it may be in use by another program): close that program, "
             "then click Reconnect")
      .arg(f.device);
}

namespace {

// The serial lock file Qt keeps for a device ("LCK.." + its name below
// /dev/, "/" as "_"), in the first lock folder where it exists.
QString lockFileOf(const QString& device) {
  QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  for (const char* folder :
       {"/var/lock", "/run/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp"}) {
    QString path = QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name;
    if (QFileInfo::exists(path)) return path;
  }
  return {};
}

// What can be found out about a device that would not open.
TOPENFAILURE describeFailure(const QString& device) {
  TOPENFAILURE f;
  f.device = device;  // as opened: the lock file is named after it
  f.accessible = ::access(QFile::encodeName(f.device).constData(), R_OK | W_OK) == 0;
  f.lockFile = lockFileOf(f.device);
  if (!f.lockFile.isEmpty()) {
    QFile lock(f.lockFile);
    if (lock.open(QIODevice::ReadOnly)) f.lockPid = lock.readLine().trimmed().toLongLong();
    if (f.lockPid > std::numeric_limits<pid_t>::max()) f.lockPid = 0;  // no process number
    f.lockPidAlive = f.lockPid > 0 && (::kill(static_cast<pid_t>(f.lockPid), 0) == 0 || errno == EPERM);
    f.lockOwner = QFileInfo(f.lockFile).owner();
  }
  return f;
}

}  // namespace

// Opens the device behind a COM name, exclusively and only if it exists,
// with the first line set-up of 9600 bit/s 8N1. Returns the handle, or 0 when
// the open or that set-up failed (the port is then closed again).
int32_t TComUsb::openPort(const QString& name) {
  // A COM name is resolved; a device path comes from the search's own list.
  const QString path = name.startsWith(QLatin1Char('/')) ? name : RESOLVEPORT(name);
  if (path.isEmpty()) return 0;
  auto* p = new QSerialPort;
  p->setPortName(path);
  p->setBaudRate(QSerialPort::Baud9600);
  p->setDataBits(QSerialPort::Data8);
  p->setParity(QSerialPort::NoParity);
  p->setStopBits(QSerialPort::OneStop);
  p->setFlowControl(QSerialPort::NoFlowControl);
  if (!p->open(QIODevice::ReadWrite)) {
    // It exists but would not open: the search says why, once it found nothing.
    if (OPENPROBLEM.isEmpty()) OPENPROBLEM = OPENPROBLEMTEXT(describeFailure(path));
    delete p;
    return 0;
  }
  port = p;
  return nextHandle();
}

// The line parameters of the instrument. Results are ignored: on a
// pseudo-terminal the modem lines cannot be set ("Inappropriate ioctl"), and
// the link works without them.
void TComUsb::applyLineParameters() {
  if (port == nullptr) return;
  port->setBaudRate(QSerialPort::Baud115200);
  port->setDataBits(QSerialPort::Data8);
  port->setParity(QSerialPort::NoParity);
  port->setStopBits(QSerialPort::OneStop);
  port->setFlowControl((FLAGS & RTSCTSHANDSHAKE) != 0 ? QSerialPort::HardwareControl
                                                      : QSerialPort::NoFlowControl);
  port->setDataTerminalReady(false);
  port->setRequestToSend(false);
  port->clearError();
}

// Non-blocking one-byte read: 1 with the byte in c, 0 when nothing is waiting,
// -1 when the link failed (the port is then closed) or no port is open. Qt's
// buffer is refilled only from what the system has already received (a wait
// of 0 ms), so "a byte waiting" means the system has it.
int TComUsb::READBYTE(char& c) {
  if (fakeActive) {
    const int r = fakeRead ? fakeRead(c) : 0;
    if (r < 0) {
      loseLink();
      return -1;
    }
    return r > 0 ? 1 : 0;
  }
  if (port == nullptr) return -1;
  if (port->bytesAvailable() == 0) {
    port->waitForReadyRead(0);
    if (portFailed(*port)) {
      loseLink();
      return -1;
    }
    port->clearError();
  }
  if (port->bytesAvailable() > 0 && port->getChar(&c)) return 1;
  return 0;
}

QString TComUsb::RESOLVEPORT(const QString& COMNAME) const {
#ifdef Q_OS_WIN
  return COMNAME;
#else
  if (!COMNAME.startsWith(QLatin1String("COM"))) return {};
  const QString number = COMNAME.mid(3);
  if (!allDigits(number)) return {};
  const int n = number.toInt();
  if (n < 1) return {};
  QString own = QFileInfo(INSTALLDIR + QStringLiteral("ports/") + COMNAME).absoluteFilePath();
  if (entryExists(own)) return own;
  QString acm = SYSTEMDEVDIR + QStringLiteral("ttyACM") + QString::number(n - 1);
  if (entryExists(acm)) return acm;
  QString usb = SYSTEMDEVDIR + QStringLiteral("ttyUSB") + QString::number(n - 1);
  if (entryExists(usb)) return usb;
  return {};
#endif
}

void TComUsb::SETFAKEPORT(TFAKEREAD READ, TFAKEWRITE WRITE) {
  releasePort();
  lost = false;
  fakeActive = true;
  fakeRead = std::move(READ);
  fakeWrite = std::move(WRITE);
  SERIALHANDLER = nextHandle();
}

int32_t TComUsb::STARTUSB() { return GETSERIALPORT() > 0 ? 0 : -1; }

QStringList TComUsb::SEARCHLIST() const {
  QStringList names = {QStringLiteral("COM3"), QStringLiteral("COM2"), QStringLiteral("COM1"),
                       QStringLiteral("COM4")};
  // Further COMn links of the ports folder, by number.
  QList<int> more;
  const QDir ports(INSTALLDIR + QStringLiteral("ports"));
  for (const QString& entry : ports.entryList({QStringLiteral("COM*")}, QDir::AllEntries | QDir::System)) {
    const QString number = entry.mid(3);
    if (allDigits(number) && number.size() <= 6 && number.toInt() > 4) more << number.toInt();
  }
  std::sort(more.begin(), more.end());
  for (const int n : more) names << QStringLiteral("COM%1").arg(n);
  // Every system serial device that no name above leads to (links followed).
  const auto identity = [](const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
  };
  QStringList taken;
  for (const QString& name : names) {
    const QString resolved = RESOLVEPORT(name);
    if (!resolved.isEmpty()) taken << identity(resolved);
  }
  const QDir system(SYSTEMDEVDIR);
  QStringList devices = system.entryList({QStringLiteral("ttyACM*"), QStringLiteral("ttyUSB*")},
                                         QDir::AllEntries | QDir::System);
  // ttyACM2 before ttyACM10: by kind, then by number.
  std::sort(devices.begin(), devices.end(), [](const QString& a, const QString& b) {
    if (a.left(6) != b.left(6)) return a.left(6) < b.left(6);
    return a.mid(6).toInt() < b.mid(6).toInt();
  });
  for (const QString& device : devices) {
    const QString path = QFileInfo(system.filePath(device)).absoluteFilePath();
    if (taken.contains(identity(path))) continue;
    taken << identity(path);
    names << path;
  }
  return names;
}

int32_t TComUsb::GETSERIALPORT() {
  OPENPROBLEM.clear();
  const QStringList names = SEARCHLIST();
  const auto count = static_cast<int32_t>(names.size());
  for (int32_t k = 0; k < count; ++k) {
    if (searchCancelled()) break;
    const QString& name = names.at(k);
    if (ONSEARCH) ONSEARCH(name, count - 1 - k);
    const int32_t h = SS(name);
    if (h > 0) return h;
  }
  return -1;
}

int32_t TComUsb::SS(const QString& DEV) {
  releasePort();  // one port per link
  SERIALHANDLER = openPort(DEV);
  if (SERIALHANDLER <= 0) return -1;
  lost = false;
  if (GETSUSCEPTIBILITY() != 0) return -1;
  DEVICE = DEV;
  return SERIALHANDLER;
}

int32_t TComUsb::GETSUSCEPTIBILITY() {
  FLAGS = 0;
  applyLineParameters();
  INITUSB(SERIALHANDLER);
  SENDUSB(QByteArrayLiteral("RESET"));
  if (!searchCancelled()) PAUSE(RESETMS);
  // The greeting is the first line after "RESET", unless frames the
  // instrument sent before it took "RESET" come first: then it is looked
  // for among the next lines, which a streaming instrument sends quickly.
  // A silent port costs one full patience, a wrong greeting a short one.
  for (int32_t k = 0; k < GREETINGLINES && SERIALHANDLER > 0 && !searchCancelled(); ++k) {
    const QByteArray line = GETUSB(k == 0 ? GREETINGPOLLS : GREETINGNEXTPOLLS);
    if (line == GREETING) return 0;
    if (line == TIMEOUT) break;
  }
  CLOSEUSB();
  return -1;
}

void TComUsb::INITUSB(int32_t SHANDLER) {
  (void)SHANDLER;  // the link's one open port is drained
  if (!searchCancelled()) PAUSE(SETTLEMS);
  int32_t quiet = 0;      // empty polls in a row
  int32_t polls = 0;      // empty polls in all
  int32_t collected = 0;  // the drained bytes are only counted, then forgotten
  int32_t lines = 0;
  while (quiet <= DRAINPOLLS && collected < DRAINBYTES && lines < DRAINLINES && polls < DRAINMAXPOLLS &&
         SERIALHANDLER > 0) {
    char c = 0;
    const int r = READBYTE(c);
    if (r > 0) {
      ++collected;
      quiet = 0;
      if (c == LINEEND) ++lines;
    } else if (r == 0) {
      if (searchCancelled()) break;
      PAUSE(1);
      ++quiet;
      ++polls;
    }
  }
  partialLine.clear();  // a line cut by the drain is no line
}

void TComUsb::SENDUSB(const QByteArray& S) {
  if (SERIALHANDLER <= 0) return;
  QByteArray bytes = S;
  bytes.append(LINEEND);
  if (fakeActive) {
    if (fakeWrite) fakeWrite(bytes);
    return;
  }
  if (port == nullptr) return;
  port->write(bytes);  // one write of length(S) + 1; the count is not checked
  port->waitForBytesWritten(WRITETIMEOUTMS);
  if (portFailed(*port)) {
    loseLink();
    return;
  }
  port->clearError();
}

void TComUsb::SENDUSB(const QString& S) { SENDUSB(S.toLatin1()); }

void TComUsb::SENDUSB(const char* S) { SENDUSB(QByteArray(S)); }

QByteArray TComUsb::GETUSB(int32_t T) {
  if (SERIALHANDLER <= 0) return {};
  QByteArray line;
  line.swap(partialLine);  // what an earlier call received of this line
  int32_t empty = 0;       // empty polls since the last received byte
  while (line.size() < LINELIMIT) {
    char c = 0;
    const int r = READBYTE(c);
    if (r < 0) return {};  // the link has gone
    if (r == 0) {
      if (T == 0) {
        partialLine.swap(line);  // the rest comes later
        return QByteArray(NODATA);
      }
      if (searchCancelled()) return QByteArray(TIMEOUT);  // the search was cancelled
      PAUSE(1);
      ++empty;
    } else {
      empty = 0;
      if (c == '\n') return line;
      if (c != '\r') line.append(c);
    }
    if (empty > T) return QByteArray(TIMEOUT);
  }
  return line;
}

bool TComUsb::LINKLOST() const { return lost; }

namespace {

// Waits until the system has sent what was written to the port (its output
// queue is empty), DRAINMS at most: the stop commands written just before a
// close must reach the instrument, not be purged with the queue. A device
// that takes nothing costs the bound, never a hang.
void drainOutput(QSerialPort& port) {
  const auto fd = static_cast<int>(port.handle());
  if (fd < 0) return;
  QElapsedTimer waited;
  waited.start();
  int pending = 0;
  while (::ioctl(fd, TIOCOUTQ, &pending) == 0 && pending > 0 && waited.elapsed() < DRAINMS)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

void TComUsb::CLOSEUSB() {
  if (port != nullptr) {
    port->flush();
    port->clear(QSerialPort::Output);
  }
  releasePort();
  SERIALHANDLER = 0;
  lost = false;
}

void TComUsb::ENDUSB() {
  if (port != nullptr) {
    port->flush();
    drainOutput(*port);
  }
  releasePort();
  SERIALHANDLER = 0;
  lost = false;
}

}  // namespace velma::link::comusb
