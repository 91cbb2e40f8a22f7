// instrument-sim's options: what the simulated controller sends and how it
// misbehaves, read from the command line.
#pragma once

#include <string>
#include <vector>

namespace sim {

enum class TPattern { Single, Double, Edge };
enum class TFault { Long, Cut, Garbage, Nan, SilentMid };

struct TOptions {
  std::string ports;  // folder for the COMn link, empty: no link
  std::string com = "COM3";
  std::string log;       // command log file, empty: none
  std::string frameLog;  // log of the data frames sent, empty: none
  double rate = 5.0;     // frames per second
  TPattern pattern = TPattern::Single;
  double centre = 0.0;      // mm
  double width = 10.0;      // mm
  double spacing = 2.0;     // mm
  double peak = 40.0;       // mV
  double background = 2.0;  // mV
  double noise = 0.3;       // mV
  bool edgeAmplitude = false;
  unsigned seed = 1;
  double startX = 0.0;      // mm
  double negStop = -150.0;  // mm, reported position of the negative end stop at start
  double travel = 300.0;    // mm between the end stops
  double speed = 2.0;       // mm/s at start
  double timeScale = 1.0;   // stage seconds per real second
  bool crlf = true;
  std::string greeting = "Starting Velmarison";
  bool silent = false;
  std::vector<TFault> faults;
  long faultEvery = 1;
  long silenceMs = 0;                 // 0: silent-mid lasts for good
  bool faultsWhileRecording = false;  // spoil only frames sent while recording
  bool exitOnStdinEof = false;
  long burst = 1;           // frames sent back to back each time
  bool streaming = false;   // frames from the start, as if "GETDATA 1" had come before
  long hangupAfter = 0;     // hang up after this many frames, 0: never
  long rebootAfter = 0;     // restart by itself after this many frames, 0: never
  long returnAfterMs = -1;  // back on a new pty this long after a hang-up, -1: never
};

// A whole text as a finite number (C locale); false for anything else.
bool toDouble(const char* s, double& v);

// Reads the command line into o. Returns 0 to go on, 1 after --help (the
// text is printed), 2 on a bad option (the reason is on standard error).
int parseOptions(int argc, char** argv, TOptions& o);

}  // namespace sim
