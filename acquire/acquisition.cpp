#include "acquisition.h"

#include "commands.h"
#include "comusb.h"
#include "numtext.h"

using namespace mainunit;

namespace acquire {

bool STARTUP() {
  comusb::INSTALLDIR = MAINPATH;  // the ports folder beside the program comes first
  CONNECTED = comusb::STARTUSB() >= 0;
  if (CONNECTED) commands::SENDALL(commands::CONNECTEDSEQ());
  return CONNECTED;
}

void STOPCOMMANDS() { commands::SENDALL(commands::QUITSEQ()); }

bool READUSB(const std::function<void(const DATA_T&)>& onSample) {
  if (EVAULB || NOTCONNECTED) return false;
  QByteArray line = comusb::GETUSB(0);
  if (line == comusb::NODATA) return false;
  if (line != "Data") {
    // Out of step: skip to the end of this frame. A silent instrument ends the
    // skip at the first time-out, so the window never freezes.
    do {
      if (comusb::SERIALHANDLER <= 0) return false;  // no link: nothing will come
      line = comusb::GETUSB(FRAMEPOLLS);
    } while (line != "End" && line != comusb::TIMEOUT);
    return false;
  }
  // Each field is stored as soon as its line has been converted; a line that
  // is late or not a number stores 0. An instrument that falls silent inside
  // the frame ends the frame at the first time-out: the fields still missing
  // get the 0 their own time-outs would give and the closing line is not
  // waited for, so the tick blocks for one patience (about half a second)
  // instead of up to four, and the next tick starts afresh at a "Data" line.
  double* const fields[] = {&CURDATA.X, &CURDATA.I, &CURDATA.RATE, &CURDATA.STATUS, &CURDATA.MTIME};
  bool silent = false;
  for (double* field : fields) {
    if (silent) {
      *field = 0;
      continue;
    }
    const QByteArray value = comusb::GETUSB(FRAMEPOLLS);
    silent = value == comusb::TIMEOUT;
    *field = numtext::REPLYVALUE(value.toStdString());
  }
  if (RUNNING && CURDATA.MTIME > 0) {
    APPENDSAMPLE(CURDATA);
    if (onSample) onSample(DATA_LIST[DATANUM]);
  }
  if (!silent) comusb::GETUSB(FRAMEPOLLS);  // the closing line
  return true;
}

QString XTEXT(const DATA_T& d) { return QStringLiteral("X=") + numtext::FIXED3(d.X) + QStringLiteral("mm"); }

QString ITEXT(const DATA_T& d) { return QStringLiteral("I=") + numtext::FIXED3(d.I) + QStringLiteral("mV"); }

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
