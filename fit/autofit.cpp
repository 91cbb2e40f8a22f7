#include "fit/autofit.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "fit/aperture.h"
#include "fit/edgefit.h"
#include "fit/edgemodel.h"
#include "fit/fitunit.h"
#include "fit/noise.h"
#include "fit/periodogram.h"
#include "fit/samples.h"
#include "fit/sandwich.h"
#include "fit/vec/fitvec.h"

namespace fit::autofit {

namespace {

using fit::samples::TSAMPLES;

constexpr double INF = std::numeric_limits<double>::infinity();
// Samples the screening and the candidate fits work on, at most.
constexpr size_t SCREEN = 2000;
// A double slit must beat the single slit by this much of the information
// criterion (a strong preference on the usual scale).
constexpr double DOUBLEBIC = 10;
// The relative tolerance of the edge's screening fit when the final fit on
// every sample starts from it, and of the slits' screening fits (always
// refitted on every sample).
constexpr double EDGESTARTTOL = 1e-5, STARTTOL = 1e-5;
// The refits of the rounding's spread stop at 1e-6 of each parameter, a few
// per cent of the spread they measure (and above the result's tolerance, so
// that they form no σ of their own).
constexpr double ROUNDEDTOL = 1e-6;

// The samples a start-value grid is fitted to (those not skipped), with the
// sums that do not depend on the grid point.
struct TGRIDDATA {
  std::vector<double> x, y;
  double n = 0, sy = 0, syy = 0;
  std::vector<double> shape;  // the grid point's model shape at each x
};

// sin²u/u² (its limit 1 beside u = 0).
double sinc2(double u) {
  if (std::fabs(u) < 1e-6) return 1.0;
  const double s = std::sin(u) / u;
  return s * s;
}

// sin²u/u² averaged over a box of du around u (du = 0: the point value).
double sinc2(double u, double du) { return du > 0 ? fit::aperture::SINGLEBOX(u, du) : sinc2(u); }

// cos²v averaged over a box of dv around v: ½ + ½·cos 2v·sin(dv)/dv.
double cos2(double v, double dv) {
  const double c = std::cos(v);
  if (!(dv > 0)) return c * c;
  return 0.5 + 0.5 * std::cos(2 * v) * std::sin(dv) / dv;
}

TGRIDDATA gridData(const TSAMPLES& s, const std::vector<char>& skip) {
  TGRIDDATA g;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!skip.empty() && skip[i]) continue;
    g.x.push_back(s.x[i]);
    g.y.push_back(s.y[i]);
    g.sy += s.y[i];
    g.syy += s.y[i] * s.y[i];
  }
  g.n = static_cast<double>(g.x.size());
  g.shape.resize(g.x.size());
  return g;
}

// The sum of squares of I0·f + A over the grid's samples (f = g.shape) with
// I0 and A solved by linear least squares; I0 and A returned. INF when I0
// would not be positive. Four running sums of each kind, so the loop is not
// one long chain of dependent additions.
double linear(const TGRIDDATA& g, double& I0, double& A) {
  const double* f = g.shape.data();
  const double* y = g.y.data();
  const size_t n = g.x.size();
  double sf[4] = {}, sff[4] = {}, sfy[4] = {};
  size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (size_t j = 0; j < 4; ++j) {
      sf[j] += f[i + j];
      sff[j] += f[i + j] * f[i + j];
      sfy[j] += f[i + j] * y[i + j];
    }
  for (; i < n; ++i) {
    sf[0] += f[i];
    sff[0] += f[i] * f[i];
    sfy[0] += f[i] * y[i];
  }
  const double SF = (sf[0] + sf[1]) + (sf[2] + sf[3]);
  const double SFF = (sff[0] + sff[1]) + (sff[2] + sff[3]);
  const double SFY = (sfy[0] + sfy[1]) + (sfy[2] + sfy[3]);
  const double det = g.n * SFF - SF * SF;
  if (!(det > 0)) return INF;
  I0 = (g.n * SFY - SF * g.sy) / det;
  A = (g.sy - I0 * SF) / g.n;
  if (!(I0 > 0)) return INF;
  return std::max(0.0, g.syy - I0 * SFY - A * g.sy);
}

// g.shape = sin²u/u² (k2 = 0) or sin²u/u²·cos²v, u = k1·(x − x0),
// v = k2·(x − x0), on the widest vector path; with an aperture a (mm) the
// envelope (k2 = 0: the fringe grid tabulates its own averages) averaged over
// it, sample by sample.
void slitShape(TGRIDDATA& g, double k1, double x0, double k2, double a) {
  const int32_t n = static_cast<int32_t>(g.x.size());
  if (a > 0) {
    for (size_t i = 0; i < g.x.size(); ++i) g.shape[i] = sinc2(k1 * (g.x[i] - x0), k1 * a);
    return;
  }
  const double B[6] = {0, 1, k1, x0, 0, k2};
  if (k2 > 0)
    fit::vec::MODEL2(g.x.data(), g.shape.data(), n, B);
  else
    fit::vec::MODEL1(g.x.data(), g.shape.data(), n, B);
}

// Samples at a flat top: at least four samples exactly at the maximum (a
// saturated sensor or amplifier repeats its last value).
std::vector<char> flatTop(const TSAMPLES& s, int32_t& count) {
  std::vector<char> skip(s.size(), 0);
  count = 0;
  if (s.size() == 0) return skip;
  const double top = *std::max_element(s.y.begin(), s.y.end());
  int32_t n = 0;
  for (double y : s.y) n += y == top ? 1 : 0;
  if (n < 4) return skip;
  for (size_t i = 0; i < s.size(); ++i)
    if (s.y[i] == top) skip[i] = 1;
  count = n;
  return skip;
}

std::vector<double> logGrid(double from, double to, int n) {
  std::vector<double> g;
  if (!(from > 0) || !(to > from)) return g;
  for (int i = 0; i < n; ++i) g.push_back(from * std::pow(to / from, n > 1 ? double(i) / (n - 1) : 0.0));
  return g;
}

// The centre of the pattern: the middle of the part around the top (of a
// running mean against single noisy samples) that lies within a tenth of
// the peak of it, a flat saturated top included. False when the top does not
// stand clearly above the background A0 and the noise.
bool findCentre(const TSAMPLES& s, double dx, double A0, double noise, double& x0) {
  const size_t n = s.size();
  const size_t win = std::max<size_t>(1, n / 400);
  std::vector<double> smooth(n);
  double run = 0;
  for (size_t i = 0; i < n; ++i) {
    run += s.y[i];
    if (i >= win) run -= s.y[i - win];
    smooth[i] = run / static_cast<double>(std::min(i + 1, win));
  }
  const size_t top = static_cast<size_t>(std::max_element(smooth.begin(), smooth.end()) - smooth.begin());
  const double peak = smooth[top] - A0;
  if (!(peak > 5 * noise) || !(peak > 0)) return false;
  const double level = smooth[top] - 0.1 * peak;
  size_t lo = top, hi = top;
  while (lo > 0 && smooth[lo - 1] >= level) --lo;
  while (hi + 1 < n && smooth[hi + 1] >= level) ++hi;
  // The running mean lags by half its window.
  const double lag = 0.5 * static_cast<double>(win - 1) * dx;
  x0 = 0.5 * (s.x[lo] + s.x[hi]) - lag;
  return true;
}

