// Acquisition: the instrument search at start-up, the stop commands at exit
// and the reading of the instrument's data frames into the current sample and,
// during a run, into the sample list.
//
// A data frame is seven lines: "Data", X (mm), I (mV), rate, status, time,
// and a closing line ("End").
#pragma once

#include <QString>
#include <functional>

#include "mainunit.h"

namespace acquire {

// Patience for the lines after the first one of a frame, in empty 1 ms polls.
constexpr int32_t FRAMEPOLLS = 500;

// Searches the serial ports for the instrument; when found, sets CONNECTED and
// sends the first commands (recording off, speed 2 mm/s, data frames on).
// Returns CONNECTED.
bool STARTUP();

// The commands that leave the instrument idle when the program ends.
void STOPCOMMANDS();

// Reads at most one data frame. Returns true when a frame beginning with
// "Data" was read (CURDATA holds it; the read-outs are to be updated). During
// a run a frame with a time above 0 is appended to the sample list and handed
// to onSample. A frame that starts out of step is skipped up to its closing
// line, or up to the first time-out when the instrument falls silent; a frame
// that falls silent after its "Data" line ends at the first time-out too (the
// missing fields are 0).
bool READUSB(const std::function<void(const mainunit::DATA_T&)>& onSample);

// Read-out texts: "X=-12.340mm", "I=3.100mV".
QString XTEXT(const mainunit::DATA_T& d);
QString ITEXT(const mainunit::DATA_T& d);
// Status text for the codes 0..3; false for any other value (text unchanged).
bool STATUSTEXT(double status, QString& text);

}  // namespace acquire
