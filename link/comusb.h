// The serial link to the instrument controller: the only code that touches the
// serial port. It finds the controller on one of four COM ports, opens and
// configures the line, and offers two primitives in whole text lines: send one
// command line (SENDUSB) and read one reply line (GETUSB).
//
// Line: 115200 bit/s, 8 data bits, no parity, 1 stop bit, no flow control,
// DTR and RTS inactive, bytes passed unchanged (one byte = one character).
// Reads are non-blocking one-byte reads; every wait is counted in empty polls
// of 1 ms, so the time-outs are defined by poll counts, not by a clock.
//
// All calls run on the user-interface thread and block until done.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QSerialPort;

namespace velma::link::comusb {

// ---- Constants ----------------------------------------------------------
constexpr char LINEEND = '\n';             // terminator sent after a command
constexpr int32_t LINELIMIT = 50;          // characters per reply line
constexpr int32_t SETTLEMS = 1000;         // pause before draining
constexpr int32_t DRAINPOLLS = 1000;       // drain ends once quiet for more empty polls in a row than this
constexpr int32_t DRAINMAXPOLLS = 3000;    // ... or after this many empty polls in all (still streaming)
constexpr int32_t DRAINBYTES = 1 << 20;    // ... or at this many bytes
constexpr int32_t DRAINLINES = 20000;      // ... or after this many lines
constexpr int32_t RESETMS = 1000;          // pause after "RESET"
constexpr int32_t GREETINGPOLLS = 100000;  // patience for the greeting
// A still-streaming instrument may send the rest of its frames before the
// greeting: the greeting is accepted among this many lines, each after the
// first with the patience of a frame line.
constexpr int32_t GREETINGLINES = 40;
constexpr int32_t GREETINGNEXTPOLLS = 300;
constexpr int32_t WRITETIMEOUTMS = 30000;  // time-out of one write
constexpr int32_t DRAINMS = 500;           // at most this long for the written bytes to go out at a close
constexpr const char* GREETING = "Starting Velmarison";
constexpr const char* NODATA = "nodata";    // GETUSB(0): no complete line waiting
constexpr const char* TIMEOUT = "timeout";  // GETUSB(T): more than T empty polls in a row

// Flow-control options of the line set-up. The only option is RTS/CTS
// hardware handshake; the link always uses the empty set.
enum TSERIALFLAG : uint32_t { RTSCTSHANDSHAKE = 1u };

// The pause used for every wait of the link, in milliseconds. Default: a real
// sleep. Tests install a counting function so poll counts are exact and fast.
using TPAUSEFN = std::function<void(int ms)>;
void REALPAUSE(int ms);

// A substitute byte source and sink in place of the serial port, for tests of
// the line reading and of the frame reader without a tty. READ stores one
// byte and returns 1, returns 0 when nothing is waiting, or below 0 when the
// link has failed (a pulled cable: the port is closed); WRITE receives the
// bytes of one write.
using TFAKEREAD = std::function<int(char&)>;
using TFAKEWRITE = std::function<void(const QByteArray&)>;

// Told by the port search before each port is opened: its COM name and how
// many names of the search order come after it.
using TSEARCHFN = std::function<void(const QString& NAME, int32_t REMAINING)>;
// Asked by the port search between its waits: true ends the search at once.
using TCANCELFN = std::function<bool()>;

// What is known of a port that exists but would not open.
struct TOPENFAILURE {
  QString device;             // the device path
  bool accessible = true;     // the user may read and write it
  QString lockFile;           // a serial lock file of the device that exists, or empty
  qint64 lockPid = 0;         // the process the lock file names (0: none readable)
  bool lockPidAlive = false;  // that process still runs
  QString lockOwner;          // the user who owns the lock file
};
// The sentence the window shows for such a port: no permission (the dialout
// group), a lock file left by a process that has ended (its path, owner and
// how to remove it), the port in use by another program (which process), or
// the device's own refusal.
QString OPENPROBLEMTEXT(const TOPENFAILURE& f);

// One link to one instrument: at most one open port (or its substitute) and
// the state of its line reading. Whoever runs the acquisition owns it; two
// links share nothing.
class TComUsb {
 public:
  TComUsb();
  ~TComUsb();
  TComUsb(const TComUsb&) = delete;
  TComUsb& operator=(const TComUsb&) = delete;

  // ---- State ------------------------------------------------------------
  // Handle of the open port; 0 or below means no port is open.
  int32_t SERIALHANDLER = 0;
  // Name of the port in use ("COM3", "COM2", "COM1" or "COM4", or the device
  // path of a further serial device) once a probe succeeded.
  QString DEVICE;
  // Why the last search could not open a port that exists, in words that say
  // what to do (OPENPROBLEMTEXT); empty when every port that exists opened.
  QString OPENPROBLEM;
  // Flow-control options of the line set-up (TSERIALFLAG); always the empty set.
  uint32_t FLAGS = 0;