// k1: the first zeros of the envelope at π/k1 from the centre st.x0,
// somewhere between two sample steps and the whole scan; st.k1, I0 and A of
// the best, and its sum of squares returned (INF when none fits).
double envelopeGrid(TGRIDDATA& g, double dx, double span, double a, TSLITSTART& st) {
  double best = INF;
  for (double d : logGrid(std::max(2 * dx, 1e-4), span, 96)) {
    const double k = M_PI / d;
    double I0 = 0, A = 0;
    slitShape(g, k, st.x0, 0, a);
    const double ssr = linear(g, I0, A);
    if (ssr < best) {
      best = ssr;
      st.k1 = k;
      st.I0 = I0;
      st.A = A;
    }
  }
  return best;
}

// k2: fringes inside the envelope, their half period π/k2 between two sample
// steps and two thirds of the envelope's first zero, under an envelope of a
// few k1 around the single slit's; each grid point's shape comes from the
// vector kernel of the double-slit model. A double slit that fits better than the
// single slit's best also takes its k1, I0 and A; k2 stays 0 when none fits.
// With an aperture a the envelope and the fringes are each averaged over it
// (their product's average is near theirs where the envelope varies slowly).
//
// The grid's steps in k2 (8 %) are too coarse for faint fringes: a few per
// cent off, many fringes across the envelope are out of step and the grid
// point fits no better than the single slit. So the grid also tries the
// fringe frequencies the single slit's residuals show, weighted by its
// envelope (the fringes' own weight, fit/periodogram.h): the strongest
// line within the grid's band (FRINGEPEAKS; more lines found no more double
// slits on generated profiles, and each costs a fit through an aperture).
constexpr size_t FRINGEPEAKS = 1;

class TFRINGEGRID {
 public:
  TFRINGEGRID(TGRIDDATA& g, double best, double a, TSLITSTART& st)
      : g_(g), best_(best), a_(a), k1_(st.k1), x0_(st.x0), st_(st) {
    // With an aperture each factor's average is tabulated once: the
    // envelopes here, the fringes once per k2.
    const size_t n = g.x.size();
    fringe_.resize(a > 0 ? n : 0);
    if (a > 0)
      for (double f : FACTORS) {
        std::vector<double> e(n);
        for (size_t i = 0; i < n; ++i) e[i] = sinc2(f * k1_ * (g.x[i] - x0_), f * k1_ * a);
        envelope_.push_back(std::move(e));
      }
  }

  // The grid points at half period d: every envelope factor, or (unit) the
  // single slit's k1 only; the lowest sum of squares among them returned.
  // An aperture wider than a fringe turns the fringes over (their average
  // contrast is sin(k2·a)/(k2·a), negative from one fringe to two), so the
  // brightest fringe seen is then beside the centre: the fringes are also
  // laid half a period (d/2) either side of it.
  double at(double d, bool unit) {
    const double kb = M_PI / d;
    double lowest = INF;
    const int shifts = a_ > 0 ? 3 : 1;
    for (int sh = 0; sh < shifts; ++sh) {
      const double centre = x0_ + (sh == 0 ? 0.0 : (sh == 1 ? 0.5 : -0.5) * d);
      for (size_t i = 0; i < fringe_.size(); ++i) fringe_[i] = cos2(kb * (g_.x[i] - centre), kb * a_);
      for (size_t j = unit ? 2 : 0; j < (unit ? 3 : std::size(FACTORS)); ++j)
        lowest = std::min(lowest, point(j, kb, centre));
    }
    return lowest;
  }

  // Through an aperture: the single slit's residuals, weighted by its
  // envelope (factor 1).
  std::vector<double> weighted() const {
    std::vector<double> w(g_.x.size());
    for (size_t i = 0; i < w.size(); ++i) {
      const double e = envelope_[2][i];
      w[i] = (g_.y[i] - st_.I0 * e - st_.A) * e;
    }
    return w;
  }

  // Through an aperture: the half period within ±20 % of d (steps of 0.5 %,
  // on the single slit's k1, within dmin..dmax) that fits best.
  double refined(double d, double dmin, double dmax) {
    double lowest = INF, found = d;
    for (int k = -40; k <= 40; ++k) {
      const double dk = d / (1 + 0.005 * k);
      if (dk < dmin || dk > dmax) continue;
      const double ssr = at(dk, true);
      if (ssr < lowest) {
        lowest = ssr;
        found = dk;
      }
    }
    return found;
  }

  bool any() const { return std::isfinite(bestDouble_); }
  static constexpr double FACTORS[] = {0.8, 0.9, 1.0, 1.1, 1.25, 1.4};

 private:
  double point(size_t j, double kb, double centre) {
    const double ka = FACTORS[j] * k1_;
    if (kb < 1.5 * ka) return INF;
    double I0 = 0, A = 0;
    if (a_ > 0)
      for (size_t i = 0; i < g_.x.size(); ++i) g_.shape[i] = envelope_[j][i] * fringe_[i];
    else
      slitShape(g_, ka, x0_, kb, 0);
    const double ssr = linear(g_, I0, A);
    if (ssr < bestDouble_) {
      bestDouble_ = ssr;
      st_.k2 = kb;
      if (ssr < best_) {
        st_.k1 = ka;
        st_.I0 = I0;
        st_.A = A;
        st_.x0 = centre;
      }
    }
    return ssr;
  }

  TGRIDDATA& g_;
  double best_, a_, k1_, x0_;
  TSLITSTART& st_;
  std::vector<std::vector<double>> envelope_;
  std::vector<double> fringe_;
  double bestDouble_ = INF;
};

void fringeGrid(TGRIDDATA& g, double dx, double best, double a, TSLITSTART& st) {
  TFRINGEGRID grid(g, best, a, st);
  // (Taken before the grid: a double slit that fits better moves st.)
  const std::vector<double> weighted = a > 0 ? grid.weighted() : std::vector<double>{};
  const double dmin = std::max(2 * dx, 1e-4), dmax = M_PI / (TFRINGEGRID::FACTORS[0] * st.k1) / 1.5;
  for (double d : logGrid(dmin, dmax, 64)) grid.at(d, false);
  // cos² of k2·(x − x0) oscillates at ω = 2·k2 = 2π/d. Through an aperture
  // the fringes' average contrast sin(k2·a)/(k2·a) changes across the
  // spectral line of the enveloped fringes (the line is as wide as the
  // envelope's spectrum, ±2·k1) and may vanish near its middle, where the
  // power is then lowest: k2 is then sought near the peak (refined), and
  // the best is tried with every factor. A point sensor's fringes keep
  // their contrast, and the grid finds them.
  if (a > 0)
    for (double w : fit::periodogram::PEAKS(g.x, weighted, 2 * M_PI / dmax, 2 * M_PI / dmin, FRINGEPEAKS)) {
      const double d = grid.refined(2 * M_PI / w, dmin, dmax);
      grid.at(d, false);
      st.faint.push_back(M_PI / d);
    }
  if (!grid.any()) st.k2 = 0;
}

TSLITSTART slitStart(const TSAMPLES& s, const std::vector<char>& skip, int32_t saturated, bool withFringes,
                     double a) {
  TSLITSTART st;
  const size_t n = s.size();
  if (n < 8 || !fit::samples::FINITE(s)) return st;
  const double span = s.x.back() - s.x.front();
  if (!(span > 0)) return st;
  const double dx = span / static_cast<double>(n - 1);
  const double A0 = fit::samples::QUANTILE(s.y, 0.05);
  const double noise = fit::samples::NOISE(s);
  if (!findCentre(s, dx, A0, noise, st.x0)) return st;
  TGRIDDATA g = gridData(s, skip);
  const double best = envelopeGrid(g, dx, span, a, st);
  if (!std::isfinite(best)) return st;
  st.found = true;
  st.saturated = saturated;
  if (!withFringes) return st;
  fringeGrid(g, dx, best, a, st);
  return st;
}

