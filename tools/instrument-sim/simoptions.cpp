// instrument-sim's command line: every option, its value checks and --help.
#include "simoptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace sim {
namespace {

// Turns the argument array into a filled TOptions in one pass from left to right, starting from
// the defaults the caller's object holds. parseOptions offers each argument to setFlag first, then
// asks takesValue whether the next argument belongs to it, and hands that pair to setNumber and,
// if the name is not known there, to setWord. Values are stored as they are read, so after a
// non-zero result the object may be partly changed. The defaults quoted in the help are plain
// text, separate from the initialisers in TOptions, so a changed default has to be edited in both
// places.
const char* const HELP =
    "Usage: instrument-sim [options]\n"
    "Plays the instrument controller of the diffraction experiment on a\n"
    "pseudo-terminal. Prints \"PTY <device>\", \"LINK <path>\" (with --ports)\n"
    "and \"READY\" on standard output, then serves until SIGTERM or SIGINT.\n"
    "\n"
    "Link and log:\n"
    "  --ports DIR          place a link DIR/COMn to the pty (DIR is created)\n"
    "  --com COMn           name of that link (default COM3)\n"
    "  --log FILE           append every received command line to FILE\n"
    "  --frame-log FILE     append one line per data frame sent to FILE: its\n"
    "                       number, the five value texts as sent (X, I, rate,\n"
    "                       status, time) and the fault that spoiled it or \"-\"\n"
    "  --exit-on-stdin-eof  end when standard input closes (for test harnesses)\n"
    "\n"
    "Data frames and stage:\n"
    "  --rate N             data frames per second after \"GETDATA 1\" (default 5)\n"
    "  --speed MM_S         stage speed before any VEL (default 2)\n"
    "  --start-x MM         reported position at start (default 0)\n"
    "  --neg-stop MM        reported position of the negative end stop at start\n"
    "                       (default -150)\n"
    "  --travel MM          distance between the two end stops (default 300)\n"
    "  --time-scale F       stage seconds per real second (default 1)\n"
    "\n"
    "Intensity (mV) against position (mm):\n"
    "  --pattern KIND       single (default), double or edge\n"
    "  --centre MM          centre of the pattern, or position of the edge (default 0)\n"
    "  --width MM           single/double: centre to first zero of the slit envelope;\n"
    "                       edge: mm per unit of the Fresnel coordinate (default 10)\n"
    "  --spacing MM         double: distance between fringe zeros (default 2)\n"
    "  --peak MV            height of the pattern above the background (default 40)\n"
    "  --background MV      background level (default 2)\n"
    "  --noise MV           standard deviation of the Gaussian noise (default 0.3)\n"
    "  --edge-law LAW       edge: intensity (default) or amplitude\n"
    "  --seed N             seed of the noise (default 1)\n"
    "\n"
    "Faults:\n"
    "  --eol crlf|lf        line ending of everything sent (default crlf)\n"
    "  --greeting TEXT      greeting line sent after RESET (default \"Starting Velmarison\")\n"
    "  --silent             never send anything (commands are still logged)\n"
    "  --fault K[,K...]     spoil frames: long (a 60-character line before the\n"
    "                       frame), cut (frame without its first two lines),\n"
    "                       garbage (a junk line before the frame), nan (the\n"
    "                       intensity line is \"<number>mV\"), silent-mid (fall\n"
    "                       silent after the third line of the frame)\n"
    "  --fault-every N      spoil every Nth frame (default 1); several kinds take\n"
    "                       turns\n"
    "  --silence-ms MS      length of the silent-mid silence (default 0: for good)\n"
    "  --faults-while-recording  spoil only frames sent between START 1 and START 0\n"
    "  --burst N            hold the frames (made at their times) back and send\n"
    "                       them N at a time, back to back (default 1)\n"
    "  --streaming          stream frames from the start, as an instrument that a\n"
    "                       program left streaming (RESET stops it)\n"
    "  --hangup-after N     hang up after the Nth frame: the pty closes and the link\n"
    "                       goes, as when the USB cable is pulled (also on SIGUSR1)\n"
    "  --reboot-after N     restart by itself after the Nth frame, once, as after a\n"
    "                       power dip: no frames, no record, the greeting sent\n"
    "  --return-after-ms MS after a hang-up, come back on a new pty with a new link\n"
    "                       after MS, freshly started (also on SIGUSR2); default never\n"
    "  --help               this text\n";

// Accepts a decimal integer that fills the whole text: "12" passes, while "", "12ms" and "1.5"
// fail. v is written even when the result is false.
bool toLong(const char* s, long& v) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old error would otherwise make a good
  // number fail.
  errno = 0;
  v = std::strtol(s, &end, 10);
  return end != s && *end == '\0' && errno == 0;
}

