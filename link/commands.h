// The instrument's command lines and the orders in which they go out.
//
// A command is a keyword in capitals, optionally one space and one argument.
// Arguments are fixed literals ("VEL 2", "MOV -300", the 0/1 switches) or a
// value of a spin edit written with exactly three decimals and the decimal
// separator of the system's number settings ("VEL 2.000", "VEL 2,000"). The
// transport adds the LF; these functions return the bare line.
#pragma once

#include <QByteArray>
#include <QList>

namespace velma::link::comusb {
class TComUsb;
}

namespace velma::link::commands {

// ---- Single commands ------------------------------------------------------
QByteArray RESET();                // "RESET": restart, the controller greets
QByteArray START(bool on);         // "START 1" / "START 0": begin / end recording
QByteArray GETDATA(bool on);       // "GETDATA 1" / "GETDATA 0": data frames on / off
QByteArray HLD(bool on);           // "HLD 1" / "HLD 0": stop and hold / release
QByteArray VEL2();                 // "VEL 2": the fixed speed of 2 mm/s
QByteArray VEL(double rate);       // "VEL " + rate in mm/s, three decimals
QByteArray MOVHOME();              // "MOV -300": into the negative end stop
QByteArray MOVSCAN(double curX);   // "MOV 200" when curX < 0, else "MOV -200"
QByteArray MOV(double dist);       // "MOV " + distance in mm, three decimals
QByteArray SPS100();               // "SPS -100": the current position is -100 mm
QByteArray STEPSIZE(double step);  // "STEPSIZE " + step in mm, three decimals

// The argument form of the edit values: three decimals, locale separator.
QByteArray EDITVALUE(double v);

// ---- Sequences, in the order they are sent --------------------------------
QList<QByteArray> PROBESEQ();                                          // RESET
QList<QByteArray> CONNECTEDSEQ();                                      // START 0, VEL 2, GETDATA 1
QList<QByteArray> RUNSTARTSEQ(double rate, double step, double curX);  // VEL, STEPSIZE, START 1, MOV +-200
QList<QByteArray> RUNSTOPSEQ();                                        // START 0, HLD 0
QList<QByteArray> QUITSEQ();                                           // START 0, GETDATA 0, HLD 0
QList<QByteArray> HOMESTARTSEQ();                                      // VEL 2, MOV -300
QList<QByteArray> HOMEDONESEQ();                                       // SPS -100, HLD 0
QList<QByteArray> HOMECANCELSEQ();                                     // HLD 1
// Move button: "VEL " + rate, "MOV " + dist when the status is above 0;
// otherwise (0, negative or not a number) "HLD 1".
QList<QByteArray> MOVESEQ(double status, double rate, double dist);
QList<QByteArray> RATESEQ(double rate);  // VEL rate
QList<QByteArray> STEPSEQ(double step);  // STEPSIZE step

// Sends the lines one after the other with the link's SENDUSB, without pauses.
void SENDALL(velma::link::comusb::TComUsb& link, const QList<QByteArray>& lines);

// The value of a reply line: the number, or 0 when the line is not entirely
// a number (locale-independent, point as separator).
double REPLYNUMBER(const QByteArray& line);

}  // namespace velma::link::commands