// The samples not skipped.
TSAMPLES kept(const TSAMPLES& s, const std::vector<char>& skip) {
  TSAMPLES t;
  for (size_t i = 0; i < s.size(); ++i)
    if (skip.empty() || !skip[i]) {
      t.x.push_back(s.x[i]);
      t.y.push_back(s.y[i]);
    }
  return t;
}

// fromFit: B is another fit's minimum (of fewer samples, or without the top
// samples), and the fit starts with Gauss-Newton steps from there.
fit::fitcore::TOUTPUT slitFit(const TSAMPLES& s, fit::TMODEL m, const double* B, const TOPTIONS& o,
                              double tol = fit::fitcore::FITTOL, bool fromFit = false) {
  fit::fitcore::TINPUT in;
  in.model = m;
  in.X = s.x;
  in.Y = s.y;
  for (int k = 1; k <= 5; ++k) in.B[k] = B[k];
  if (in.B[4] < 0) in.B[4] = 0;
  in.lambdaNm = o.lambdaNm;
  in.distMm = o.distMm;
  in.path = o.path;
  // A fitted aperture starts where the last fit left it.
  in.apertureMm = o.fitAperture && B[0] > 0 ? B[0] : o.apertureMm;
  in.fitAperture = o.fitAperture;
  in.clipped = 0;
  in.threads = o.threads;
  in.tol = tol;
  if (fromFit) fit::fitcore::GAUSSNEWTON(in);
  return fit::fitcore::FIT(in);
}

fit::fitcore::TOUTPUT edgeFitAll(const TSAMPLES& s, const double* B, int side, const TOPTIONS& o,
                                 double tol = fit::fitcore::FITTOL, bool fromFit = false) {
  fit::fitcore::TINPUT in;
  in.model = fit::TMODEL::EDGE;
  in.side = side;
  in.X = s.x;
  in.Y = s.y;
  for (int k = 1; k <= 4; ++k) in.B[k] = B[k];
  in.lambdaNm = o.lambdaNm;
  in.distMm = o.distMm;
  in.threads = o.threads;
  in.path = o.path;
  in.apertureMm = o.fitAperture && B[0] > 0 ? B[0] : o.apertureMm;
  in.fitAperture = o.fitAperture;
  in.tol = tol;
  if (fromFit) fit::fitcore::GAUSSNEWTON(in);
  return fit::fitcore::FIT(in);
}

// The first-zero width of a screened pattern (mm): π/k1 of a slit, the
// spacing of an edge's first two maxima.
double zeroWidth(TMODEL model, const fit::fitresult::TRESULT& r) {
  return model == TMODEL::EDGE ? r.B[3] * (fit::edgefit::VMAX2 - fit::edgefit::VMAX1) : M_PI / r.B[2];
}

// The start of a fitted aperture that none was given for: the aperture
// fitted on the screening samples from a twentieth, a fifth, half, one and
// two first-zero widths (a wide aperture washes fringes out, and from a
// narrow start the fit may settle on a narrower one that keeps them), the
// one with the lowest sum of squares; the screening fit itself when none
// converges.
fit::fitcore::TOUTPUT apertureStart(const TSAMPLES& few, TMODEL model, const fit::fitcore::TOUTPUT& screened,
                                    const TOPTIONS& options) {
  fit::fitcore::TOUTPUT best = screened;
  bool have = false;
  const double zero = zeroWidth(model, screened.result);
  if (!std::isfinite(zero)) return best;
  for (double part : {0.05, 0.2, 0.5, 1.0, 2.0}) {
    TOPTIONS o = options;
    o.apertureMm = std::clamp(part * zero, 10 * fit::aperture::APERTUREMIN, fit::aperture::APERTUREMAX);
    double B[6];
    std::copy(screened.B, screened.B + 6, B);
    B[0] = o.apertureMm;
    const fit::fitcore::TOUTPUT f =
        model == TMODEL::EDGE ? edgeFitAll(few, B, screened.result.side, o) : slitFit(few, model, B, o);
    if (f.result.valid && (!have || f.result.SSR < best.result.SSR)) {
      best = f;
      have = true;
    }
  }
  return best;
}

double bic(const fit::fitcore::TOUTPUT& out) {
  const fit::fitresult::TRESULT& r = out.result;
  if (!r.valid || !(r.SSR > 0)) return INF;
  const double n = r.N;
  return n * std::log(r.SSR / n) + r.p * std::log(n);
}

struct TCANDIDATE {
  fit::TMODEL model = fit::TMODEL::SINGLE;
  fit::fitcore::TOUTPUT fit;
  double bic = INF;
};

// The fitted model's values at the samples: the slit models on the widest
// vector path, the edge sample by sample.
std::vector<double> modelValues(const TSAMPLES& s, const TRESULT& r) {
  std::vector<double> m(s.size());
  const int32_t n = static_cast<int32_t>(s.size());
  const bool point = !(r.fit.B[0] > 0);  // no aperture
  if (point && r.model == TMODEL::SINGLE) {
    fit::vec::MODEL1(s.x.data(), m.data(), n, r.fit.B);
  } else if (point && r.model == TMODEL::DOUBLE) {
    fit::vec::MODEL2(s.x.data(), m.data(), n, r.fit.B);
  } else {
    const nlfit::TREGFUNC f = MODELFUNC(r);
    nlfit::TVECTOR b;
    nlfit::DIMVECTOR(b, 5);
    for (int k = 0; k <= 5; ++k) b[k] = r.fit.B[k];
    for (size_t i = 0; i < s.size(); ++i) m[i] = f(s.x[i], b);
  }
  return m;
}

// The variance of cᵀe for readings rounded more coarsely than their noise,
// whose rounding errors neighbouring samples share where the light changes
// slowly (the covariance of fit/sandwich.h, at the model values m); 0 for
// readings that are not so rounded.
double roundingVariance(const TRESULT& fitted, const std::vector<double>& m, const std::vector<double>& c) {
  const fit::fitresult::TRESULT& r = fitted.fit.result;
  const double q = r.STEP;
  if (!fit::sandwich::ROUNDINGAPPLIES(q, r.S) || m.size() != c.size()) return 0;
  const double* cols[2] = {nullptr, c.data()};
  double M[6][6] = {};
  fit::sandwich::ROUNDINGFORM(m.data(), cols, 1, static_cast<int32_t>(m.size()), q, r.S, M);
  // The form averages over the lattice's offset; where the rounding is a
  // fixed pattern (fit/noise.h) the errors at one offset may sit near half
  // a step off (the tests' statistics then spread far beyond a normal
  // number's): the tests take the variance of errors of ±q/2, three times
  // the even spread's.
  const double fixed = fit::noise::FIXEDROUNDING(r.NOISE, q) ? 3.0 : 1.0;
  return fixed * M[1][1];
}

// Residual trend: a straight line through the residuals whose slope is
// clearly not zero (t > 6) and moves them by more than s across the scan.
bool slopingResiduals(const TSAMPLES& s, const TRESULT& fitted, double sres) {
  const std::vector<double> model = modelValues(s, fitted);
  const double n = static_cast<double>(s.size());
  if (n < 10 || !(sres > 0)) return false;
  double mx = 0, mr = 0;
  std::vector<double> r(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    r[i] = s.y[i] - model[i];
    mx += s.x[i];
    mr += r[i];
  }
  mx /= n;
  mr /= n;
  double sxx = 0, sxr = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    sxx += (s.x[i] - mx) * (s.x[i] - mx);
    sxr += (s.x[i] - mx) * (r[i] - mr);
  }
  if (!(sxx > 0)) return false;
  const double slope = sxr / sxx;
  std::vector<double> dx(s.size());
  for (size_t i = 0; i < s.size(); ++i) dx[i] = s.x[i] - mx;
  const double se = std::sqrt(std::max(sres * sres / sxx, roundingVariance(fitted, model, dx) / (sxx * sxx)));
  const double span = s.x.back() - s.x.front();
  return std::fabs(slope) > 6 * se && std::fabs(slope) * span > sres;
}

