#include "acquire/acquisition.h"

#include <cmath>
#include <string_view>

#include "link/commands.h"
#include "link/comusb.h"
#include "state/numtext.h"

using state::DATA_T;
using state::TMeasurement;

namespace acquire {

namespace {

bool isLine(const QByteArray& line, const char* text) { return line == text; }

// A value line as the instrument writes it: a number in the reply syntax
// with a finite value. False for anything else, the time-out word included.
bool valueOf(const QByteArray& line, double& v) {
  double parsed = 0;
  if (!state::numtext::PARSENUMBER(std::string_view(line.constData(), static_cast<size_t>(line.size())),
                                   parsed))
    return false;
  if (!std::isfinite(parsed)) return false;  // too large for a double: not the instrument's value
  v = parsed;
  return true;
}

// The instrument's greeting, also after bytes of a line it cut off when it
// restarted.
bool isGreeting(const QByteArray& line) { return line.endsWith(velma::link::comusb::GREETING); }

}  // namespace

// Skips lines up to the next frame boundary. True when a "Data" line was
// read (its frame comes next); false at an "End" line, at a time-out, or
// without a link.
bool TAcquisition::skipToBoundary() {
  for (;;) {
    if (link_.SERIALHANDLER <= 0) return false;  // no link: nothing will come
    const QByteArray line = link_.GETUSB(FRAMEPOLLS);
    if (isLine(line, "Data")) return true;
    const bool greeting = isGreeting(line);
    RESTARTED = RESTARTED || greeting;
    if (isLine(line, "End") || line == velma::link::comusb::TIMEOUT || greeting) return false;
  }
}

bool TAcquisition::STARTUP() {
  link_.INSTALLDIR = meas_.MAINPATH;  // the ports folder beside the program comes first
  meas_.CONNECTED = link_.STARTUSB() >= 0;
  if (meas_.CONNECTED) velma::link::commands::SENDALL(link_, velma::link::commands::CONNECTEDSEQ());
  return meas_.CONNECTED;
}

void TAcquisition::STOPCOMMANDS() { velma::link::commands::SENDALL(link_, velma::link::commands::QUITSEQ()); }

void TAcquisition::RESETREADER() {
  frameOpen = false;
  DROPPED = 0;
  RESTARTED = false;
}

TFRAME TAcquisition::READUSB(bool RUNNING, const std::function<void(const DATA_T&)>& onSample,
                             bool stopping) {
  TMeasurement& M = meas_;
  // Frames lost during a run are counted.
  const auto countLost = [this, RUNNING] {
    if (RUNNING) ++DROPPED;
  };
  if (M.EVAULB || M.NOTCONNECTED) return TFRAME::NONE;
  if (!frameOpen) {
    QByteArray line = link_.GETUSB(0);
    if (line == velma::link::comusb::NODATA) return TFRAME::NONE;
    // Out of step: lines that start no frame. Reading picks up again at the
    // next "Data", so a junk line between frames costs nothing; an "End"
    // closes the tail of a frame whose start was lost. A silent instrument
    // ends the skip at the first time-out, so the window never freezes.
    while (!isLine(line, "Data")) {
      if (isGreeting(line)) {
        RESTARTED = true;
        return TFRAME::NONE;
      }
      if (isLine(line, "End")) {
        countLost();
        return TFRAME::NONE;
      }
      if (line == velma::link::comusb::TIMEOUT || link_.SERIALHANDLER <= 0) return TFRAME::NONE;
      line = link_.GETUSB(FRAMEPOLLS);
    }
  }
  frameOpen = false;

  // Each field is stored as soon as its line has been read; a line that is
  // not a number stores 0 and spoils the frame. The frame ends early at a
  // time-out (the instrument fell silent: the closing line is not waited
  // for), at "End" (lines were lost) or at "Data" (the next frame begins);
  // the fields still missing are 0.
  double* const fields[] = {&M.CURDATA.X, &M.CURDATA.I, &M.CURDATA.RATE, &M.CURDATA.STATUS, &M.CURDATA.MTIME};
  bool spoiled = false;
  bool ended = false;  // the frame's lines are used up: no closing line to read
  for (double* field : fields) {
    *field = 0;
    if (ended) continue;
    const QByteArray line = link_.GETUSB(FRAMEPOLLS);
    if (valueOf(line, *field)) continue;
    spoiled = true;
    const bool greeting = isGreeting(line);  // the instrument restarted within the frame
    RESTARTED = RESTARTED || greeting;
    if (line == velma::link::comusb::TIMEOUT || isLine(line, "End") || greeting) {
      ended = true;
    } else if (isLine(line, "Data")) {
      ended = true;
      frameOpen = true;
    }
  }
  if (!ended) {
    // The closing line. "End" is the rule; a time-out or the next frame's
    // "Data" means it was lost, which leaves the five values intact. Any
    // other line shows that the frame held a line too many, so its values
    // may be shifted by one: the frame is spoiled and the rest of it is
    // skipped up to the next boundary.
    const QByteArray closing = link_.GETUSB(FRAMEPOLLS);
    if (isLine(closing, "Data")) {
      frameOpen = true;
    } else if (isGreeting(closing)) {
      RESTARTED = true;  // the frame is whole; the restart came after it
    } else if (!isLine(closing, "End") && closing != velma::link::comusb::TIMEOUT) {
      spoiled = true;
      frameOpen = skipToBoundary();
    }
  }
  if (spoiled) {
    countLost();
    return TFRAME::SPOILED;
  }
  // The tail of a stopped run: times rise through a record, so a time after
  // the last sample's belongs to the record that was stopped.
  const bool tail =
      stopping && !RUNNING && (M.DATANUM == 0 || M.CURDATA.MTIME > M.DATA_LIST[M.DATANUM].MTIME);
  if ((RUNNING || tail) && M.CURDATA.MTIME > 0 && M.APPENDSAMPLE(M.CURDATA)) {
    if (onSample) onSample(M.DATA_LIST[M.DATANUM]);
  }
  return TFRAME::WHOLE;
}

QString XTEXT(const DATA_T& d) {
  return QStringLiteral("X=") + state::numtext::FIXED3(d.X) + QStringLiteral("mm");
}

QString ITEXT(const DATA_T& d) {
  return QStringLiteral("I=") + state::numtext::FIXED3(d.I) + QStringLiteral("mV");
}

bool STATUSTEXT(double status, QString& text) {
  if (status == 0)
    text = QStringLiteral("Status off");
  else if (status == 1)
    text = QStringLiteral("Status on");
  else if (status == 2)
    text = QStringLiteral("Status -out");
  else if (status == 3)
    text = QStringLiteral("Status out");
  else
    return false;
  return true;
}

}  // namespace acquire
