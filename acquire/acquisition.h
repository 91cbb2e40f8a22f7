// Acquisition: the instrument search at start-up, the stop commands at exit
// and the reading of the instrument's data frames into the current sample and,
// during a run, into the sample list.
//
// A data frame is seven lines: "Data", X (mm), I (mV), rate, status, time,
// and a closing line "End".
#pragma once

#include <QString>
#include <functional>

#include "link/comusb.h"
#include "state/measurement.h"

namespace acquire {

// Patience for the lines after the first one of a frame, in empty 1 ms polls.
constexpr int32_t FRAMEPOLLS = 500;
// Frames read in one tick of the window's poll at most: every frame waiting
// is taken in (an instrument sending 50 frames a second fills a 100 ms tick
// with five), yet a flood cannot freeze the window.
constexpr int32_t MAXFRAMESPERTICK = 100;

// What one READUSB call found.
enum class TFRAME {
  NONE,     // nothing waiting, or only lines that belong to no readable frame
  WHOLE,    // a whole frame: CURDATA holds its five values
  SPOILED,  // a frame that began with "Data" but could not be read whole:
            // CURDATA holds the values that were read and 0 for the others
};

// The acquisition of one measurement over one link: the instrument search at
// start-up, the stop commands at exit and the frame reader with its state.
// Both the measurement and the link belong to the caller and outlive it.
class TAcquisition {
 public:
  TAcquisition(state::TMeasurement& M, velma::link::comusb::TComUsb& link) : meas_(M), link_(link) {}

  state::TMeasurement& measurement() const { return meas_; }
  velma::link::comusb::TComUsb& link() const { return link_; }

  // Searches the serial ports for the instrument; when found, sets CONNECTED
  // and sends the first commands (recording off, speed 2 mm/s, data frames
  // on). Returns CONNECTED.
  bool STARTUP();

  // The commands that leave the instrument idle when the program ends.
  void STOPCOMMANDS();

  // Frames lost while a run was active: frames with a value line that was not
  // a number, frames cut short (by a time-out, by the next frame's "Data" or
  // an early "End", or with a line too many before their closing line) and
  // frame tails whose "Data" line never came. Counted by READUSB while
  // RUNNING is true; the run's start sets it back to 0.
  int32_t DROPPED = 0;
  // The instrument's greeting came while connected: it restarted by itself
  // (a power dip, its reset). Set by READUSB; whoever handles it clears it.
  bool RESTARTED = false;

  // Reads at most one data frame; RUNNING: a run is recording.
  //  - Nothing waiting: NONE at once.
  //  - Lines that are not the start of a frame (junk between frames, the tail
  //    of a frame whose start was lost) are skipped up to the next "Data",
  //    whose frame is then read in the same call, or up to an "End" (the tail
  //    of a lost frame: NONE), or up to the first time-out (NONE). The
  //    instrument's greeting among them sets RESTARTED and ends the call (NONE).
  //  - A frame whose five value lines are numbers and whose closing line is
  //    "End" (or did not come: a time-out, or the next frame's "Data") is
  //    WHOLE; during a run it is appended to the sample list and handed to
  //    onSample when its time is above 0. With stopping set (a run has just
  //    been stopped) a frame whose time lies after the last recorded sample's
  //    is still appended: the instrument recorded it before it took
  //    "START 0". A full list takes no sample (TMeasurement::APPENDSAMPLE).
  //  - Any other frame is SPOILED and never recorded; a frame that falls
  //    silent ends at the first time-out, and a "Data" line inside a frame
  //    starts the next frame, whose value lines the next call reads.
  TFRAME READUSB(bool RUNNING, const std::function<void(const state::DATA_T&)>& onSample,
                 bool stopping = false);

  // Forgets a frame start carried over to the next call and sets DROPPED to 0
  // (a new connection, tests).
  void RESETREADER();

 private:
  bool skipToBoundary();

  state::TMeasurement& meas_;
  velma::link::comusb::TComUsb& link_;
  // A "Data" line was read inside another frame: the frame it starts is read
  // by the next call, beginning with its value lines.
  bool frameOpen = false;
};

// Read-out texts: "X=-12.340mm", "I=3.100mV".
QString XTEXT(const state::DATA_T& d);
QString ITEXT(const state::DATA_T& d);
// Status text for the codes 0..3; false for any other value (text unchanged).
bool STATUSTEXT(double status, QString& text);

}  // namespace acquire
