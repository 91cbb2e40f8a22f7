// Samples as the automatic fits work on them: ordered by x, thinned for
// screening, and a few robust statistics.
#pragma once

#include <cstddef>
#include <vector>

namespace fit::samples {

struct TSAMPLES {
  std::vector<double> x, y;
  size_t size() const { return x.size(); }
};

// The samples X[i], Y[i] ordered by x (a stable order for equal x).
TSAMPLES SORTED(const std::vector<double>& X, const std::vector<double>& Y);
// Every k-th sample, k the smallest that leaves at most most samples.
TSAMPLES THINNED(const TSAMPLES& s, size_t most);
// The median (the upper one of an even count); 0 for none.
double MEDIAN(std::vector<double> v);
// The q-quantile (0..1) by the nearest rank; 0 for none.
double QUANTILE(std::vector<double> v, double q);
// The noise's standard deviation from successive differences of y (median
// absolute difference, scaled for Gaussian noise): the slow change of a
// pattern sampled finely hardly enters.
double NOISE(const TSAMPLES& s);
// True when every x and y is finite.
bool FINITE(const TSAMPLES& s);

}  // namespace fit::samples
