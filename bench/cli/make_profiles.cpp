// bench-cli-profiles: writes the profiles of the command-line benchmark, 100
// measurement files of 20000 samples each (a third single slits, a third
// double slits, a third straight edges; rising and falling X, different
// slits, scales, steps, backgrounds and noise), and truth.csv with the
// parameters each was made from.
//
//   bench-cli-profiles <folder>
//
// The models are the program's own (fit::fitunit::MODEL1, fit::fitunit::MODEL2,
// fit::edgemodel::INTENSITY), the files are written by files::measfile::WRITEFILE, and
// the noise comes from mt19937_64 through a Box-Muller step, so the files are
// the same on every machine.
#include <QDir>
#include <QFile>
#include <QString>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "files/measfile.h"
#include "fit/edgemodel.h"
#include "fit/fitunit.h"

namespace {

constexpr int PROFILES = 100;
constexpr int SAMPLES = 20000;
constexpr double PI = 3.14159265358979323846;

class TRANDOM {
 public:
  explicit TRANDOM(uint64_t seed) : rng_(seed) {}
  double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
  double gauss() {
    double u1;
    do u1 = unit();
    while (u1 == 0.0);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * PI * unit());
  }

 private:
  double unit() { return static_cast<double>(rng_() >> 11) * 0x1.0p-53; }
  std::mt19937_64 rng_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench-cli-profiles <folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "bench-cli-profiles: cannot create %s\n", argv[1]);
    return 1;
  }
  QFile truth(QDir(folder).filePath(QStringLiteral("truth.csv")));
  if (!truth.open(QIODevice::WriteOnly)) return 1;
  truth.write("file,model,side,I0,p2,p3,A,k2\n");  // slits: p2 = k1, p3 = x0; edge: p2 = edge, p3 = w
  TRANDOM rnd(20261216);
  std::vector<state::DATA_T> data(SAMPLES);
  nlfit::TVECTOR B;
  nlfit::DIMVECTOR(B, 5);
  for (int n = 0; n < PROFILES; ++n) {
    const int kind = n % 3;  // 0 single, 1 double, 2 edge
    const char* name = kind == 0 ? "single" : kind == 1 ? "double" : "edge";
    const double step = rnd.uniform(0.0025, 0.005);  // mm
    const bool falling = n % 2 == 1;
    const double span = step * (SAMPLES - 1);
    const double noise = rnd.uniform(0.1, 0.6), A = rnd.uniform(0.2, 3.0), I0 = rnd.uniform(20, 60);
    double p2, p3, k2 = 0;
    int side = 0;
    if (kind == 2) {
      p2 = rnd.uniform(-5, 5);     // edge, mm
      p3 = rnd.uniform(0.6, 2.5);  // w, mm
      side = rnd.uniform(0, 1) < 0.5 ? 1 : -1;
    } else {
      p2 = rnd.uniform(0.3, 0.8);  // k1, mm⁻¹
      p3 = rnd.uniform(-5, 5);     // x0, mm
      if (kind == 1) k2 = p2 * rnd.uniform(3, 6);
    }
    const double start = (kind == 2 ? p2 : p3) - span / 2 + rnd.uniform(-5, 5);
    for (int i = 0; i < SAMPLES; ++i) {
      const double x = falling ? start + span - i * step : start + i * step;
      double y;
      if (kind == 2) {
        y = I0 * fit::edgemodel::INTENSITY(side * (x - p2) / p3) + A;
      } else {
        B[1] = I0;
        B[2] = p2;
        B[3] = p3;
        B[4] = A;
        B[5] = k2;
        y = kind == 0 ? fit::fitunit::MODEL1(x, B) : fit::fitunit::MODEL2(x, B);
      }
      data[static_cast<size_t>(i)] = {x, y + noise * rnd.gauss(), 0, 0, 0.05 * (i + 1)};
    }
    const QString file = QStringLiteral("%1_%2.txt").arg(n, 3, 10, QLatin1Char('0')).arg(QLatin1String(name));
    QString error;
    if (!files::measfile::WRITEFILE(QDir(folder).filePath(file), data.data(), SAMPLES, &error)) {
      std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
      return 1;
    }
    truth.write(QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8\n")
                    .arg(file, QLatin1String(name))
                    .arg(side)
                    .arg(I0, 0, 'g', 17)
                    .arg(p2, 0, 'g', 17)
                    .arg(p3, 0, 'g', 17)
                    .arg(A, 0, 'g', 17)
                    .arg(k2, 0, 'g', 17)
                    .toUtf8());
  }
  return 0;
}
