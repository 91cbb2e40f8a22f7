// make-examples: writes the example measurements of example_params.h as
// measurement files, through the program's own file writer.
//
//   make-examples-gen <folder>      (normally the source folder examples/measures)
//
// The output is reproducible: the noise comes from mt19937_64 (whose sequence
// the C++ standard fixes) turned into Gaussian numbers by our own Box-Muller
// step, not by std::normal_distribution, whose algorithm varies by library.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <QString>

#include "example_params.h"
#include "files/measfile.h"
#include "optics.h"

namespace {

using optics::fresnelCS;
using optics::PI;
using optics::sinc2;

// Standard normal numbers from a fixed generator.
class TGauss {
 public:
  explicit TGauss(uint64_t seed) : rng_(seed) {}
  double next() {
    if (haveSpare_) {
      haveSpare_ = false;
      return spare_;
    }
    double u1;
    do u1 = uniform();
    while (u1 == 0.0);
    const double u2 = uniform();
    const double r = std::sqrt(-2.0 * std::log(u1));
    spare_ = r * std::sin(2.0 * PI * u2);
    haveSpare_ = true;
    return r * std::cos(2.0 * PI * u2);
  }

 private:
  double uniform() { return static_cast<double>(rng_() >> 11) * 0x1.0p-53; }  // [0, 1)
  std::mt19937_64 rng_;
  double spare_ = 0.0;
  bool haveSpare_ = false;
};

// Noise-free intensity of a profile at x, mV.
double model(const examples::TProfile& p, double x) {
  switch (p.model) {
    case examples::TModel::SINGLE: return p.I0 * sinc2(p.k1 * (x - p.x0)) + p.A;
    case examples::TModel::DOUBLE: {
      const double w = std::cos(p.k2 * (x - p.x0));
      return p.I0 * sinc2(p.k1 * (x - p.x0)) * w * w + p.A;
    }
    case examples::TModel::EDGE: {
      double c = 0.0, s = 0.0;
      fresnelCS((x - p.x0) / p.vscale, c, s);
      return p.I0 * ((c + 0.5) * (c + 0.5) + (s + 0.5) * (s + 0.5)) / 2 + p.A;
    }
  }
  return 0.0;
}

std::vector<state::DATA_T> samples(const examples::TProfile& p) {
  TGauss noise(p.seed);
  std::vector<state::DATA_T> v(static_cast<size_t>(p.count));
  const double dt = p.step / p.rate;
  for (int32_t k = 0; k < p.count; ++k) {
    state::DATA_T& d = v[static_cast<size_t>(k)];
    d.X = p.xFirst + p.direction * p.step * k;
    d.I = model(p, d.X) + p.sigma * noise.next();
    if (p.clipAtZero && d.I < 0.0) d.I = 0.0;
    d.MTIME = (k + 1) * dt;
    d.RATE = p.rate;
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  for (const examples::TProfile& p : examples::ALL) {
    const std::vector<state::DATA_T> v = samples(p);
    const QString path = dir + QLatin1Char('/') + QString::fromLatin1(p.file);
    QString error;
    if (!files::measfile::WRITEFILE(path, v.data(), p.count, &error)) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 1;
    }
    std::fprintf(stderr, "wrote %s (%d samples)\n", qPrintable(path), p.count);
  }
  return 0;
}
