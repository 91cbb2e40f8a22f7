// Uniform and standard normal numbers from std::mt19937_64 through our own
// steps (53-bit uniforms, the polar-free Box–Muller pair), so the generated
// profiles are the same with every standard library.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>

namespace makeexamples {

class TRANDOM {
 public:
  explicit TRANDOM(uint64_t seed) : rng_(seed) {}
  // Seeded through std::seed_seq from several words.
  explicit TRANDOM(std::initializer_list<uint32_t> words) {
    std::seed_seq seq(words);
    rng_.seed(seq);
  }

  double uniform() { return static_cast<double>(rng_() >> 11) * 0x1.0p-53; }  // [0, 1)
  double between(double a, double b) { return a + (b - a) * uniform(); }
  double logBetween(double a, double b) { return a * std::pow(b / a, uniform()); }
  double sign() { return uniform() < 0.5 ? -1.0 : 1.0; }
  double gauss() {
    if (haveSpare_) {
      haveSpare_ = false;
      return spare_;
    }
    double u1;
    do u1 = uniform();
    while (u1 == 0.0);
    const double u2 = uniform();
    const double r = std::sqrt(-2.0 * std::log(u1));
    constexpr double TWOPI = 6.28318530717958647692;
    spare_ = r * std::sin(TWOPI * u2);
    haveSpare_ = true;
    return r * std::cos(TWOPI * u2);
  }

 private:
  std::mt19937_64 rng_;
  double spare_ = 0.0;
  bool haveSpare_ = false;
};

}  // namespace makeexamples