// The medians of the first and the last tenth of the scan differ by more
// than a quarter of the whole range of the (middle 98 % of the) samples; or
// those of the first and last fortieth do (an edge near the end of the
// scan, whose shadow or light fills less than a tenth of it).
bool endsDiffer(const TSAMPLES& s) {
  const double range = fit::samples::QUANTILE(s.y, 0.99) - fit::samples::QUANTILE(s.y, 0.01);
  for (size_t part : {10, 40}) {
    const size_t m = std::max<size_t>(3, s.size() / part);
    if (s.size() < 2 * m) continue;
    const double left =
        fit::samples::MEDIAN(std::vector<double>(s.y.begin(), s.y.begin() + static_cast<std::ptrdiff_t>(m)));
    const double right =
        fit::samples::MEDIAN(std::vector<double>(s.y.end() - static_cast<std::ptrdiff_t>(m), s.y.end()));
    if (std::fabs(left - right) > 0.25 * range) return true;
  }
  return false;
}

// f into kept when f is a result and kept is none, or f's sum of squares is lower.
void keepLower(fit::fitcore::TOUTPUT& kept, const fit::fitcore::TOUTPUT& f) {
  if (f.result.valid && (!kept.result.valid || fit::fitcore::SSR(f) < fit::fitcore::SSR(kept))) kept = f;
}

// The double slit from the faint fringes of the start (through an aperture):
// the single slit's fit (cands holds it, when fitted) with each of their k2,
// I0 raised by the fringes' average (½(1 + sin(k2·a)/(k2·a)) at the centre);
// into fit when lower than it.
void faintFringes(const TSAMPLES& few, const TSLITSTART& st, const std::vector<TCANDIDATE>& cands,
                  const TOPTIONS& options, fit::fitcore::TOUTPUT& fit) {
  const fit::fitcore::TOUTPUT* single = nullptr;
  for (const TCANDIDATE& c : cands)
    if (c.model == TMODEL::SINGLE && c.fit.result.valid) single = &c.fit;
  const double a = options.apertureMm;
  for (double k2 : st.faint) {
    double B[6] = {0, st.I0, st.k1, st.x0, std::max(0.0, st.A), k2};
    if (single)
      for (int k = 1; k <= 4; ++k) B[k] = single->B[k];
    const double mean = 0.5 * (1 + std::sin(k2 * a) / (k2 * a));
    B[1] /= std::max(0.1, mean);
    const fit::fitcore::TOUTPUT f = slitFit(few, fit::TMODEL::DOUBLE, B, options, STARTTOL);
    keepLower(fit, f);
  }
}

// The single and double slit candidates fitted to the screening samples
// few, as the task asks or (AUTO) as the start values suggest.
void slitCandidates(const TSAMPLES& few, int32_t saturated, const TOPTIONS& options,
                    std::vector<TCANDIDATE>& cands) {
  const bool any = options.model == std::nullopt;
  if (!(any || options.model == TMODEL::SINGLE || options.model == TMODEL::DOUBLE)) return;
  const TSLITSTART st =
      slitStart(few, {}, saturated, any || options.model == TMODEL::DOUBLE, options.apertureMm);
  if (!st.found) return;
  const double B1[6] = {0, st.I0, st.k1, st.x0, std::max(0.0, st.A), 0};
  if (any || options.model == TMODEL::SINGLE) {
    TCANDIDATE c{TMODEL::SINGLE, slitFit(few, fit::TMODEL::SINGLE, B1, options, STARTTOL), 0};
    c.bic = bic(c.fit);
    cands.push_back(c);
  }
  const double dx = (few.x.back() - few.x.front()) / static_cast<double>(few.size() - 1);
  const bool fringes = st.k2 > 1.5 * st.k1 && M_PI / st.k2 >= 3 * dx;
  if ((any && (fringes || !st.faint.empty())) ||
      (options.model == TMODEL::DOUBLE && (st.k2 > 0 || !st.faint.empty()))) {
    double B2[6] = {0, st.I0, st.k1, st.x0, std::max(0.0, st.A), st.k2};
    TCANDIDATE c{TMODEL::DOUBLE, {}, 0};
    if (st.k2 > 0) c.fit = slitFit(few, fit::TMODEL::DOUBLE, B2, options, STARTTOL);
    // Through an aperture the centre is found less surely (the fringes are
    // averaged down, and turned over where it is wider than one): the fits
    // from a fringe either side as well, and the best.
    if (options.apertureMm > 0 && st.k2 > 0)
      for (int shift : {-1, 1}) {
        B2[3] = st.x0 + shift * M_PI / st.k2;
        const fit::fitcore::TOUTPUT f = slitFit(few, fit::TMODEL::DOUBLE, B2, options, STARTTOL);
        keepLower(c.fit, f);
      }
    faintFringes(few, st, cands, options, c.fit);
    c.bic = bic(c.fit);
    // Physical sense: fringes finer than the envelope, resolved by the samples.
    const double* B = c.fit.B;
    if (any && !(B[5] > 1.5 * B[2] && M_PI / B[5] >= 2 * dx)) c.bic = INF;
    if (any && std::isfinite(c.bic)) c.bic += DOUBLEBIC;
    cands.push_back(c);
  }
}

// The straight edge, where the two ends differ clearly: one lit, one dark
// (a slit pattern has the background at both ends, unless only half of it
// was scanned). When the chosen model is fitted again on every sample
// (refit), the candidate's fit is a start and its tolerance that of one; its
// sum of squares, for the information criterion, is then still exact to far
// below a unit of it.
void edgeCandidate(const TSAMPLES& few, const TOPTIONS& options, bool refit, std::vector<TCANDIDATE>& cands) {
  const bool any = options.model == std::nullopt;
  if (!(options.model == TMODEL::EDGE || (any && endsDiffer(few)))) return;
  const fit::edgefit::TSTART es = fit::edgefit::FROMDATA(few.x, few.y, options.apertureMm);
  if (!es.found) return;
  fit::edgefit::TINPUT in;
  in.X = few.x;
  in.Y = few.y;
  in.start = es;
  in.path = options.path;
  if (refit) in.tol = EDGESTARTTOL;
  in.apertureMm = options.apertureMm;
  TCANDIDATE c{TMODEL::EDGE, fit::edgefit::FIT(in), 0};
  c.bic = bic(c.fit);
  cands.push_back(c);
}

