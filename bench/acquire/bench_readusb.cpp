// Cost of reading the instrument's data frames through the reader's READUSB on
// the real path: a pseudo-terminal of our own stands for the instrument, its
// slave side is opened by the link through "<folder>/ports/COM3".
//
// - FrameWaiting: one seven-line frame that is already waiting on the link
//   (frames are written in batches outside the timing);
// - FrameWrittenThenRead: one frame written by the instrument side, handed
//   through the terminal and read (what a tick sees at the instrument's pace);
// - NothingWaiting: the tick's read when no byte has come; it must not pause.
#include "acquire/acquisition.h"
#include "link/comusb.h"
#include "state/measurement.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The measurement the benchmarks record into, the link and the reader.
struct Rig {
  state::TMeasurement M;
  velma::link::comusb::TComUsb link;
  acquire::TAcquisition acq{M, link};
};
Rig& rig() {
  static Rig r;
  return r;
}
state::TMeasurement& meas() { return rig().M; }
// Frames with a time are appended, as during a run.
acquire::TFRAME readFrame() { return rig().acq.READUSB(true, nullptr); }

const std::string FRAME = "Data\r\n-12.340\r\n3.100\r\n2.000\r\n0\r\n1.500\r\nEnd\r\n";

int master = -1;
int slave = -1;  // our own slave descriptor: counts the bytes waiting, reads nothing
long pauses = 0;

void countPause(int) { ++pauses; }

// The probe's pause after "RESET" is where the instrument answers: the
// command is read off the master side and the greeting written back.
void probePause(int ms) {
  static int longs = 0;
  if (ms <= 1) return;
  if (++longs % 2 != 0) return;
  char buf[256];
  while (::read(master, buf, sizeof buf) > 0) {
  }
  const char greeting[] = "Starting Velmarison\r\n";
  if (::write(master, greeting, sizeof greeting - 1) < 0) return;
  usleep(20000);
}

// Bytes that have reached the slave side and wait there.
int waitingBytes() {
  int n = 0;
  ::ioctl(slave, FIONREAD, &n);
  return n;
}

// Writes the bytes on the instrument side and waits until all wait on the link.
bool deliver(const std::string& bytes) {
  const int before = waitingBytes();
  if (::write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
  for (int k = 0; k < 1000000; ++k)
    if (waitingBytes() >= before + static_cast<int>(bytes.size())) return true;
  return false;
}

// Opens the pseudo-terminal once and lets the link find it as COM3.
bool openLink() {
  static bool tried = false, ok = false;
  if (tried) return ok;
  tried = true;
  static int argc = 1;
  static char name[] = "bench_readusb";
  static char* argv[] = {name, nullptr};
  static auto* app = new QCoreApplication(argc, argv);
  (void)app;
  static QTemporaryDir dir;
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  const char* device = ptsname(master);
  slave = ::open(device, O_RDWR | O_NOCTTY);
  if (slave < 0) return false;
  termios tio{};
  tcgetattr(slave, &tio);
  cfmakeraw(&tio);
  tcsetattr(slave, TCSANOW, &tio);
  QDir().mkpath(dir.path() + "/ports");
  QFile::link(QString::fromLocal8Bit(device), dir.path() + "/ports/COM3");
  velma::link::comusb::TComUsb& link = rig().link;
  link.INSTALLDIR = dir.path() + "/";
  link.SYSTEMDEVDIR = dir.path() + "/none/";
  link.PAUSE = probePause;
  ok = link.STARTUSB() == 0;
  link.PAUSE = countPause;
  meas().EVAULB = false;
  meas().CONNECTED = true;
  return ok;
}

void BM_ReadusbFrameWaiting(benchmark::State& state) {
  if (!openLink()) {
    state.SkipWithError("no link to a pseudo-terminal");
    return;
  }
  // 64 frames (2.8 KB) fit the terminal's input buffer.
  constexpr int BATCH = 64;
  std::string batch;
  for (int k = 0; k < BATCH; ++k) batch += FRAME;
  int left = 0;
  pauses = 0;
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      if (!deliver(batch)) state.SkipWithError("frames not delivered");
      left = BATCH;
      if (meas().DATANUM > 10000) meas().DATANUM = 0;
      state.ResumeTiming();
    }
    if (readFrame() != acquire::TFRAME::WHOLE) {
      state.SkipWithError("frame not read");
      break;
    }
    --left;
  }
  // Leave the link empty for the next benchmark.
  while (left-- > 0) readFrame();
  state.counters["pauses"] = static_cast<double>(pauses);
}
BENCHMARK(BM_ReadusbFrameWaiting)->Unit(benchmark::kMicrosecond);

void BM_ReadusbFrameWrittenThenRead(benchmark::State& state) {
  if (!openLink()) {
    state.SkipWithError("no link to a pseudo-terminal");
    return;
  }
  pauses = 0;
  for (auto _ : state) {
    if (!deliver(FRAME) || readFrame() != acquire::TFRAME::WHOLE) {
      state.SkipWithError("frame not read");
      break;
    }
    if (meas().DATANUM > 10000) meas().DATANUM = 0;
  }
  state.counters["pauses"] = static_cast<double>(pauses);
}
BENCHMARK(BM_ReadusbFrameWrittenThenRead)->Unit(benchmark::kMicrosecond);

void BM_ReadusbNothingWaiting(benchmark::State& state) {
  if (!openLink()) {
    state.SkipWithError("no link to a pseudo-terminal");
    return;
  }
  pauses = 0;
  for (auto _ : state) {
    if (readFrame() != acquire::TFRAME::NONE) {
      state.SkipWithError("a frame was waiting");
      break;
    }
  }
  if (pauses != 0) state.SkipWithError("the read paused");
  state.counters["pauses"] = static_cast<double>(pauses);
}
BENCHMARK(BM_ReadusbNothingWaiting)->Unit(benchmark::kMicrosecond);

}  // namespace
