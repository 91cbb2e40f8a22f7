#include "imperfect_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "fit/edgemodel.h"
#include "random.h"

namespace imperfectset {

namespace {

constexpr double PI = 3.14159265358979323846;
// The first zero of J1: a round hole's first dark ring at u = 3.8317.
constexpr double AIRYZERO = 3.8317059702075123;
// The largest nominal step, mm (a coarse scan excepted).
constexpr double MAXSTEP = 0.05;

struct TKINDINFO {
  const char* name;
  TCLASS cls;
  std::vector<TPATTERN> patterns;
};

const std::vector<TKINDINFO>& kinds() {
  const std::vector<TPATTERN> all = {TPATTERN::SINGLE, TPATTERN::DOUBLE, TPATTERN::EDGE};
  static const std::vector<TKINDINFO> k = {
      {"gaussian", TCLASS::EXACT, all},
      {"shot", TCLASS::EXACT, all},
      {"adc-0.5", TCLASS::EXACT, all},
      {"adc-2.44", TCLASS::EXACT, all},
      {"adc-0.5-clean", TCLASS::EXACT, all},
      {"adc-2.44-clean", TCLASS::EXACT, all},
      {"coarse", TCLASS::EXACT, all},
      {"x-jitter", TCLASS::EXACT, all},
      {"duplicated-x", TCLASS::EXACT, all},
      {"aperture", TCLASS::IMPERFECT, all},
      {"drift", TCLASS::IMPERFECT, all},
      {"spikes", TCLASS::IMPERFECT, all},
      {"sloping-background", TCLASS::IMPERFECT, all},
      {"clipped", TCLASS::IMPERFECT, all},
      {"clipped-90-double", TCLASS::IMPERFECT, {TPATTERN::DOUBLE}},
      {"soft-saturation", TCLASS::IMPERFECT, all},
      {"airy", TCLASS::IMPERFECT, {TPATTERN::SINGLE}},
      {"centre-outside", TCLASS::IMPERFECT, {TPATTERN::SINGLE, TPATTERN::DOUBLE}},
      {"noise-only", TCLASS::NOPATTERN, {TPATTERN::NONE}},
      {"constant", TCLASS::NOPATTERN, {TPATTERN::NONE}},
      {"ramp", TCLASS::NOPATTERN, {TPATTERN::NONE}},
  };
  return k;
}

const TKINDINFO& info(TKIND k) { return kinds()[static_cast<size_t>(k)]; }

// The profile's own numbers: mt19937_64 seeded from its kind, index and set.
class TRANDOM : public makeexamples::TRANDOM {
 public:
  TRANDOM(TKIND kind, uint32_t index, uint32_t seedSet)
      : makeexamples::TRANDOM({0x1A9E5u, static_cast<uint32_t>(kind), index, seedSet}) {}
};

double sinc2(double u) {
  if (std::fabs(u) < 1e-9) return 1.0;
  const double q = std::sin(u) / u;
  return q * q;
}

double airy(double u) {
  const double a = std::fabs(u);
  if (a < 1e-9) return 1.0;
  const double j = 2 * std::cyl_bessel_j(1.0, a) / a;
  return j * j;
}

// The pattern's shape without I0 and background: 1 at a slit's centre (the
// edge's lit plateau).
struct TSHAPE {
  TPATTERN pattern = TPATTERN::NONE;
  bool round = false;  // a round hole's Airy pattern instead of the slit
  double k1 = 0, x0 = 0, k2 = 0;
  double edge = 0, w = 1;
  int side = 1;