// Why a final fit is no diffraction pattern after all (empty: it is one):
// the rules the screening fit passed, on every sample, and a constant does
// not do as well, and no parameter ended where it means nothing.
QString REFUSAL(const fit::fitresult::TRESULT& r) {
  const QLocale c = QLocale::c();
  if (!r.valid) return {};
  if (!(r.R2 > 0.5))
    return QStringLiteral("the model explains little of the profile (R2 = %1)").arg(c.toString(r.R2, 'f', 2));
  if (!(r.B[1] > 5 * r.S))
    return QStringLiteral("the peak (I0 = %1 mV) is lost in the residuals (s = %2 mV)")
        .arg(c.toString(r.B[1], 'g', 3), c.toString(r.S, 'g', 3));
  // Clearly better than a constant by the information criterion: the
  // constant's sum of squares is the fit's over 1 − R².
  const double n = r.N;
  if (r.SSR > 0 && -n * std::log(1 - r.R2) <= (r.p - 1) * std::log(n))
    return QStringLiteral("the model is no better than a constant");
  // Beyond a bound, or on one where the value would not be a measurement (a
  // background of exactly 0 mV is one: a dark room; so is one below 0 by
  // less than half a reading's step, where an ADC reads a dark room as 0 and
  // rounds the pattern's faint wings down to it: the fits allow it, and
  // their bounds say so, but a result's bounds may be the plain ones; and so
  // is one below 0 by less than twice its σ, where the fit's last step left
  // the bound: 0 within the noise).
  const int background = 4;
  for (int k = 1; k <= r.p; ++k) {
    const fit::fitunit::TBOUND& bd = r.BOUNDS[k];
    const double below = std::max(0.5 * r.STEP, 2 * r.SIGMA[k]);
    const bool dark = k == background && r.B[k] > -below && r.B[k] <= bd.upper;
    const bool beyond = (r.B[k] < bd.lower && !dark) || r.B[k] > bd.upper;
    const bool on = r.UPPER[k] || (r.LOWER[k] && k != background);
    if (beyond || on) return QStringLiteral("a parameter ended on or beyond its limit");
  }
  return {};
}

// Why a single slit is no diffraction pattern although its fit passes those
// rules (empty: it is one): its centre lies outside the scan and its first
// zero on the far side of the scan's other end, so the samples hold no
// fringe, only part of the central lobe's flank (a ramp fits so).
QString noFringe(TMODEL model, const fit::fitresult::TRESULT& r, const TSAMPLES& sorted) {
  if (model != TMODEL::SINGLE || !r.valid || !(r.B[2] > 0) || sorted.x.empty()) return {};
  const double zero = M_PI / r.B[2], x0 = r.B[3], lo = sorted.x.front(), hi = sorted.x.back();
  const bool flank = (x0 < lo && x0 + zero >= hi) || (x0 > hi && x0 - zero <= lo);
  return flank ? QStringLiteral("neither the pattern's centre nor any of its zeros lies in the scan")
               : QString();
}

// A fitted model, for its values at many x.
class TModelAt {
 public:
  TModelAt(TMODEL m, const fit::fitcore::TOUTPUT& f)
      : f_(fit::fitcore::MODELFUNC(m, f.result.side, f.result.APERTURE)) {
    nlfit::DIMVECTOR(b_, 5);
    for (int k = 0; k <= 5; ++k) b_[k] = f.B[k];
  }
  double operator()(double x) const { return f_(x, b_); }

 private:
  nlfit::TREGFUNC f_;
  nlfit::TVECTOR b_;
};

// Samples at the top reading say the intensity was at least that: the model
// is fitted as min(model, top) to every sample. Where it stays below the top
// there, a top sample counts as any other; where it rises above, the sample
// agrees with it and adds nothing. The set of top samples that count is
// found by fitting again until it stays the same (a few rounds). `first` is
// the fit without the top samples, `fitOn` fits the model to a set of
// samples from start values; clipped says whether the model rises above the
// top by more than the noise (several samples on the top code of a
// quantised profile are not clipping). Readings rounded to steps of q stand
// for any intensity within q/2 of their code: a top sample counts as any
// other until the model rises above the top by more than q/2 (where an ADC
// that did not clip would have read the next code), and only then agrees.
using TFITON = std::function<fit::fitcore::TOUTPUT(const TSAMPLES&, const double*)>;
fit::fitcore::TOUTPUT fitWithTop(const TSAMPLES& sorted, const std::vector<char>& flat, const TSAMPLES& all,
                                 TMODEL model, const TFITON& fitOn, const fit::fitcore::TOUTPUT& first,
                                 bool& clipped) {
  const double top = *std::max_element(sorted.y.begin(), sorted.y.end());
  const double step = fit::noise::READINGSTEP(sorted.y.data(), sorted.size());
  const double counts = top + 0.5 * step;  // a top sample counts while the model stays below this
  auto refine = [&](fit::fitcore::TOUTPUT f) {
    std::vector<char> below;  // top samples the model stays below, as last fitted
    for (int round = 0; round < 8; ++round) {
      std::vector<char> now(sorted.size(), 0);
      const TModelAt at(model, f);
      for (size_t i = 0; i < sorted.size(); ++i)
        if (flat[i]) now[i] = at(sorted.x[i]) < counts ? 1 : 0;
      if (now == below) break;
      below = now;
      std::vector<char> skip(sorted.size(), 0);
      for (size_t i = 0; i < sorted.size(); ++i) skip[i] = flat[i] && !below[i] ? 1 : 0;
      f = fitOn(kept(sorted, skip), f.B);
    }
    return f;
  };
  // The sum of squares over every sample, a top sample's 0 where the model
  // rises above the top (and half a step).
  auto ssrOf = [&](const fit::fitcore::TOUTPUT& f) {
    double ssr = 0;
    const TModelAt at(model, f);
    for (size_t i = 0; i < sorted.size(); ++i) {
      const double m = at(sorted.x[i]);
      const double e = flat[i] && !(m < counts) ? 0.0 : sorted.y[i] - m;
      ssr += e * e;
    }
    return f.result.valid ? ssr : INF;
  };
  fit::fitcore::TOUTPUT out = refine(first);
  // Without its top the central fringe of a double slit is not known: the
  // fits from the centre one and two fringes either side, and the best.
  if (model == TMODEL::DOUBLE && out.result.valid) {
    double bestSsr = ssrOf(out);
    const fit::fitcore::TOUTPUT centre = out;
    for (int shift : {-2, -1, 1, 2}) {
      fit::fitcore::TOUTPUT start = centre;
      start.B[3] += shift * M_PI / centre.B[5];
      const fit::fitcore::TOUTPUT f = refine(fitOn(all, start.B));
      const double ssr = ssrOf(f);
      if (ssr < bestSsr) {
        bestSsr = ssr;
        out = f;
      }
    }
  }
  double over = 0;
  const TModelAt at(model, out);
  for (size_t i = 0; i < sorted.size(); ++i)
    if (flat[i]) over = std::max(over, at(sorted.x[i]) - top);
  // A quantised top code lies up to a step below the intensity it stands
  // for: the model may rise above it by the noise and one step.
  const double noise = out.result.NOISE;
  clipped = over > (noise > 0 ? noise : 0) + step;
  return out;
}

// The fitted point model's values m and derivative rows d[1..p] at the
// samples, from its batch forms: what the score tests below read. False for a
// fit through a sensor's aperture, which they leave alone.
struct TROWS {
  int p = 0;
  std::vector<double> m, d[6];
};

bool pointRows(const TSAMPLES& s, const TRESULT& fitted, TROWS& out) {
  if (!fitted.model || !fitted.fit.result.valid || fitted.fit.B[0] > 0) return false;
  const TMODEL model = *fitted.model;
  out.p = fit::fitcore::NPARAMS(model);
  const auto n = static_cast<int32_t>(s.size());
  if (n <= out.p + 1) return false;
  const nlfit::TBATCH forms = fit::fitcore::FORMS(model, fitted.fit.result.side, fit::vec::BEST());
  nlfit::TVECTOR B;
  nlfit::DIMVECTOR(B, 5);
  for (int k = 0; k <= 5; ++k) B[k] = fitted.fit.B[k];
  out.m.resize(s.size());
  double* D[6] = {};
  for (int k = 1; k <= out.p; ++k) {
    out.d[k].resize(s.size());
    D[k] = out.d[k].data();
  }
  for (int32_t at = 0; at < n; at += nlfit::BLOCK) {
    const int32_t len = std::min(nlfit::BLOCK, n - at);
    double* stretch[6] = {};
    for (int k = 1; k <= out.p; ++k) stretch[k] = D[k] + at;
    forms.REGBATCH(s.x.data() + at, out.m.data() + at, len, B);
    forms.DERIVBATCH(s.x.data() + at, out.m.data() + at, len, B, stretch);
  }
  return true;
}

