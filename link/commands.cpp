/*
 * Builds the instrument's command lines as byte strings and groups them into ordered lists for
 * each phase of operation. Single-command functions supply the text, sequence functions fix the
 * order, and SENDALL passes a finished list to the link line by line. Nothing here keeps state, so
 * callers supply the position, status and rates.
 */
#include "link/commands.h"

#include "link/comusb.h"
#include "state/numtext.h"

#include <string_view>

namespace velma::link::commands {

namespace {
QByteArray withArg(const char* keyword, double v) { return QByteArray(keyword) + ' ' + EDITVALUE(v); }
QByteArray sw(const char* keyword, bool on) { return QByteArray(keyword) + (on ? " 1" : " 0"); }
}  // namespace

// Outgoing numbers follow the system's separator, while REPLYNUMBER reads a point; the two are not
// inverses under a comma locale.
QByteArray EDITVALUE(double v) { return state::numtext::FIXED3(v).toLatin1(); }

QByteArray RESET() { return QByteArrayLiteral("RESET"); }
QByteArray START(bool on) { return sw("START", on); }
QByteArray GETDATA(bool on) { return sw("GETDATA", on); }
QByteArray HLD(bool on) { return sw("HLD", on); }
QByteArray VEL2() { return QByteArrayLiteral("VEL 2"); }
QByteArray VEL(double rate) { return withArg("VEL", rate); }
QByteArray MOVHOME() { return QByteArrayLiteral("MOV -300"); }
// Picks the direction by sign: -100 gives MOV 200, while exactly 0 gives MOV -200.
QByteArray MOVSCAN(double curX) {
  return curX < 0 ? QByteArrayLiteral("MOV 200") : QByteArrayLiteral("MOV -200");
}
QByteArray MOV(double dist) { return withArg("MOV", dist); }
QByteArray SPS100() { return QByteArrayLiteral("SPS -100"); }
QByteArray STEPSIZE(double step) { return withArg("STEPSIZE", step); }

QList<QByteArray> PROBESEQ() { return {RESET()}; }
QList<QByteArray> CONNECTEDSEQ() { return {START(false), VEL2(), GETDATA(true)}; }
// Speed and step size go out before recording starts, and the move comes last so that recording is
// requested before motion.
QList<QByteArray> RUNSTARTSEQ(double rate, double step, double curX) {
  return {VEL(rate), STEPSIZE(step), START(true), MOVSCAN(curX)};
}
QList<QByteArray> RUNSTOPSEQ() { return {START(false), HLD(false)}; }
QList<QByteArray> QUITSEQ() { return {START(false), GETDATA(false), HLD(false)}; }
QList<QByteArray> HOMESTARTSEQ() { return {VEL2(), MOVHOME()}; }
QList<QByteArray> HOMEDONESEQ() { return {SPS100(), HLD(false)}; }
QList<QByteArray> HOMECANCELSEQ() { return {HLD(true)}; }
// A NaN status fails the comparison and so takes the hold branch.
QList<QByteArray> MOVESEQ(double status, double rate, double dist) {
  if (status > 0) return {VEL(rate), MOV(dist)};
  return {HLD(true)};
}
QList<QByteArray> RATESEQ(double rate) { return {VEL(rate)}; }
QList<QByteArray> STEPSEQ(double step) { return {STEPSIZE(step)}; }

void SENDALL(velma::link::comusb::TComUsb& link, const QList<QByteArray>& lines) {
  for (const QByteArray& l : lines) link.SENDUSB(l);
}

// The view borrows the line's bytes with an explicit length, avoiding a copy.
double REPLYNUMBER(const QByteArray& line) {
  return state::numtext::REPLYVALUE(std::string_view(line.constData(), static_cast<size_t>(line.size())));
}

}  // namespace velma::link::commands
