// instrument-sim: plays the instrument controller of the diffraction
// experiment on a pseudo-terminal, so that the program and the tests talk to
// a real tty. See README.md beside this file and --help.
//
// The controller drives a linear stage carrying a light sensor across a
// diffraction pattern. It answers "RESET" with its greeting, streams data
// frames after "GETDATA 1" and obeys the stage commands VEL, MOV, SPS, HLD,
// STEPSIZE and START. Plain POSIX, single-threaded: one poll() loop over the
// pty master; the stage position is computed from the elapsed time.

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "optics.h"
#include "simoptions.h"

namespace {

using TClock = std::chrono::steady_clock;
using optics::PI;
using sim::TFault;
using sim::TOptions;
using sim::TPattern;

// ---- Optics -------------------------------------------------------------
// Noise-free intensity at stage position x (mm), in mV.
double patternAt(const TOptions& o, double x) {
  const double d = x - o.centre;
  switch (o.pattern) {
    case TPattern::Single: return o.background + o.peak * optics::sinc2(PI * d / o.width);
    case TPattern::Double: {
      const double c = std::cos(PI * d / o.spacing);
      return o.background + o.peak * optics::sinc2(PI * d / o.width) * c * c;
    }
    case TPattern::Edge: {
      // Light side at x > centre; 1 far into the light, 1/4 at the shadow edge.
      double C = 0, S = 0;
      optics::fresnelCS(d / o.width, C, S);
      const double rel = 0.5 * ((C + 0.5) * (C + 0.5) + (S + 0.5) * (S + 0.5));
      return o.background + o.peak * (o.edgeAmplitude ? std::sqrt(rel) : rel);
    }
  }
  return o.background;
}

// ---- Stage --------------------------------------------------------------
// Physical coordinate p runs from 0 (negative end stop) to travel (positive
// end stop); the reported position is X = p + offset, and SPS changes offset.
struct TStage {
  double p = 0, offset = 0, travel = 300;
  double speed = 2;   // mm/s
  double target = 0;  // in reported coordinates
  bool moving = false;
  bool held = false;

  double X() const { return p + offset; }

  void advance(double dt) {
    if (!moving || dt <= 0) return;
    const double pt = target - offset;  // target in physical coordinates
    const double step = speed * dt;
    if (std::fabs(pt - p) <= step) {
      p = pt;
      moving = false;
    } else {
      p += pt > p ? step : -step;
    }
    if (p <= 0) {
      p = 0;
      moving = false;
    } else if (p >= travel) {
      p = travel;
      moving = false;
    }
  }

  // 0 moving, 2 at the negative end stop, 3 at the positive end stop, 1 idle.
  int status() const {
    if (moving) return 0;
    if (p <= 0) return 2;
    if (p >= travel) return 3;
    return 1;
  }
};

// ---- Simulator ----------------------------------------------------------
// The signals the simulator answers: SIGTERM, SIGINT and SIGHUP end it,
// SIGUSR1 pulls the cable, SIGUSR2 plugs it in again. They are blocked and
// read from a signalfd in the poll loop, so no handler and no flag outside
// the simulator's object is needed.
sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) sigaddset(&set, sig);
  return set;
}

class TSim {
 public:
  // sigfd: the signalfd of the handled signals (-1: none).
  TSim(const TOptions& o, int sigfd)
      : o_(o), sigfd_(sigfd), rng_(o.seed), noise_(0.0, o.noise > 0 ? o.noise : 1.0) {
    streaming_ = o.streaming;
    nextFrame_ = 1.0 / o.rate;
    st_.travel = o.travel;
    st_.p = o.startX - o.negStop;
    st_.offset = o.negStop;
    st_.speed = o.speed;
    st_.target = st_.X();
  }

  int run();