  // ---- Seams ------------------------------------------------------------
  // Every wait of the link (default: REALPAUSE).
  TPAUSEFN PAUSE = REALPAUSE;
  // Installation folder of the program, with a trailing "/"; set at start-up.
  // The resolver looks for "<INSTALLDIR>ports/COMn" first.
  QString INSTALLDIR;
  // Folder of the system's device nodes ("/dev/"); tests point it at an empty
  // folder so that no device of the machine is ever probed.
  QString SYSTEMDEVDIR = QStringLiteral("/dev/");
  // Told before each port of the search is opened. Empty: nobody listens. The
  // Connecting window shows it; the search itself does not change.
  TSEARCHFN ONSEARCH;
  // True ends the port search at once, as if no port had answered (the
  // Connecting window's Cancel). Empty: the search is never cancelled.
  TCANCELFN SEARCHCANCELLED;

  // Device a COM name stands for. Windows: the name itself. Elsewhere:
  // "<INSTALLDIR>ports/COMn" when that entry exists (a link to any tty, even a
  // dangling one), else "<SYSTEMDEVDIR>ttyACM<n-1>", else
  // "<SYSTEMDEVDIR>ttyUSB<n-1>" when they exist; the empty string when none
  // exists or the name is not "COM" + a number of 1 or more.
  QString RESOLVEPORT(const QString& COMNAME) const;

  // Installs the substitute byte source and sink. Installing closes a port
  // that is open and marks the link as open (SERIALHANDLER > 0); CLOSEUSB
  // removes the substitute again.
  void SETFAKEPORT(TFAKEREAD READ, TFAKEWRITE WRITE);

  // ---- Operations -------------------------------------------------------
  // Searches for the instrument: 0 when a port with the instrument is open, -1
  // when none was found.
  int32_t STARTUSB();
  // Tries the ports of SEARCHLIST ("COM3", "COM2", "COM1", "COM4" first) with
  // SS and stops at the first that yields a handle above 0; returns that
  // handle or -1.
  int32_t GETSERIALPORT();
  // The ports the search tries, in order: the written COM3, COM2, COM1, COM4;
  // then every other COMn of the ports folder (by n); then every serial
  // device of the system folder (ttyACM*, ttyUSB*, by name) that none of
  // those names led to, by its path.
  QStringList SEARCHLIST() const;
  // Opens the port DEV and probes it: the handle (above 0) with DEVICE := DEV
  // on success, -1 when the port cannot be opened or the probe fails.
  int32_t SS(const QString& DEV);
  // Probes the port just opened: 0 when the instrument answered "RESET" with the
  // greeting, -1 otherwise (the port is then closed).
  int32_t GETSUSCEPTIBILITY();
  // Lets the port settle 1000 ms and discards what the instrument already sent:
  // until the line has been quiet for more than 1000 empty polls in a row, or
  // 3000 empty polls have passed in all (an instrument that is still streaming
  // never falls quiet; its "RESET" stops it), or 1 MiB or 20000 lines have
  // been discarded (a backlog that a program left unread is discarded whole).
  void INITUSB(int32_t SHANDLER);
  // Sends S and one LF in a single write; nothing when no port is open.
  void SENDUSB(const QByteArray& S);
  void SENDUSB(const QString& S);  // Latin-1, one byte per character
  void SENDUSB(const char* S);
  // Reads one reply line without its terminator; CR bytes are dropped, a line
  // is cut after 50 characters (the rest comes with the next call). T is the
  // patience in empty polls: "nodata" when T is 0 and no complete line is
  // waiting (the part of a line received so far is kept and begins the line of
  // the next call), "timeout" after more than T empty polls in a row (the part
  // received is dropped). Empty when no port is open.
  //
  // A port error, a hang-up or a device that has gone closes the port at once
  // (SERIALHANDLER becomes 0), in GETUSB and in SENDUSB alike; LINKLOST() then
  // says so until the next port is opened.
  QByteArray GETUSB(int32_t T);
  // The link was closed because the port failed (not by CLOSEUSB).
  bool LINKLOST() const;
  // Flushes and closes the port; the link then has no port open.
  void CLOSEUSB();
  // The link's end when the program ends: what was written still goes out
  // (DRAINMS at most; nothing is purged, the stop commands must arrive),
  // then the port and its lock file are closed for the next user.
  void ENDUSB();

 private:
  int32_t nextHandle();
  void releasePort();
  void loseLink();
  bool searchCancelled() const;
  int32_t openPort(const QString& name);
  void applyLineParameters();
  int READBYTE(char& c);

  // The open port: a Qt serial port, or the substitute installed by a test.
  QSerialPort* port = nullptr;
  bool fakeActive = false;
  TFAKEREAD fakeRead;
  TFAKEWRITE fakeWrite;
  int32_t lastHandle = 0;
  // The part of a line received by a GETUSB(0) that found no line end: it
  // begins the next call's line. Belongs to the open port.
  QByteArray partialLine;
  // The port was closed because it failed.
  bool lost = false;
};

}  // namespace velma::link::comusb
