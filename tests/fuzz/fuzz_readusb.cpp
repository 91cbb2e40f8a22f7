// Fuzz target: the data-frame reader acquire::TAcquisition::READUSB on any byte stream from
// the instrument, through the transport's substitute port. The 1 ms pause is
// a no-op, so time-outs cost nothing.
//
// Input: byte 0 holds switches, byte 1 the "silence" byte, the rest is the
// stream. Switches: bit 0 a run is active (RUNNING), bit 1 the sample list
// starts nearly full (19990 samples), bit 2 the silence byte is active: where
// it occurs in the stream the instrument falls silent until the next tick
// (the byte itself is not delivered). Shorter inputs are a stream alone.
//
// The stream is fed tick by tick, one READUSB call per tick as the window's
// timer does, until it is used up, then one more tick. The checker splits the
// delivered bytes into lines by the transport's rules (LF ends a line, CR is
// dropped, a line is cut after 50 characters, an unfinished line is kept for
// the next tick when the tick ended on finding nothing waiting and dropped
// when it ended at a time-out) and keeps all lines of the stream in order.
// Checked on every tick:
//  - the tick returns, and meets at most one time-out (FRAMEPOLLS + 1 empty
//    polls);
//  - DATANUM stays within 0..19999;
//  - NONE leaves CURDATA, DATANUM and the sample callback alone; it counts a
//    dropped frame only during a run and only when it ended at an "End" line;
//  - WHOLE: the five values in CURDATA are exactly five consecutive lines of
//    the stream that are finite numbers, preceded by a "Data" line (perhaps
//    read in an earlier tick) and followed by "End", "Data" or nothing; no
//    frame is counted as dropped;
//  - SPOILED: nothing is recorded or handed on; during a run exactly one
//    frame is counted as dropped, otherwise none;
//  - a sample is recorded only from a WHOLE frame during a run with a time
//    above 0 while the list has room (a full list takes nothing and
//    overwrites nothing) and handed to the callback once; so no recorded
//    sample holds a value the stream did not carry.
#include <QByteArray>
#include <cmath>
#include <string>
#include <vector>

#include "acquire/acquisition.h"
#include "fuzzcheck.h"
#include "link/comusb.h"
#include "state/measurement.h"
#include "state/numtext.h"

using state::DATA_T;

namespace {

// The measurement the reader records into, its link and the reader, one
// each for the whole process; running: a run is recording.
struct Rig {
  state::TMeasurement M;
  velma::link::comusb::TComUsb link;
  acquire::TAcquisition acq{M, link};
  bool running = false;
};
Rig& rig() {
  static Rig r;
  return r;
}
state::TMeasurement& theMeasurement() { return rig().M; }

constexpr int32_t FULLLIST = 19999;
constexpr long MAXIDLE = acquire::FRAMEPOLLS + 1;

void noPause(int) {}

// The instrument side of the substitute port.
struct Feed {
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;
  bool silenceOn = false;
  uint8_t silence = 0;
  bool silent = false;    // fell silent during this tick
  long idleReads = 0;     // reads that found nothing during this tick
  std::string delivered;  // bytes delivered during this tick

  int read(char& c) {
    if (silent || p == end) {
      ++idleReads;
      return 0;
    }
    const uint8_t b = *p++;
    if (silenceOn && b == silence) {
      silent = true;
      ++idleReads;
      return 0;
    }
    delivered.push_back(static_cast<char>(b));
    c = static_cast<char>(b);
    return 1;
  }
};

Feed feed;
std::vector<std::string> streamLines;  // every line the reader could have seen, in order
std::string carried;                   // an unfinished line kept for the next tick

// The complete lines in the bytes of one tick (after the part of a line
// carried over), by the transport's rules; the unfinished rest is returned in
// rest.
std::vector<std::string> completeLines(const std::string& bytes, std::string& rest) {
  std::vector<std::string> lines;
  std::string cur = rest;
  for (const char c : bytes) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur.push_back(c);
      if (cur.size() == static_cast<size_t>(velma::link::comusb::LINELIMIT)) {
        lines.push_back(cur);
        cur.clear();
      }
    }
  }
  rest = cur;
  return lines;
}

bool sameSample(const DATA_T& a, const DATA_T& b) {
  return a.X == b.X && a.I == b.I && a.RATE == b.RATE && a.STATUS == b.STATUS && a.MTIME == b.MTIME;
}

bool finiteValue(const std::string& line, double& v) {
  return state::numtext::PARSENUMBER(line, v) && std::isfinite(v);
}