 private:
  bool openPty();
  bool openLogs();
  bool comeBack();
  void readCommands();
  void readSignals();
  void restart();
  void streamFrames();
  void closePty();
  void hangUp();
  double now() const { return std::chrono::duration<double>(TClock::now() - t0_).count(); }
  void updateStage();
  void handleLine(const std::string& raw);
  void command(const std::string& line);
  void sendLine(const std::string& text);
  void sendFrame();
  void flushOut();
  bool silentNow() const;
  std::string eol() const { return o_.crlf ? "\r\n" : "\n"; }

  const TOptions& o_;
  int sigfd_ = -1;
  bool stopRequested_ = false;    // SIGTERM, SIGINT or SIGHUP came
  bool hangupRequested_ = false;  // SIGUSR1 came
  bool returnRequested_ = false;  // SIGUSR2 came
  TClock::time_point t0_ = TClock::now();
  int master_ = -1;
  int slave_ = -1;  // held open so the master never sees a hang-up
  FILE* log_ = nullptr;
  FILE* frameLog_ = nullptr;
  std::string inbuf_;
  std::string out_;
  std::mt19937 rng_;
  std::normal_distribution<double> noise_;

  TStage st_;
  double lastUpdate_ = 0;  // real seconds of the last stage update
  bool streaming_ = false;
  double nextFrame_ = 0;  // real seconds
  long frameCount_ = 0;
  long faultCount_ = 0;
  bool recording_ = false;
  double recordStart_ = 0;  // stage seconds
  double stageTime_ = 0;    // stage seconds since start
  bool recordedAny_ = false;
  double lastRecordedX_ = 0;
  double stepsize_ = 0.1;
  bool muted_ = false;    // silent after a silent-mid fault
  double muteUntil_ = 0;  // real seconds, 0 with muted_: for good
  std::string device_;    // the pty in use
  std::string link_;      // the link in the ports folder, empty: none
  long heldFrames_ = 0;   // frames made but held back for a burst
  bool hungUp_ = false;
  double returnAt_ = -1;  // real seconds of the return after a hang-up, -1: none planned
};

bool TSim::silentNow() const {
  if (o_.silent) return true;
  if (!muted_) return false;
  return muteUntil_ <= 0 || now() < muteUntil_;
}

void TSim::updateStage() {
  const double t = now();
  const double dt = (t - lastUpdate_) * o_.timeScale;
  lastUpdate_ = t;
  stageTime_ += dt;
  st_.advance(dt);
}

void TSim::sendLine(const std::string& text) { out_ += text + eol(); }

