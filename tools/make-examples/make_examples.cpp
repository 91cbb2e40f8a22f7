// make-examples: writes the example measurements of example_params.h as
// measurement files, through the program's own file writer.
//
//   make-examples-gen <folder>      (normally the source folder examples/measures)
//   make-examples-gen --corpus DIR [--seed-set N] [--count-per-kind N]
//
// The second form writes the imperfect corpus of imperfect_set.h instead:
// N profiles of every kind (default 20) of seed set N (default 1), each as
// <kind>-<model>-<index>.txt, and truth.csv with every profile's truth.
//
// The output is reproducible: the noise comes from mt19937_64 (whose sequence
// the C++ standard fixes) turned into Gaussian numbers by our own Box-Muller
// step, not by std::normal_distribution, whose algorithm varies by library.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <QString>

#include "example_params.h"
#include "files/measfile.h"
#include "imperfect_set.h"
#include "optics.h"
#include "random.h"

namespace {

using optics::fresnelCS;
using optics::PI;
using optics::sinc2;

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
  makeexamples::TRANDOM noise(p.seed);
  std::vector<state::DATA_T> v(static_cast<size_t>(p.count));
  const double dt = p.step / p.rate;
  for (int32_t k = 0; k < p.count; ++k) {
    state::DATA_T& d = v[static_cast<size_t>(k)];
    d.X = p.xFirst + p.direction * p.step * k;
    d.I = model(p, d.X) + p.sigma * noise.gauss();
    if (p.clipAtZero && d.I < 0.0) d.I = 0.0;
    d.MTIME = (k + 1) * dt;
    d.RATE = p.rate;
  }
  return v;
}

// The corpus's stage speed, mm/s: sample k was taken (k + 1)·step/rate
// seconds after the start.
constexpr double CORPUSRATE = 0.1;

bool writeSamples(const QString& path, const std::vector<state::DATA_T>& v) {
  QString error;
  if (files::measfile::WRITEFILE(path, v.data(), static_cast<int32_t>(v.size()), &error)) return true;
  std::fprintf(stderr, "%s\n", qPrintable(error));
  return false;
}

std::vector<state::DATA_T> corpusSamples(const imperfectset::TPROFILE& p) {
  std::vector<state::DATA_T> v(p.x.size());
  const double dt = p.truth.step / CORPUSRATE;
  for (size_t k = 0; k < v.size(); ++k) {
    v[k].X = p.x[k];
    v[k].I = p.y[k];
    v[k].MTIME = static_cast<double>(k + 1) * dt;
    v[k].RATE = CORPUSRATE;
  }
  return v;
}

// The corpus: every kind's first count profiles of a seed set, and truth.csv.
int writeCorpus(const QString& dir, uint32_t seedSet, int count) {
  std::string truth = imperfectset::TRUTHHEADER() + "\n";
  int files = 0;
  for (int k = 0; k < imperfectset::KINDCOUNT; ++k)
    for (int i = 0; i < count; ++i) {
      const auto kind = static_cast<imperfectset::TKIND>(k);
      const imperfectset::TPROFILE p = imperfectset::MAKE(kind, static_cast<uint32_t>(i), seedSet);
      char name[128];
      std::snprintf(name, sizeof name, "%s-%s-%03d.txt", imperfectset::KINDNAME(kind),
                    imperfectset::PATTERNNAME(p.truth.pattern), i);
      if (!writeSamples(dir + QLatin1Char('/') + QString::fromLatin1(name), corpusSamples(p))) return 1;
      truth += imperfectset::TRUTHROW(name, p) + "\n";
      ++files;
    }
  const std::string path = (dir + QStringLiteral("/truth.csv")).toLocal8Bit().toStdString();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool written = f && std::fwrite(truth.data(), 1, truth.size(), f) == truth.size();
  if (f && std::fclose(f) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "%s could not be written\n", path.c_str());
    return 1;
  }
  std::fprintf(stderr, "wrote %d profiles of seed set %u and truth.csv into %s\n", files, seedSet,
               qPrintable(dir));
  return 0;
}

// --corpus DIR [--seed-set N] [--count-per-kind N]; -1 when malformed.
int corpusMain(int argc, char** argv) {
  QString dir;
  uint32_t seedSet = 1;
  int count = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--corpus") == 0)
      dir = QString::fromLocal8Bit(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seed-set") == 0)
      seedSet = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    else if (std::strcmp(argv[i], "--count-per-kind") == 0)
      count = std::atoi(argv[i + 1]);
    else
      return -1;
  }
  if (argc % 2 == 0 || dir.isEmpty() || count < 1) return -1;
  return writeCorpus(dir, seedSet, count);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && std::strncmp(argv[1], "--", 2) == 0)) {
    const int rc = corpusMain(argc, argv);
    if (rc >= 0) return rc;
  }
  if (argc != 2 || std::strncmp(argv[1], "--", 2) == 0) {
    std::fprintf(stderr,
                 "usage: %s <output folder>\n       %s --corpus DIR [--seed-set N] [--count-per-kind N]\n",
                 argv[0], argv[0]);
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