// The score (Lagrange multiplier) test of one more term c·z in the model, at
// c = 0 from the fit itself. With J the model's derivatives, r the residuals
// and z the term's derivative with respect to c, z⊥ = z − J·V·Jᵀz
// (V = (JᵀJ)⁻¹) is what c adds beyond the fitted parameters,
// ĉ = z⊥ᵀr / z⊥ᵀz⊥, its variance Σ z⊥²r² / (z⊥ᵀz⊥)² (noise that differs
// from sample to sample counts where it is). Returns t = ĉ/σ(ĉ) and ĉ in
// coef; 0 when there is nothing to test.
double scoreT(const TSAMPLES& s, const TRESULT& fitted, const TROWS& J, const std::vector<double>& z,
              double& coef) {
  coef = 0;
  const int p = J.p;
  // Jᵀz, then c = V·Jᵀz, the part of z the parameters take.
  double jz[6] = {}, c[6] = {};
  for (size_t i = 0; i < s.size(); ++i)
    for (int k = 1; k <= p; ++k) jz[k] += J.d[k][i] * z[i];
  for (int k = 1; k <= p; ++k)
    for (int j = 1; j <= p; ++j) c[k] += fitted.fit.V[k][j] * jz[j];
  double zz = 0, zr = 0, var = 0;
  std::vector<double> zperp(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    double zp = z[i];
    for (int k = 1; k <= p; ++k) zp -= J.d[k][i] * c[k];
    const double r = s.y[i] - J.m[i];
    zperp[i] = zp;
    zz += zp * zp;
    zr += zp * r;
    var += zp * zp * r * r;
  }
  var = std::max(var, roundingVariance(fitted, J.m, zperp));
  if (!(zz > 0) || !(var > 0)) return 0;
  coef = zr / zz;
  return coef / (std::sqrt(var) / zz);
}

// A slit pattern is symmetric about its centre. A laser whose power changes
// during the scan (or light that falls in at an angle) makes one side
// brighter, and the fit then shifts the centre to balance the two sides:
// the residuals that remain may lie well below the noise while x0 is off by
// many σ. The test: the score test of a drift factor (1 + d·(x − x0)) on the
// pattern, whose derivative with respect to d is z = (x − x0)·(model − A).
// Returns t and the change of the intensity across the scan implied by d̂ (a
// fraction); 0 when there is nothing to test (also for a fit through a
// sensor's aperture, for now).
double asymmetry(const TSAMPLES& s, const TRESULT& fitted, const TROWS& J, double& change) {
  change = 0;
  if (!(fitted.model == TMODEL::SINGLE || fitted.model == TMODEL::DOUBLE)) return 0;
  std::vector<double> z(s.size());
  for (size_t i = 0; i < s.size(); ++i) z[i] = (s.x[i] - fitted.fit.B[3]) * (J.m[i] - fitted.fit.B[4]);
  double d = 0;
  const double t = scoreT(s, fitted, J, z, d);
  change = d * (s.x.back() - s.x.front());
  return t;
}

// A sensor of width a reads the light averaged over its opening, which
// lowers the maxima, fills the zeros and washes the far fringes out; a point
// model fitted to such a profile may miss by many σ while its residuals stay
// near the noise. The test: the score test of the aperture itself. For a
// narrow opening the averaged model is m + a²·z with z = m''/24, z taken
// from the point model's batch form at x ± h, h a thirtieth of the
// pattern's finest scale (the fringe spacing, or w at an edge), as
// (m(x + h) + m(x − h) − 2m(x))/(24h²): that to about 1 %. A real opening
// only smooths, so only ĉ = a² > 0 counts. Returns t (0 when there is
// nothing to test) and the width a = √ĉ it implies (mm).
double smoothing(const TSAMPLES& s, const TRESULT& fitted, const TROWS& J, double& widthMm) {
  widthMm = 0;
  const TMODEL model = *fitted.model;
  const double* B = fitted.fit.B;
  const double scale = model == TMODEL::EDGE     ? B[3]
                       : model == TMODEL::DOUBLE ? M_PI / std::max(std::fabs(B[2]), std::fabs(B[5]))
                                                 : M_PI / std::fabs(B[2]);
  const double h = scale / 30;
  if (!(h > 0) || !std::isfinite(h)) return 0;
  nlfit::TVECTOR b;
  nlfit::DIMVECTOR(b, 5);
  for (int k = 1; k <= 5; ++k) b[k] = B[k];
  const nlfit::TBATCH forms = fit::fitcore::FORMS(model, fitted.fit.result.side, fit::vec::BEST());
  const auto n = static_cast<int32_t>(s.size());
  std::vector<double> z(s.size(), 0.0), shifted(s.size()), m(s.size());
  for (double side : {-h, h}) {
    for (size_t i = 0; i < s.size(); ++i) shifted[i] = s.x[i] + side;
    for (int32_t at = 0; at < n; at += nlfit::BLOCK)
      forms.REGBATCH(shifted.data() + at, m.data() + at, std::min(nlfit::BLOCK, n - at), b);
    for (size_t i = 0; i < s.size(); ++i) z[i] += m[i];
  }
  for (size_t i = 0; i < s.size(); ++i) z[i] = (z[i] - 2 * J.m[i]) / (24 * h * h);
  double a2 = 0;
  const double t = scoreT(s, fitted, J, z, a2);
  if (a2 > 0) widthMm = std::sqrt(a2);
  return t;
}

// A sensor whose response falls off towards its top (a photodiode or an
// amplifier near saturation, without a hard ceiling) records the peaks lower
// than a linear one and the wings as they are: the fit lowers I0 and widens
// the pattern to follow, with residuals that may stay at the noise. The
// test: the score test of a quadratic term in the response, y = m + c·z with
// z = (m − A)²/I0, so that c is the fraction by which the peak reads below a
// linear sensor's (c < 0 flattens; only that counts). Returns t (0 when there
// is nothing to test) and c.
double compression(const TSAMPLES& s, const TRESULT& fitted, const TROWS& J, double& share) {
  share = 0;
  const double I0 = fitted.fit.B[1], A = fitted.fit.B[4];
  if (!(I0 > 0)) return 0;
  std::vector<double> z(s.size());
  for (size_t i = 0; i < s.size(); ++i) z[i] = (J.m[i] - A) * (J.m[i] - A) / I0;
  return scoreT(s, fitted, J, z, share);
}

// t of the compression below −this is said: on 718 generated exact profiles
// (noise, shot noise, 0.5 mV steps, coarse scans, jittered and doubled X)
// none came below −3.6, and 119 of 120 softly saturating ones below −4.
constexpr double COMPRESSIONT = 4.0;

// |t| of the asymmetry above this is said: for normal noise a false alarm in
// 3 of 1000 slit profiles (none of 700 generated exact ones). A drift along
// the scan is nearly the same shape as a shift of the centre (only the zeros
// tell them apart, where there is little light), so a small drift can move x0
// by several σ before t reaches this.
constexpr double ASYMMETRYT = 3.0;
// t of the smoothing above this is said. On 718 generated exact profiles
// (noise, shot noise, 0.5 mV steps, coarse scans, jittered and doubled X)
// its tail is heavier than the normal one: 3 above 3, 1 above 4.
constexpr double SMOOTHINGT = 4.0;