// Writes what the pty takes now; the rest waits for the next round. Output
// beyond 64 KiB that nobody reads is dropped, as a device's queue would.
void TSim::flushOut() {
  while (!out_.empty()) {
    const ssize_t n = ::write(master_, out_.data(), out_.size());
    if (n > 0) {
      out_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  if (out_.size() > 65536) out_.clear();
}

void TSim::sendFrame() {
  updateStage();
  ++frameCount_;
  const double x = st_.X();
  double intensity = patternAt(o_, x) + (o_.noise > 0 ? noise_(rng_) : 0.0);
  if (intensity < 0) intensity = 0;  // the sensor reads no negative light

  double mtime = 0;
  if (recording_) {
    const bool stepped = !recordedAny_ || std::fabs(x - lastRecordedX_) >= stepsize_ - 1e-9;
    if (stepped) {
      recordedAny_ = true;
      lastRecordedX_ = x;
      mtime = std::max(0.001, stageTime_ - recordStart_);
    }
  }

  bool faulty =
      !o_.faults.empty() && frameCount_ % o_.faultEvery == 0 && (recording_ || !o_.faultsWhileRecording);
  TFault fault = TFault::Long;
  if (faulty) fault = o_.faults[static_cast<size_t>(faultCount_++) % o_.faults.size()];

  char buf[64];
  std::vector<std::string> lines;
  lines.emplace_back("Data");
  std::snprintf(buf, sizeof buf, "%.3f", x);
  lines.emplace_back(buf);
  std::snprintf(buf, sizeof buf, faulty && fault == TFault::Nan ? "%.3fmV" : "%.3f", intensity);
  lines.emplace_back(buf);
  std::snprintf(buf, sizeof buf, "%.3f", st_.speed);
  lines.emplace_back(buf);
  std::snprintf(buf, sizeof buf, "%d", st_.status());
  lines.emplace_back(buf);
  std::snprintf(buf, sizeof buf, mtime > 0 ? "%.3f" : "%.0f", mtime);
  lines.emplace_back(buf);
  lines.emplace_back("End");
  const std::vector<std::string> values(lines.begin() + 1, lines.begin() + 6);

  if (faulty) {
    switch (fault) {
      case TFault::Long: lines.insert(lines.begin(), std::string(60, '#')); break;
      case TFault::Garbage: lines.insert(lines.begin(), "~?x7#!Q"); break;
      case TFault::Cut: lines.erase(lines.begin(), lines.begin() + 2); break;
      case TFault::SilentMid: lines.resize(3); break;
      case TFault::Nan: break;
    }
  }
  if (frameLog_ != nullptr) {
    // The value texts as composed, before a fault cut or padded the frame.
    static const char* const names[] = {"long", "cut", "garbage", "nan", "silent-mid"};
    std::fprintf(frameLog_, "%ld %s %s %s %s %s %s\n", frameCount_, values[0].c_str(), values[1].c_str(),
                 values[2].c_str(), values[3].c_str(), values[4].c_str(),
                 faulty ? names[static_cast<int>(fault)] : "-");
    std::fflush(frameLog_);
  }
  for (const std::string& l : lines) sendLine(l);
  if (faulty && fault == TFault::SilentMid) {
    flushOut();  // the three lines go out, then nothing more
    muted_ = true;
    muteUntil_ = o_.silenceMs > 0 ? now() + o_.silenceMs / 1000.0 : 0;
  }
}

// Numeric argument; a comma is taken as the decimal separator too, since the
// program writes edit values with the separator of its locale.
bool argValue(const std::string& s, double& v) {
  std::string t = s;
  std::replace(t.begin(), t.end(), ',', '.');
  return !t.empty() && sim::toDouble(t.c_str(), v);
}

void TSim::command(const std::string& line) {
  const size_t sp = line.find(' ');
  const std::string key = line.substr(0, sp);
  const std::string arg = sp == std::string::npos ? std::string() : line.substr(sp + 1);
  double v = 0;
  const bool hasValue = argValue(arg, v);
  updateStage();

  if (key == "RESET" && arg.empty()) {
    restart();
  } else if (key == "GETDATA" && hasValue) {
    if (v != 0 && !streaming_) nextFrame_ = now() + 1.0 / o_.rate;
    streaming_ = v != 0;
  } else if (key == "START" && hasValue) {
    recording_ = v != 0;
    if (recording_) {
      recordStart_ = stageTime_;
      recordedAny_ = false;
    }
  } else if (key == "VEL" && hasValue && v > 0) {
    st_.speed = v;
  } else if (key == "MOV" && hasValue) {
    // Absolute target in reported millimetres; the end stops limit it.
    st_.target = v;
    st_.held = false;
    st_.moving = std::fabs(v - st_.X()) > 1e-12;
    // A drive against the stop the stage already touches goes nowhere.
    if (st_.moving && ((st_.p <= 0 && v < st_.X()) || (st_.p >= st_.travel && v > st_.X())))
      st_.moving = false;
  } else if (key == "SPS" && hasValue) {
    st_.offset = v - st_.p;  // the current position is now v
    st_.target = st_.X();
  } else if (key == "HLD" && hasValue) {
    if (v != 0) {
      st_.moving = false;  // stop and hold where it is
      st_.held = true;
    } else {
      st_.held = false;
    }
  } else if (key == "STEPSIZE" && hasValue && v > 0) {
    stepsize_ = v;
  }
}

// One received line: carried out first, then logged exactly as received
// (without its LF), so a logged command has already taken effect.
void TSim::handleLine(const std::string& raw) {
  std::string line = raw;
  while (!line.empty() && line.back() == '\r') line.pop_back();
  command(line);
  flushOut();
  if (log_ != nullptr) {
    std::fwrite(raw.data(), 1, raw.size(), log_);
    std::fputc('\n', log_);
    std::fflush(log_);
  }
}

// A new pty with its link in the ports folder. False (with the reason on
// standard error) when it cannot be made.
bool TSim::openPty() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    std::perror("instrument-sim: pseudo-terminal");
    return false;
  }
  const char* name = ptsname(master_);
  if (name == nullptr) {
    std::perror("instrument-sim: ptsname");
    return false;
  }
  device_ = name;
  slave_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ >= 0) {
    termios tio{};
    if (tcgetattr(slave_, &tio) == 0) {
      cfmakeraw(&tio);
      tcsetattr(slave_, TCSANOW, &tio);
    }
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (!o_.ports.empty()) {
    ::mkdir(o_.ports.c_str(), 0755);
    link_ = o_.ports + "/" + o_.com;
    ::unlink(link_.c_str());
    if (::symlink(device_.c_str(), link_.c_str()) != 0) {
      std::perror("instrument-sim: link in the ports folder");
      return false;
    }
  }
  return true;
}