void tick(int32_t& calls, DATA_T& handed) {
  state::TMeasurement& M = theMeasurement();
  feed.silent = false;
  feed.idleReads = 0;
  feed.delivered.clear();
  const DATA_T before = M.CURDATA;
  const int32_t countBefore = M.DATANUM;
  const int32_t callsBefore = calls;
  const int32_t droppedBefore = rig().acq.DROPPED;

  const acquire::TFRAME frame = rig().acq.READUSB(rig().running, [&](const DATA_T& d) {
    ++calls;
    handed = d;
  });

  std::string rest = carried;
  for (const std::string& l : completeLines(feed.delivered, rest)) streamLines.push_back(l);
  // A tick that ended at a time-out dropped its unfinished line; one that
  // found nothing waiting kept it.
  carried = feed.idleReads >= MAXIDLE ? std::string() : rest;
  const std::vector<std::string>& L = streamLines;

  FUZZ_CHECK(feed.idleReads <= MAXIDLE);
  FUZZ_CHECK(M.DATANUM >= 0 && M.DATANUM <= FULLLIST);
  const int32_t dropped = rig().acq.DROPPED - droppedBefore;
  FUZZ_CHECK(dropped == 0 || (dropped == 1 && rig().running));

  if (frame == acquire::TFRAME::NONE) {
    FUZZ_CHECK(sameSample(M.CURDATA, before));
    FUZZ_CHECK(M.DATANUM == countBefore);
    FUZZ_CHECK(calls == callsBefore);
    FUZZ_CHECK(dropped == 0 || (!L.empty() && L.back() == "End"));
    return;
  }
  if (frame == acquire::TFRAME::SPOILED) {
    FUZZ_CHECK(M.DATANUM == countBefore);
    FUZZ_CHECK(calls == callsBefore);
    FUZZ_CHECK(dropped == (rig().running ? 1 : 0));
    FUZZ_CHECK(std::isfinite(M.CURDATA.X) && std::isfinite(M.CURDATA.I) && std::isfinite(M.CURDATA.RATE) &&
               std::isfinite(M.CURDATA.STATUS) && std::isfinite(M.CURDATA.MTIME));
    return;
  }

  FUZZ_CHECK(frame == acquire::TFRAME::WHOLE);
  FUZZ_CHECK(dropped == 0);
  // Where the frame's lines sit: a closing "End" or "Data" is the last line
  // read, and so is a line that reads "timeout" (the stream may carry the
  // transport's time-out word itself) and the instrument's greeting (it
  // restarted right after the frame); after a real time-out the time line is.
  size_t end = L.size();
  const std::string greeting = velma::link::comusb::GREETING;
  const bool closedByGreeting =
      end > 0 && L[end - 1].size() >= greeting.size() &&
      L[end - 1].compare(L[end - 1].size() - greeting.size(), greeting.size(), greeting) == 0;
  if (closedByGreeting) FUZZ_CHECK(rig().acq.RESTARTED);
  if (end > 0 && (L[end - 1] == "End" || L[end - 1] == "Data" || L[end - 1] == velma::link::comusb::TIMEOUT ||
                  closedByGreeting))
    --end;
  FUZZ_CHECK(end >= 6 && L[end - 6] == "Data");
  const double got[5] = {M.CURDATA.X, M.CURDATA.I, M.CURDATA.RATE, M.CURDATA.STATUS, M.CURDATA.MTIME};
  for (size_t k = 0; k < 5; ++k) {
    double said = 0;
    FUZZ_CHECK(finiteValue(L[end - 5 + k], said));
    FUZZ_CHECK(got[k] == said);
  }

  if (rig().running && M.CURDATA.MTIME > 0 && countBefore < FULLLIST) {
    FUZZ_CHECK(M.DATANUM == countBefore + 1);
    FUZZ_CHECK(sameSample(M.DATA_LIST[M.DATANUM], M.CURDATA));
    FUZZ_CHECK(calls == callsBefore + 1);
    FUZZ_CHECK(sameSample(handed, M.CURDATA));
  } else {
    FUZZ_CHECK(M.DATANUM == countBefore);
    FUZZ_CHECK(calls == callsBefore);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  state::TMeasurement& M = theMeasurement();
  uint8_t switches = 0;
  feed = Feed{};
  if (size >= 2) {
    switches = data[0];
    feed.silence = data[1];
    data += 2;
    size -= 2;
  }
  feed.p = data;
  feed.end = data + size;
  feed.silenceOn = (switches & 4) != 0;

  velma::link::comusb::TComUsb& link = rig().link;
  link.PAUSE = noPause;
  streamLines.clear();
  carried.clear();
  rig().acq.RESETREADER();
  link.SETFAKEPORT([](char& c) { return feed.read(c); }, [](const QByteArray&) {});
  M.EVAULB = false;
  M.NOTCONNECTED = false;
  rig().running = (switches & 1) != 0;
  M.DATANUM = (switches & 2) != 0 ? FULLLIST - 9 : 0;
  // Values no frame field can be mistaken for, so a field left over shows.
  M.CURDATA = DATA_T{};
  M.CURDATA.X = -7.25;
  M.CURDATA.I = -7.5;
  M.CURDATA.RATE = -7.75;
  M.CURDATA.STATUS = -8.0;
  M.CURDATA.MTIME = -8.25;

  int32_t calls = 0;
  DATA_T handed;
  while (feed.p != feed.end) tick(calls, handed);
  tick(calls, handed);  // nothing left: no frame, nothing changes
  link.CLOSEUSB();
  return 0;
}