// Warnings the result lines do not give of themselves.
// The width of the sensor a smoothed profile implies. The score test's a is
// the first step only (beyond a small opening the far fringes wash out
// rather than blur further), so the aperture is fitted from it, on the
// screening samples; where that fit fails, the first step.
double smoothedWidth(const TSAMPLES& few, const TRESULT& out, double estimate, const TOPTIONS& options) {
  TOPTIONS o = options;
  o.fitAperture = true;
  o.apertureMm = 0;
  const TMODEL model = *out.model;
  double B[6];
  std::copy(std::begin(out.fit.B), std::end(out.fit.B), B);
  B[0] = std::clamp(estimate, 10 * fit::aperture::APERTUREMIN,
                    std::min(fit::aperture::APERTUREMAX, zeroWidth(model, out.fit.result)));
  const fit::fitcore::TOUTPUT f =
      model == TMODEL::EDGE ? edgeFitAll(few, B, out.fit.result.side, o) : slitFit(few, model, B, o);
  const bool fitted = f.result.valid && f.result.APERTUREFITTED && f.result.err == 0;
  return fitted ? f.result.APERTURE : estimate;
}

// Whether a result's readings are rounded as a fixed pattern (quantised,
// with noise below half a step: fit::noise::FIXEDROUNDING).
bool fixedRounding(const fit::fitresult::TRESULT& r) {
  return r.valid && fit::noise::FIXEDROUNDING(r.NOISE, r.STEP);
}

// An edge whose readings are rounded as a fixed pattern: the sums of
// squares over the screening samples rank the minima a fringe or a few
// apart by the rounding of those samples, and every sample may rank them
// otherwise. Each minimum beside the result is finished on every sample and
// the lowest is the result; beside becomes the others, with their Δχ² over
// every sample.
void lowestOnEvery(fit::fitcore::TOUTPUT& result, const TSAMPLES& all, const TFITON& finalFit,
                   std::vector<fit::fitcore::TBESIDE>& beside) {
  std::vector<fit::fitcore::TOUTPUT> fits{result};
  for (const fit::fitcore::TBESIDE& b : beside) {
    const fit::fitcore::TOUTPUT f = finalFit(all, b.B);
    if (f.summary.STATE == nlfit::TENDSTATE::CONVERGED && f.result.valid) fits.push_back(f);
  }
  size_t low = 0;
  for (size_t k = 1; k < fits.size(); ++k)
    if (fit::fitcore::SSR(fits[k]) < fit::fitcore::SSR(fits[low])) low = k;
  result = fits[low];
  beside = fit::edgefit::BESIDE(result, fits);
}

// The σ of an edge's final fit on every sample cover the minima beside the
// screening fit's (COVERED, their Δχ² scaled to every sample); for readings
// rounded as a fixed pattern each is finished on every sample first.
void coverBeside(TRESULT& out, std::vector<fit::fitcore::TBESIDE> beside, const TSAMPLES& all,
                 const TSAMPLES& few, const TFITON& finalFit) {
  double scale = static_cast<double>(all.size()) / static_cast<double>(few.size());
  if (out.saturated == 0 && fixedRounding(out.fit.result)) {
    lowestOnEvery(out.fit, all, finalFit, beside);
    scale = 1;
  }
  fit::edgefit::COVERED(out.fit, beside, scale);
}

// A straight edge read through an ADC whose steps are coarser than the
// noise (the noise below half a step): its far fringes, smaller than a
// step, are rounded away or into steps that do not follow them, and w
// moves with the lattice far more than the rounding's linear effect says.
// The σ then also cover the spread of ROUNDED refits: the fitted model read
// again through the lattice moved by (j + ½)/ROUNDED of a step (j = 0, 1,
// …), with noise of the part of s² the rounding does not explain (a fixed
// seed: the same profile gives the same σ), each fitted on the screening
// samples from the result and walked a fringe at a time to lower minima
// beside it (fit::edgefit::NEARBY: the lattice moves the lowest minimum a
// fringe or a few as well). Their standard deviation widens each σ it
// exceeds. The screening samples keep every step the pattern crosses; where
// neighbouring rounding errors are independent the thinned spread is the
// larger, so the σ err on the wide side.
constexpr int ROUNDED = 8;

void roundedSpread(TRESULT& out, const TSAMPLES& few, const TOPTIONS& options) {
  const fit::fitresult::TRESULT& r = out.fit.result;
  if (out.model != TMODEL::EDGE || !fixedRounding(r)) return;
  const std::vector<double> m = modelValues(few, out);
  const double q = r.STEP, noise = std::sqrt(fit::sandwich::NOISEBEFORE(q, r.S));
  std::mt19937_64 rng(20270103);
  std::normal_distribution<double> gauss(0.0, 1.0);
  TOPTIONS o = options;
  o.fitAperture = false;
  o.apertureMm = r.APERTURE;
  double sum[6] = {}, sq[6] = {};
  int got = 0;
  for (int j = 0; j < ROUNDED; ++j) {
    const double shift = (j + 0.5) / ROUNDED * q;
    TSAMPLES again = few;
    for (size_t i = 0; i < m.size(); ++i)
      again.y[i] = q * std::round((m[i] + shift + noise * gauss(rng)) / q) - shift;
    fit::edgefit::TINPUT in;
    in.X = again.x;
    in.Y = again.y;
    in.start.side = r.side;
    in.path = o.path;
    in.tol = ROUNDEDTOL;
    in.apertureMm = o.apertureMm;
    const fit::fitcore::TOUTPUT f = fit::edgefit::NEARBY(in, out.fit.B);
    if (!f.result.valid) continue;
    ++got;
    for (int k = 1; k <= 4; ++k) {
      sum[k] += f.B[k];
      sq[k] += f.B[k] * f.B[k];
    }
  }
  if (got < ROUNDED / 2) return;
  double sigma[6] = {};
  for (int k = 1; k <= 4; ++k) {
    const double mean = sum[k] / got;
    sigma[k] = std::sqrt(std::max(0.0, (sq[k] - got * mean * mean) / (got - 1)));
  }
  fit::fitresult::WIDENSIGMA(out.fit.result, sigma);
}

void addWarnings(TRESULT& out, const TSAMPLES& sorted, const TSAMPLES& all, int32_t saturated,
                 const TSAMPLES& few, const TOPTIONS& options) {
  const fit::fitresult::TRESULT& r = out.fit.result;
  if (saturated > 0)
    out.warnings << QStringLiteral(
                        "Warning: %1 samples lay at the sensor's top reading (it saturated): they were "
                        "fitted as at least that value")
                        .arg(saturated);
  if (r.valid && out.model != TMODEL::EDGE) {
    const double zero = M_PI / r.B[2];
    if (r.B[3] - zero < sorted.x.front() || r.B[3] + zero > sorted.x.back())
      out.warnings << QStringLiteral(
          "Warning: the pattern's centre lies near the end of the scan: part of it was not measured");
  }
  if (r.valid && slopingResiduals(all, out, r.S))
    out.warnings << QStringLiteral(
        "Warning: the residuals rise or fall across the scan: the background is not constant");
  // The tests read every sample, unless the fit took the top as clipped
  // (its samples there are not the model's): a quantised profile's top code
  // is no clipping, and without its samples the peak would seem to lack its
  // top.
  const TSAMPLES& tested = out.saturated > 0 ? all : sorted;
  TROWS J;
  if (!pointRows(tested, out, J)) return;
  double change = 0;
  if (std::fabs(asymmetry(tested, out, J, change)) > ASYMMETRYT)
    out.warnings << QStringLiteral(
                        "Warning: the pattern is not symmetric about its centre (as if the light had "
                        "changed by %1 % across the scan, a laser whose power drifted): the centre and "
                        "the widths may be off by more than their \u03C3")
                        .arg(QLocale::c().toString(100 * change, 'f', 1));
  double share = 0;
  if (compression(tested, out, J, share) < -COMPRESSIONT)
    out.warnings << QStringLiteral(
                        "Warning: the peaks are flattened, as a sensor whose response falls off towards "
                        "its top records them (the peak reads %1 % below a linear sensor's): I0 and the "
                        "widths may be off by more than their \u03C3")
                        .arg(QLocale::c().toString(-100 * share, 'f', 1));
  double width = 0;
  if (smoothing(tested, out, J, width) > SMOOTHINGT) {
    width = smoothedWidth(few, out, width, options);
    out.warnings << QStringLiteral(
                        "Warning: the pattern looks smoothed, as a sensor %1 mm wide would record it: "
                        "give the sensor's aperture, or the widths may be off by more than their \u03C3")
                        .arg(QLocale::c().toString(width, 'f', width < 0.01 ? 4 : 3));
  }
}

}  // namespace