// Closes the pty and removes the link while it still points at this pty.
void TSim::closePty() {
  if (!link_.empty()) {
    char target[512];
    const ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
    if (n > 0) {
      target[n] = '\0';
      if (device_ == target) ::unlink(link_.c_str());
    }
  }
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  slave_ = -1;
  master_ = -1;
}

// The cable is pulled: the program's side of the pty sees a hang-up, and
// the device is gone from the ports folder. The stage goes on as it was.
void TSim::hangUp() {
  closePty();
  hungUp_ = true;
  out_.clear();
  inbuf_.clear();
  returnAt_ = o_.returnAfterMs >= 0 ? now() + o_.returnAfterMs / 1000.0 : -1;
  std::printf("HANGUP\n");
  std::fflush(stdout);
}

// Opens the command log and the frame log asked for; false (said on
// standard error) when one cannot be opened.
bool TSim::openLogs() {
  if (!o_.log.empty()) {
    log_ = std::fopen(o_.log.c_str(), "a");
    if (log_ == nullptr) {
      std::perror("instrument-sim: log file");
      return false;
    }
  }
  if (!o_.frameLog.empty()) {
    frameLog_ = std::fopen(o_.frameLog.c_str(), "a");
    if (frameLog_ == nullptr) {
      std::perror("instrument-sim: frame log file");
      return false;
    }
  }
  return true;
}

// Plugged in again: a new device, freshly started (no frames, no record).
bool TSim::comeBack() {
  returnRequested_ = false;
  if (!openPty()) return false;
  hungUp_ = false;
  streaming_ = false;
  recording_ = false;
  muted_ = false;
  st_.moving = false;
  st_.held = false;
  std::printf("PTY %s\nRETURNED\n", device_.c_str());
  std::fflush(stdout);
  return true;
}

// The command lines that came from the program, each handled whole.
void TSim::readCommands() {
  char buf[512];
  const ssize_t n = ::read(master_, buf, sizeof buf);
  for (ssize_t i = 0; i < n; ++i) {
    if (buf[i] == '\n') {
      handleLine(inbuf_);
      inbuf_.clear();
    } else if (inbuf_.size() < 4096) {
      inbuf_ += buf[i];
    }
  }
}

// Restart: no frames, no recording, the stage stops where it is; the greeting.
void TSim::restart() {
  streaming_ = false;
  recording_ = false;
  st_.moving = false;
  st_.held = false;
  muted_ = false;
  if (!silentNow()) sendLine(o_.greeting);
}