  double operator()(double x) const {
    switch (pattern) {
      case TPATTERN::SINGLE: return round ? airy(k1 * AIRYZERO / PI * (x - x0)) : sinc2(k1 * (x - x0));
      case TPATTERN::DOUBLE: {
        const double c = std::cos(k2 * (x - x0));
        return sinc2(k1 * (x - x0)) * c * c;
      }
      case TPATTERN::EDGE: return fit::edgemodel::INTENSITY(side * (x - edge) / w);
      default: return 0.0;
    }
  }
  // The widest quadrature panel (mm) that still follows the shape within a
  // window of half width half around x: an eighth of the finest half period
  // of a slit; for an edge a phase change of 0.3 rad per panel in πv²/2.
  double panel(double x, double half) const {
    if (pattern == TPATTERN::EDGE) return 0.3 * w / std::max(1.0, (std::fabs(x - edge) + half) / w);
    const double k = pattern == TPATTERN::DOUBLE ? std::max(k1, k2) : k1;
    return PI / k / 8;
  }
};

// The mean of the shape over a sensor window width wide centred at x:
// 5-point Gauss–Legendre on equal panels no wider than TSHAPE::panel.
double windowMean(const TSHAPE& f, double x, double width) {
  static const double node[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                 0.9061798459386640};
  static const double weight[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                   0.2369268850561891, 0.2369268850561891};
  const double half = width / 2;
  const int panels = std::clamp(static_cast<int>(std::ceil(width / f.panel(x, half))), 1, 4000);
  const double h = width / panels;
  double sum = 0;
  for (int p = 0; p < panels; ++p) {
    const double mid = x - half + (p + 0.5) * h;
    for (int j = 0; j < 5; ++j) sum += weight[j] * f(mid + 0.5 * h * node[j]);
  }
  return sum * 0.5 / panels;
}

// The scan: positions from..to in steps of step (count positions).
struct TSCAN {
  double from = 0, to = 0, step = 0;
  int32_t count = 0;
};

// A scan of extent span around centre with the given nominal step, at most
// most positions: the step grows to keep the extent (up to MAXSTEP), and
// beyond that the extent shrinks.
TSCAN scanAround(double centre, double span, double step, int32_t most) {
  TSCAN s;
  if (span / step + 1 > most) step = std::max(step, std::min(MAXSTEP, span / (most - 1)));
  s.step = step;
  s.count = std::max<int32_t>(2, std::min<int32_t>(most, static_cast<int32_t>(span / step) + 1));
  s.from = centre - 0.5 * (s.count - 1) * step;
  s.to = s.from + (s.count - 1) * step;
  return s;
}

// The positions most a kind allows: a duplicated scan records each twice.
int32_t positionsFor(TKIND kind, int32_t maxSamples) {
  return kind == TKIND::DUPLICATED ? maxSamples / 2 : maxSamples;
}

// A slit pattern and its scan: first zeros 2.5–10 mm from the centre (a
// double slit 4–12 mm, 2.5–8 fringes per envelope half width, each fringe at
// least 6 samples wide), I0 20–80 mV, A 0–5 mV, the centre anywhere that
// leaves two zeros on each side in the scan. A coarse scan takes 90–130
// positions over ±(2.3–3) zeros and its fringes at least 4 samples wide; a
// scan with the centre outside starts 0.05–1 zero beyond it.
TSCAN drawSlit(TRANDOM& rnd, TTRUTH& t, TSHAPE& f, int32_t most) {
  const bool two = t.pattern == TPATTERN::DOUBLE;
  const double zero = two ? rnd.between(4, 12) : rnd.between(2.5, 10);
  t.B[1] = rnd.between(20, 80);
  t.B[2] = PI / zero;
  t.B[4] = rnd.between(0, 5);
  t.sigma = rnd.between(0.1, 1);
  const bool coarse = t.kind == TKIND::COARSE;
  const double half = coarse ? rnd.between(2.3, 3) * zero : 2.2 * zero + rnd.between(0, 15);
  const double centre = rnd.between(-20, 20);
  TSCAN s;
  if (coarse) {
    const int32_t n = static_cast<int32_t>(rnd.between(90, 131));
    s = scanAround(centre, 2 * half, 2 * half / (n - 1), n);
  } else {
    double step = rnd.logBetween(0.005, MAXSTEP);
    if (two) step = std::min(step, zero / 8 / 6);  // the finest fringes (8 per half width), 6 samples
    s = scanAround(centre, 2 * half, step, most);
  }
  if (two) {
    const double finest = coarse ? zero / (4 * s.step) : zero / (6 * s.step);
    t.B[5] = t.B[2] * rnd.between(2.5, std::max(2.5, std::min(8.0, finest)));
  }
  const double lo = s.from + 2.1 * zero, hi = s.to - 2.1 * zero;
  t.B[3] = lo < hi ? rnd.between(lo, hi) : 0.5 * (s.from + s.to);
  if (t.kind == TKIND::OUTSIDE) {
    // The scan moved so that it starts (or ends) beyond the centre.
    const double beyond = rnd.between(0.05, 1) * zero;
    const double shift = rnd.sign() > 0 ? t.B[3] + beyond - s.from : t.B[3] - beyond - s.to;
    s.from += shift;
    s.to += shift;
  }
  t.step = s.step;
  f.pattern = t.pattern;
  f.round = t.kind == TKIND::AIRY;
  f.k1 = t.B[2];
  f.x0 = t.B[3];
  f.k2 = t.B[5];
  return s;
}

// A straight edge as edge_set.h draws it: λ 532–650 nm, L 300–1500 mm
// (w = √(λL/2)), I0 20–80 mV, A 0–5 mV, a scan of ±(8–30) mm (a coarse one
// 16–24 w wide) leaving at least 4 w of shadow and 12 w of light.
TSCAN drawEdge(TRANDOM& rnd, TTRUTH& t, TSHAPE& f, int32_t most) {
  const double lambdaNm = rnd.between(532, 650), L = rnd.between(300, 1500);
  const double w = std::sqrt(lambdaNm * 1e-6 * L / 2);
  t.side = rnd.sign() > 0 ? 1 : -1;
  t.B[1] = rnd.between(20, 80);
  t.B[3] = w;
  t.B[4] = rnd.between(0, 5);
  t.sigma = rnd.between(0.1, 1);
  const double centre = rnd.between(-20, 20);
  TSCAN s;
  if (t.kind == TKIND::COARSE) {
    const int32_t n = static_cast<int32_t>(rnd.between(90, 131));
    const double span = rnd.between(16, 24) * w;
    s = scanAround(centre, span, span / (n - 1), n);
  } else {
    s = scanAround(centre, 2 * rnd.between(8, 30), rnd.logBetween(0.005, MAXSTEP), most);
  }
  const double lo = t.side > 0 ? s.from + 4 * w : s.from + 12 * w;
  const double hi = t.side > 0 ? s.to - 12 * w : s.to - 4 * w;
  t.B[2] = lo < hi ? rnd.between(lo, hi) : 0.5 * (s.from + s.to);
  t.step = s.step;
  f.pattern = TPATTERN::EDGE;
  f.edge = t.B[2];
  f.w = w;
  f.side = t.side;
  return s;
}

// A scan with no pattern: ±(10–30) mm, any step.
TSCAN drawNone(TRANDOM& rnd, TTRUTH& t, int32_t most) {
  t.B[4] = rnd.between(0, 5);
  t.sigma = rnd.between(0.1, 1);
  const TSCAN s =
      scanAround(rnd.between(-20, 20), 2 * rnd.between(10, 30), rnd.logBetween(0.005, MAXSTEP), most);
  t.step = s.step;
  return s;
}

// The recorded positions: the scan in the stage's direction, jittered or
// doubled as the kind says.
std::vector<double> positions(const TSCAN& s, const TTRUTH& t, TRANDOM& rnd) {
  std::vector<double> x;
  for (int32_t k = 0; k < s.count; ++k) {
    double at = t.falling ? s.to - k * s.step : s.from + k * s.step;
    if (t.kind == TKIND::JITTER) at += 0.2 * s.step * (2 * rnd.uniform() - 1);
    x.push_back(at);
    if (t.kind == TKIND::DUPLICATED) x.push_back(at);
  }
  return x;
}

// The spoiling of each kind, drawn once per profile.
void drawSpoiling(TRANDOM& rnd, TTRUTH& t, const TSCAN& s, double peak) {
  const double zeroWidth = t.pattern == TPATTERN::EDGE ? t.B[3] : PI / t.B[2];
  switch (t.kind) {
    case TKIND::ADC05:
    case TKIND::ADC05CLEAN: t.adcStep = 0.5; break;
    case TKIND::ADC244:
    case TKIND::ADC244CLEAN: t.adcStep = 2.44; break;
    case TKIND::APERTURE: t.aperture = rnd.logBetween(0.1, 2) * zeroWidth; break;
    case TKIND::DRIFT: t.drift = rnd.sign() * rnd.between(0.05, 0.15); break;
    case TKIND::SPIKES: t.spikes = static_cast<int32_t>(rnd.between(3, 9)); break;
    case TKIND::SLOPE: {
      // 3–15 % of I0 across the scan; the background stays positive on it.
      t.slope = rnd.sign() * rnd.between(0.03, 0.15) * t.B[1] / (s.to - s.from);
      const double centre = t.pattern == TPATTERN::EDGE ? t.B[2] : t.B[3];
      const double reach = std::max(std::fabs(s.from - centre), std::fabs(s.to - centre));
      t.B[4] = std::max(t.B[4], std::fabs(t.slope) * reach + 0.5);
      break;
    }
    case TKIND::CLIPPED: t.clip = rnd.between(0.8, 0.95) * peak; break;
    case TKIND::CLIPPED90: t.clip = 0.9 * peak; break;
    case TKIND::SOFTSAT: t.saturation = peak / rnd.between(0.5, 1.5); break;
    default: break;
  }
}

// The time share (0 at the first sample, 1 at the last) at which the stage
// passed x.
double timeAt(const TSCAN& s, bool falling, double x) {
  const double share = (x - s.from) / (s.to - s.from);
  return falling ? 1 - share : share;
}

// The noise-free intensity of sample k (at x, taken at time share tau).
double intensity(const TTRUTH& t, const TSHAPE& f, double x, double tau, double tauCentre) {
  const double centre = t.pattern == TPATTERN::EDGE ? t.B[2] : t.B[3];
  const double shape = t.aperture > 0 ? windowMean(f, x, t.aperture) : f(x);
  const double I0 = t.B[1] * (1 + t.drift * (tau - tauCentre));
  double I = I0 * shape + t.B[4] + t.slope * (x - centre);
  if (t.saturation > 0) I = t.saturation * std::tanh(I / t.saturation);
  return I;
}

// A reading: the intensity with its noise, clipped and quantised as the
// kind says.
double reading(const TTRUTH& t, double I, double peak, TRANDOM& rnd) {
  const bool clean = t.kind == TKIND::ADC05CLEAN || t.kind == TKIND::ADC244CLEAN;
  double sigma = clean ? 0.0 : t.sigma;
  if (t.kind == TKIND::SHOT) sigma = t.sigma * std::sqrt(std::max(I, 0.0) / peak);
  double y = I + sigma * rnd.gauss();
  if (t.clip > 0) y = std::min(y, t.clip);
  if (t.adcStep > 0) y = t.adcStep * std::round(y / t.adcStep);
  return y;
}

// A few samples far off: 10–50 % of I0, at least 15 σ, either sign.
void addSpikes(TPROFILE& p, TRANDOM& rnd) {
  const TTRUTH& t = p.truth;
  for (int32_t k = 0; k < t.spikes; ++k) {
    const auto at = static_cast<size_t>(rnd.uniform() * static_cast<double>(p.y.size()));
    p.y[at] += rnd.sign() * std::max(15 * t.sigma, rnd.between(0.1, 0.5) * t.B[1]);
  }
}

// Profiles with no pattern: noise on a background, an exact constant, a
// ramp of 2–40 mV across the scan with noise.
void fillNone(TPROFILE& p, const TSCAN& s, TRANDOM& rnd) {
  TTRUTH& t = p.truth;
  const double level = rnd.between(0.5, 40);
  t.slope = t.kind == TKIND::RAMP ? rnd.sign() * rnd.between(2, 40) / (s.to - s.from) : 0.0;
  for (const double x : p.x) {
    if (t.kind == TKIND::CONSTANT) {
      p.y.push_back(level);
    } else {
      const double base = t.kind == TKIND::RAMP ? t.B[4] + std::fabs(t.slope) * (s.to - s.from) / 2 : t.B[4];
      p.y.push_back(base + t.slope * (x - 0.5 * (s.from + s.to)) + t.sigma * rnd.gauss());
    }
  }
  if (t.kind == TKIND::CONSTANT) {
    t.B[4] = level;
    t.sigma = 0;
  }
}

}  // namespace

const char* KINDNAME(TKIND k) { return info(k).name; }
TCLASS KINDCLASS(TKIND k) { return info(k).cls; }
std::vector<TPATTERN> KINDPATTERNS(TKIND k) { return info(k).patterns; }

const char* PATTERNNAME(TPATTERN p) {
  switch (p) {
    case TPATTERN::SINGLE: return "single";
    case TPATTERN::DOUBLE: return "double";
    case TPATTERN::EDGE: return "edge";
    default: return "none";
  }
}

const char* CLASSNAME(TCLASS c) {
  switch (c) {
    case TCLASS::EXACT: return "exact";
    case TCLASS::IMPERFECT: return "imperfect";
    default: return "no pattern";
  }
}

TPROFILE MAKE(TKIND kind, uint32_t index, uint32_t seedSet, int32_t maxSamples) {
  TPROFILE p;
  TTRUTH& t = p.truth;
  t.kind = kind;
  t.index = index;
  t.seedSet = seedSet;
  const std::vector<TPATTERN> patterns = KINDPATTERNS(kind);
  t.pattern = patterns[index % patterns.size()];
  t.falling = (index / patterns.size()) % 2 == 1;
  t.exact = KINDCLASS(kind) == TCLASS::EXACT;
  TRANDOM rnd(kind, index, seedSet);
  const int32_t most = positionsFor(kind, std::clamp<int32_t>(maxSamples, 100, 20000));
  TSHAPE f;
  const TSCAN s = t.pattern == TPATTERN::EDGE   ? drawEdge(rnd, t, f, most)
                  : t.pattern == TPATTERN::NONE ? drawNone(rnd, t, most)
                                                : drawSlit(rnd, t, f, most);
  p.x = positions(s, t, rnd);
  if (t.pattern == TPATTERN::NONE) {
    fillNone(p, s, rnd);
    return p;
  }
  // The highest noise-free intensity: the slit's centre, the edge's first maximum.
  const double peak = t.B[1] * (t.pattern == TPATTERN::EDGE ? 1.3704 : 1.0) + t.B[4];
  drawSpoiling(rnd, t, s, peak);
  const double centre = t.pattern == TPATTERN::EDGE ? t.B[2] : t.B[3];
  const double tauCentre = timeAt(s, t.falling, centre);
  for (size_t k = 0; k < p.x.size(); ++k) {
    const double tau = p.x.size() > 1 ? static_cast<double>(k) / static_cast<double>(p.x.size() - 1) : 0.0;
    p.y.push_back(reading(t, intensity(t, f, p.x[k], tau, tauCentre), peak, rnd));
  }
  if (t.spikes > 0) addSpikes(p, rnd);
  return p;
}

std::string TRUTHHEADER() {
  return "file,kind,class,model,exact,samples,step_mm,direction,I0_mV,k1_per_mm,x0_mm,A_mV,k2_per_mm,"
         "edge_mm,w_mm,side,sigma_mV,adc_step_mV,aperture_mm,drift,slope_mV_per_mm,clip_mV,"
         "saturation_mV,spikes,index,seed_set";
}

std::string TRUTHROW(const std::string& file, const TPROFILE& p) {
  const TTRUTH& t = p.truth;
  const bool edge = t.pattern == TPATTERN::EDGE, slit = !edge && t.pattern != TPATTERN::NONE;
  auto num = [](double v, bool has) {
    if (!has) return std::string();
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return std::string(b);
  };
  std::string r = file + "," + KINDNAME(t.kind) + "," + CLASSNAME(KINDCLASS(t.kind)) + "," +
                  PATTERNNAME(t.pattern) + "," + (t.exact ? "1" : "0") + "," + std::to_string(p.x.size()) +
                  "," + num(t.step, true) + "," + (t.falling ? "falling" : "rising");
  const bool any = t.pattern != TPATTERN::NONE;
  r += "," + num(t.B[1], any) + "," + num(t.B[2], slit) + "," + num(t.B[3], slit) + "," + num(t.B[4], true) +
       "," + num(t.B[5], t.pattern == TPATTERN::DOUBLE) + "," + num(t.B[2], edge) + "," + num(t.B[3], edge) +
       "," + (edge ? std::to_string(t.side) : std::string());
  r += "," + num(t.sigma, true) + "," + num(t.adcStep, true) + "," + num(t.aperture, true) + "," +
       num(t.drift, true) + "," + num(t.slope, true) + "," + num(t.clip, true) + "," +
       num(t.saturation, true) + "," + std::to_string(t.spikes) + "," + std::to_string(t.index) + "," +
       std::to_string(t.seedSet);
  return r;
}

}  // namespace imperfectset