TSLITSTART SLITSTART(const std::vector<double>& X, const std::vector<double>& Y, bool withFringes,
                     double apertureMm) {
  const TSAMPLES all = fit::samples::SORTED(X, Y);
  const TSAMPLES few = fit::samples::THINNED(all, SCREEN);
  int32_t saturated = 0;
  const std::vector<char> skip = flatTop(few, saturated);
  int32_t allSaturated = 0;
  flatTop(all, allSaturated);
  return slitStart(few, skip, allSaturated, withFringes, apertureMm);
}

TRESULT FIT(const std::vector<double>& X, const std::vector<double>& Y, const TOPTIONS& options) {
  TRESULT out;
  out.apertureMm = options.apertureMm > 0 ? options.apertureMm : 0;
  out.message = QStringLiteral("no diffraction pattern found");
  const TSAMPLES sorted = fit::samples::SORTED(X, Y);
  if (sorted.size() < 8 || !fit::samples::FINITE(sorted) || !(sorted.x.back() > sorted.x.front())) return out;
  // A flat (saturated) top is left out of every fit.
  int32_t saturated = 0;
  const std::vector<char> flat = flatTop(sorted, saturated);
  const TSAMPLES all = kept(sorted, flat);
  const TSAMPLES few = fit::samples::THINNED(all, SCREEN);
  const bool any = options.model == std::nullopt;
  std::vector<TCANDIDATE> cands;
  // The screening keeps the aperture as given (a fitted one is freed at the end).
  TOPTIONS screening = options;
  screening.fitAperture = false;
  slitCandidates(few, saturated, screening, cands);
  // The edge's screening fit is the result itself only on every sample of
  // an unsaturated profile.
  edgeCandidate(few, screening, few.size() < all.size() || saturated > 0, cands);
  const TCANDIDATE* best = nullptr;
  for (const TCANDIDATE& c : cands)
    if (std::isfinite(c.bic) && (!best || c.bic < best->bic)) best = &c;
  if (!best) return out;
  // Not a pattern: the model explains little, or its peak is lost in the noise.
  const fit::fitresult::TRESULT& br = best->fit.result;
  if (any && (!(br.R2 > 0.5) || !(br.B[1] > 5 * br.S))) return out;

  // The chosen model on every sample, from where the screening fit ended.
  out.model = best->model;
  TOPTIONS final = options;
  const fit::fitcore::TOUTPUT start = options.fitAperture && !(options.apertureMm > 0)
                                          ? apertureStart(few, best->model, best->fit, options)
                                          : best->fit;
  // A fitted aperture whose starts all failed starts at a fifth of the width.
  if (options.fitAperture && !(start.B[0] > 0))
    final.apertureMm = std::clamp(0.2 * zeroWidth(best->model, br), 10 * fit::aperture::APERTUREMIN,
                                  fit::aperture::APERTUREMAX);
  const TFITON finalFit = [&](const TSAMPLES& on, const double* B) {
    return best->model == TMODEL::EDGE ? edgeFitAll(on, B, br.side, final, fit::fitcore::FITTOL, true)
                                       : slitFit(on, best->model, B, final, fit::fitcore::FITTOL, true);
  };
  const bool refit =
      !(best->model == TMODEL::EDGE && few.size() == all.size() && saturated == 0 && !options.fitAperture);
  if (!refit) {
    out.fit = best->fit;
    // The screening fit knew no λ or L: λ or L from w with the settings.
    fit::fitresult::SETEXPERIMENT(out.fit.result, options.lambdaNm, options.distMm);
  } else {
    out.fit = finalFit(all, start.B);
  }
  out.saturated = 0;
  if (saturated > 0) {
    bool clipped = false;
    out.fit = fitWithTop(sorted, flat, all, best->model, finalFit, out.fit, clipped);
    if (clipped) out.saturated = saturated;
  }
  // The screening fit's σ covered the minima beside it; so do those of the
  // fits on every sample.
  if (refit && best->model == TMODEL::EDGE && !options.fitAperture)
    coverBeside(out, best->fit.beside, all, few, finalFit);
  if (out.fit.result.APERTUREFITTED) out.apertureMm = out.fit.result.APERTURE;
  out.message = fit::fitunit::FITERRTEXT(out.fit.result.err);
  // The final fit on every sample must pass the same rules as the screening
  // fit that chose it, or the choice was not a pattern after all.
  if (any && out.message.isEmpty()) {
    QString why = REFUSAL(out.fit.result);
    if (why.isEmpty()) why = noFringe(*out.model, out.fit.result, sorted);
    if (!why.isEmpty()) {
      out.model = std::nullopt;
      out.message = QStringLiteral("no diffraction pattern found: ") + why;
      return out;
    }
  }
  roundedSpread(out, few, options);
  addWarnings(out, sorted, all, out.saturated, few, options);
  return out;
}

nlfit::TREGFUNC MODELFUNC(const TRESULT& r) {
  if (!r.model) return nullptr;
  if (r.fit.result.APERTURE > 0) return fit::aperture::MODELFUNC(*r.model, r.fit.result.side);
  switch (*r.model) {
    case TMODEL::SINGLE: return fit::fitunit::MODEL1;
    case TMODEL::DOUBLE: return fit::fitunit::MODEL2;
    case TMODEL::EDGE: return fit::edgemodel::MODELFUNC(r.fit.result.side);
    default: return nullptr;
  }
}

nlfit::TREGFUNC ENVELOPEFUNC(const TRESULT& r) {
  if (r.model != TMODEL::DOUBLE) return nullptr;
  return r.fit.result.APERTURE > 0 ? fit::aperture::MODEL1 : fit::fitunit::MODEL1;
}

QString MODELNAME(std::optional<fit::TMODEL> m) {
  if (!m) return QStringLiteral("none");
  switch (*m) {
    case TMODEL::SINGLE: return QStringLiteral("single");
    case TMODEL::DOUBLE: return QStringLiteral("double");
    case TMODEL::EDGE: return QStringLiteral("edge");
    default: return QStringLiteral("none");
  }
}

QString CHOSENLINE(const TRESULT& r, bool chosen) {
  if (r.model == std::nullopt) return QStringLiteral("Auto fit: no diffraction pattern found");
  const QString what = r.model == TMODEL::SINGLE   ? QStringLiteral("single slit")
                       : r.model == TMODEL::DOUBLE ? QStringLiteral("double slit")
                                                   : QStringLiteral("straight edge");
  return QStringLiteral("Auto fit: %1 (%2)")
      .arg(what, chosen ? QStringLiteral("chosen from the data") : QStringLiteral("model as asked"));
}

}  // namespace fit::autofit