// Appends to out, so a second --fault adds to the kinds of the first instead of replacing them.
// Order and duplicates are kept, and kinds read before a bad word stay in out although the result
// is false.
bool parseFaults(const std::string& list, std::vector<TFault>& out) {
  size_t start = 0;
  // The bound includes size() so that an empty item is still looked at and refused: "cut," has
  // size 4 and start becomes 4, which gives an empty word and false. An empty list fails the same
  // way.
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    // For "cut,nan" the first comma is at 3, so this takes 3 characters from 0; then start is 4,
    // no comma is left, and the rest, "nan", is taken.
    const std::string k = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (k == "long")
      out.push_back(TFault::Long);
    else if (k == "cut")
      out.push_back(TFault::Cut);
    else if (k == "garbage")
      out.push_back(TFault::Garbage);
    else if (k == "nan")
      out.push_back(TFault::Nan);
    else if (k == "silent-mid")
      out.push_back(TFault::SilentMid);
    else
      return false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// The options without a value; false when a is none of them.
bool setFlag(const std::string& a, TOptions& o) {
  // A flag can only be moved away from its default here; repeating it changes nothing, and no
  // argument sets it back.
  if (a == "--silent")
    o.silent = true;
  else if (a == "--exit-on-stdin-eof")
    o.exitOnStdinEof = true;
  else if (a == "--faults-while-recording")
    o.faultsWhileRecording = true;
  else if (a == "--streaming")
    o.streaming = true;
  else
    return false;
  return true;
}

// The names here must match those handled in setNumber and setWord. A name missing here is
// reported as unknown before either is asked, and one listed here but handled in neither ends as a
// bad value.
bool takesValue(const std::string& a) {
  static const char* const valued[] = {"--ports",       "--com",        "--log",          "--rate",
                                       "--speed",       "--start-x",    "--frame-log",    "--neg-stop",
                                       "--travel",      "--time-scale", "--centre",       "--center",
                                       "--width",       "--spacing",    "--peak",         "--background",
                                       "--noise",       "--seed",       "--greeting",     "--fault",
                                       "--fault-every", "--silence-ms", "--pattern",      "--edge-law",
                                       "--eol",         "--burst",      "--hangup-after", "--return-after-ms",
                                       "--reboot-after"};
  return std::find(std::begin(valued), std::end(valued), a) != std::end(valued);
}

// The stage and the pattern in numbers; false for a value out of its range.
// *known is false when a is not one of them.
bool setNumber(const std::string& a, const char* v, TOptions& o, bool* known) {
  *known = true;
  // The field is assigned before its range is tested, so a refused value stays in o; parseOptions
  // then stops with 2. The same holds for the other numbers stored directly below.
  if (a == "--rate") return toDouble(v, o.rate) && o.rate > 0;
  if (a == "--speed") return toDouble(v, o.speed) && o.speed > 0;
  if (a == "--start-x") return toDouble(v, o.startX);
  if (a == "--neg-stop") return toDouble(v, o.negStop);
  if (a == "--travel") return toDouble(v, o.travel) && o.travel > 0;
  if (a == "--time-scale") return toDouble(v, o.timeScale) && o.timeScale > 0;
  if (a == "--centre" || a == "--center") return toDouble(v, o.centre);
  if (a == "--width") return toDouble(v, o.width) && o.width > 0;
  if (a == "--spacing") return toDouble(v, o.spacing) && o.spacing > 0;
  if (a == "--peak") return toDouble(v, o.peak);
  if (a == "--background") return toDouble(v, o.background);
  // Zero is allowed here, unlike for the widths and speeds, and gives a deviation of 0.
  if (a == "--noise") return toDouble(v, o.noise) && o.noise >= 0;
  if (a == "--seed") {
    long n = 0;
    // Read as a signed long first, because the field is unsigned and "-1" could no longer be
    // recognised as negative once stored there.
    const bool ok = toLong(v, n) && n >= 0;
    o.seed = static_cast<unsigned>(n);
    return ok;
  }
  if (a == "--fault-every") return toLong(v, o.faultEvery) && o.faultEvery >= 1;
  if (a == "--silence-ms") return toLong(v, o.silenceMs) && o.silenceMs >= 0;
  if (a == "--burst") return toLong(v, o.burst) && o.burst >= 1;
  // The 0 that means "never" in TOptions can't be typed: leaving the option out is the way to get
  // it. The same goes for --reboot-after.
  if (a == "--hangup-after") return toLong(v, o.hangupAfter) && o.hangupAfter >= 1;
  if (a == "--reboot-after") return toLong(v, o.rebootAfter) && o.rebootAfter >= 1;
  // Here 0 is a real delay, because "never" is the default of -1, which the range check keeps off
  // the command line.
  if (a == "--return-after-ms") return toLong(v, o.returnAfterMs) && o.returnAfterMs >= 0;
  *known = false;
  // This result carries no meaning once *known is false; the caller replaces it with that of
  // setWord.
  return true;
}

// The options whose value is a text or one of a few words.
bool setWord(const std::string& a, const char* v, TOptions& o) {
  // A std::string makes the comparisons below compare text; == on the bare pointers would compare
  // addresses.
  const std::string p = v;
  if (a == "--ports")
    o.ports = p;
  else if (a == "--com")
    o.com = p;
  else if (a == "--log")
    o.log = p;
  else if (a == "--frame-log")
    o.frameLog = p;
  else if (a == "--greeting")
    o.greeting = p;
  else if (a == "--fault")
    return parseFaults(p, o.faults);
  else if (a == "--pattern" && (p == "single" || p == "double" || p == "edge"))
    o.pattern = p == "single" ? TPattern::Single : p == "double" ? TPattern::Double : TPattern::Edge;
  else if (a == "--edge-law" && (p == "intensity" || p == "amplitude"))
    o.edgeAmplitude = p == "amplitude";
  else if (a == "--eol" && (p == "crlf" || p == "lf"))
    o.crlf = p == "crlf";
  else
    return false;
  return true;
}

}  // namespace

