// Cost of the line reader: one seven-line data frame through GETUSB from an
// in-memory byte source, and one short line written to a pseudo-terminal and
// read back through the serial port (the real path of every reply line).
#include "link/comusb.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

void noPause(int) {}

void BM_GetusbFrameFromMemory(benchmark::State& state) {
  const std::string frame = "Data\r\n-12.340\r\n23.456\r\n2.000\r\n0\r\n12.345\r\nEnd\r\n";
  size_t pos = 0;
  velma::link::comusb::TComUsb link;
  link.PAUSE = noPause;
  link.SETFAKEPORT(
      [&](char& c) {
        c = frame[pos];
        pos = (pos + 1) % frame.size();
        return 1;
      },
      [](const QByteArray&) {});
  for (auto _ : state) {
    for (int i = 0; i < 7; ++i) benchmark::DoNotOptimize(link.GETUSB(i == 0 ? 0 : 500));
  }
  link.CLOSEUSB();
  link.PAUSE = velma::link::comusb::REALPAUSE;
}
BENCHMARK(BM_GetusbFrameFromMemory);

// A pty of our own stands for the instrument: a helper thread answers the
// probe's RESET with the greeting, then each iteration writes one value line
// to the master side and reads it through comusb on the slave side.
void BM_GetusbLineOverPty(benchmark::State& state) {
  int argc = 1;
  char name[] = "bench_link";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  QDir().mkpath(dir.path() + "/ports");
  QFile::link(QString::fromLocal8Bit(ptsname(master)), dir.path() + "/ports/COM3");
  velma::link::comusb::TComUsb link;
  link.INSTALLDIR = dir.path() + "/";
  link.SYSTEMDEVDIR = dir.path() + "/none/";

  std::thread responder([master] {
    std::string in;
    for (int waited = 0; in.find("RESET\n") == std::string::npos && waited < 100; ++waited) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) in.append(buf, static_cast<size_t>(n));
    }
    const char g[] = "Starting Velmarison\r\n";
    if (::write(master, g, sizeof g - 1) < 0) return;
  });
  // The probe's long pauses wait only until the greeting is out.
  link.PAUSE = [](int ms) {
    if (ms > 1) usleep(20000);
  };
  const bool found = link.STARTUSB() == 0;
  responder.join();
  link.PAUSE = velma::link::comusb::REALPAUSE;
  if (!found) {
    state.SkipWithError("probe failed");
    ::close(master);
    return;
  }
  const char line[] = "-12.340\r\n";
  for (auto _ : state) {
    if (::write(master, line, sizeof line - 1) < 0) break;
    benchmark::DoNotOptimize(link.GETUSB(500));
  }
  link.CLOSEUSB();
  ::close(master);
}
BENCHMARK(BM_GetusbLineOverPty)->Unit(benchmark::kMicrosecond);

}  // namespace