// The signals that came since the last poll.
void TSim::readSignals() {
  signalfd_siginfo info{};
  while (::read(sigfd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    const int sig = static_cast<int>(info.ssi_signo);
    if (sig == SIGUSR1)
      hangupRequested_ = true;
    else if (sig == SIGUSR2)
      returnRequested_ = true;
    else
      stopRequested_ = true;
  }
}

// The frames due by now made and sent (held back with --burst, dropped while
// silent).
void TSim::streamFrames() {
  if (streaming_ && now() >= nextFrame_) {
    if (!silentNow()) {
      sendFrame();
      ++heldFrames_;
    }
    nextFrame_ += 1.0 / o_.rate;
    if (nextFrame_ < now()) nextFrame_ = now() + 1.0 / o_.rate;  // fell behind: no burst
  }
  if (silentNow()) {
    out_.clear();
    heldFrames_ = 0;
  } else if (heldFrames_ == 0 || heldFrames_ >= o_.burst) {
    // With --burst the frames, made at their times, go out N at a time, as
    // from a USB adapter that collects them.
    flushOut();
    heldFrames_ = 0;
  }
}

int TSim::run() {
  if (!openPty() || !openLogs()) return 1;
  std::printf("PTY %s\n", device_.c_str());
  if (!link_.empty()) std::printf("LINK %s\n", link_.c_str());
  std::printf("READY\n");
  std::fflush(stdout);

  bool stdinOpen = o_.exitOnStdinEof;
  bool hungUpOnce = false;    // --hangup-after hangs up once
  bool rebootedOnce = false;  // --reboot-after restarts once
  while (!stopRequested_) {
    if (hangupRequested_) {
      hangupRequested_ = false;
      if (!hungUp_) hangUp();
    }
    if (hungUp_ && (returnRequested_ || (returnAt_ >= 0 && now() >= returnAt_)) && !comeBack()) return 1;
    double wait = 0.2;
    if (streaming_ && !hungUp_) wait = std::min(wait, std::max(0.0, nextFrame_ - now()));
    if (hungUp_ && returnAt_ >= 0) wait = std::min(wait, std::max(0.0, returnAt_ - now()));
    pollfd fds[3] = {{hungUp_ ? -1 : master_, POLLIN, 0}, {sigfd_, POLLIN, 0}, {0, POLLIN, 0}};
    if (!out_.empty()) fds[0].events |= POLLOUT;
    const int r = ::poll(fds, stdinOpen ? 3 : 2, static_cast<int>(std::ceil(wait * 1000.0)));
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && (fds[1].revents & POLLIN) != 0) readSignals();
    if (r > 0 && !hungUp_ && (fds[0].revents & POLLIN) != 0) readCommands();
    if (stdinOpen && r > 0 && (fds[2].revents & (POLLIN | POLLHUP)) != 0) {
      char buf[256];
      if (::read(0, buf, sizeof buf) <= 0) break;  // the harness has gone
    }
    if (!hungUp_) streamFrames();
    updateStage();
    if (!hungUp_ && o_.hangupAfter > 0 && !hungUpOnce && frameCount_ >= o_.hangupAfter) {
      hungUpOnce = true;
      hangUp();
    }
    if (!hungUp_ && o_.rebootAfter > 0 && !rebootedOnce && frameCount_ >= o_.rebootAfter) {
      rebootedOnce = true;
      restart();
      flushOut();
    }
  }

  closePty();
  if (log_ != nullptr) std::fclose(log_);
  if (frameLog_ != nullptr) std::fclose(frameLog_);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  const int r = sim::parseOptions(argc, argv, o);
  if (r == 1) return 0;
  if (r != 0) return 2;

  // The handled signals wait in the signalfd until the loop reads them.
  const sigset_t handled = handledSignals();
  if (sigprocmask(SIG_BLOCK, &handled, nullptr) != 0) {
    std::perror("instrument-sim: sigprocmask");
    return 1;
  }
  const int sigfd = signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC);
  if (sigfd < 0) {
    std::perror("instrument-sim: signalfd");
    return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);

  TSim sim(o, sigfd);
  const int rc = sim.run();
  ::close(sigfd);
  return rc;
}