// strtod also reads "inf" and "nan", which the isfinite test turns away, so range checks such as
// rate > 0 see finite numbers only. "1e999" fails through errno, and "5mm" because end stops at
// the first m.
bool toDouble(const char* s, double& v) {
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s, &end);
  return end != s && *end == '\0' && errno == 0 && std::isfinite(v);
}

int parseOptions(int argc, char** argv, TOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Acts as soon as it is reached: later arguments are not looked at, but a bad option before it
    // has already returned 2.
    if (a == "--help" || a == "-h") {
      std::fputs(HELP, stdout);
      return 1;
    }
    if (setFlag(a, o)) continue;
    if (!takesValue(a)) {
      std::fprintf(stderr, "instrument-sim: unknown option %s (see --help)\n", a.c_str());
      return 2;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "instrument-sim: %s needs a value (see --help)\n", a.c_str());
      return 2;
    }
    // The next argument is taken whatever it looks like, so "--start-x -5" works, and "--log
    // --help" names a log file "--help". The increment keeps the loop from reading the value as an
    // option.
    const char* v = argv[++i];
    bool known = false;
    bool ok = setNumber(a, v, o, &known);
    if (!known) ok = setWord(a, v, o);
    if (!ok) {
      std::fprintf(stderr, "instrument-sim: bad value \"%s\" for %s (see --help)\n", v, a.c_str());
      return 2;
    }
  }
  // Checked after the loop because the three options may come in any order. The defaults allow
  // -150 to 150, both ends included. With just "--travel 100" the range is -150 to -50, so the
  // default start of 0 is refused although --start-x was not given.
  if (o.startX < o.negStop || o.startX > o.negStop + o.travel) {
    std::fprintf(stderr, "instrument-sim: --start-x lies outside the end stops\n");
    return 2;
  }
  return 0;
}

}  // namespace sim
