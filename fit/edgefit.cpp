#include "fit/edgefit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "fit/aperture.h"
#include "fit/edgemodel.h"
#include "fit/noise.h"
#include "fit/samples.h"

namespace fit::edgefit {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
// Samples the grid scans and the candidate fits work on, at most.
constexpr size_t SCREEN = 2000;
// Starts fitted from the grid.
constexpr size_t STARTS = 3;
// Relative tolerances on the parameters of fits whose results are only
// starts: a fit of the samples up to some fringe, which the next fit carries
// further into the light (it needs the right minimum, not its last digits),
// and a start's fit on the screening samples, which the fit on every sample
// finishes. Each ends an iteration earlier than at the result's tolerance;
// the iteration saved is one whose line search starts with a step of
// 1e-7 of the parameters' change and needs some 30 passes to bracket it.
constexpr double PARTTOL = 1e-4, STARTTOL = 1e-5;

using fit::samples::TSAMPLES;

TSAMPLES thinned(const TSAMPLES& s) { return fit::samples::THINNED(s, SCREEN); }

// The sum of squares at (edge, w) with I0 and A solved by linear least
// squares; I0 and A are returned. INF when I0 would not be positive. The
// batch sums on kernel path `path`, from the point screening table or, for
// a sensor's aperture, from boxed: the table of the pattern averaged over it
// (fit::aperture::FASTEDGEBOXTABLE of a/w in v, the same for a row of w).
double screen(const TSAMPLES& s, int side, double edge, double w, fit::vec::TISA path, const double* boxed,
              double& I0, double& A) {
  const double n = static_cast<double>(s.x.size());
  double sums[5];
  if (boxed) {
    fit::vec::KERNELS(path).EDGESCREEN(s.x.data(), s.y.data(), static_cast<int32_t>(s.x.size()), side, edge,
                                       w, boxed, sums);
  } else {
    const fit::edgemodel::TFASTSUMS t =
        fit::edgemodel::FASTSUMS(s.x.data(), s.y.data(), s.x.size(), side, edge, w, path);
    const double all[5] = {t.f, t.ff, t.y, t.fy, t.yy};
    std::copy(all, all + 5, sums);
  }
  const double sf = sums[0], sff = sums[1], sy = sums[2], sfy = sums[3], syy = sums[4];
  const double det = n * sff - sf * sf;
  if (!(det > 0)) return INF;
  I0 = (n * sfy - sf * sy) / det;
  A = (sy - I0 * sf) / n;
  if (!(I0 > 0)) return INF;
  return std::max(0.0, syy - I0 * sfy - A * sy);
}

struct TCELL {
  double ssr, edge, w, I0, A;
};

// The grid of (edge, w) around the estimate: w from w0·e^(−wSpan) to
// w0·e^(+wSpan) (nw values), the edge within ±eSpan·w of its estimate (ne
// values, centred on edge0 or, with edgeFromW, on edge0 for every w). Returns
// the local minima of the grid, best first.
std::vector<TCELL> minima(const TSAMPLES& s, int side, double edge0, double w0, double wSpan, int nw,
                          double eSpan, int ne, fit::vec::TISA path, double a) {
  std::vector<TCELL> grid(static_cast<size_t>(nw) * static_cast<size_t>(ne));
  auto at = [&](int i, int j) -> TCELL& {
    return grid[static_cast<size_t>(i) * static_cast<size_t>(ne) + static_cast<size_t>(j)];
  };
  std::vector<double> boxed;
  for (int i = 0; i < nw; ++i) {
    const double w = w0 * std::exp(wSpan * (nw > 1 ? 2.0 * i / (nw - 1) - 1.0 : 0.0));
    const bool box = a > 0 && a / w > fit::aperture::FASTEDGESTEP;
    if (box) fit::aperture::FASTEDGEBOXTABLE(a / w, boxed);
    for (int j = 0; j < ne; ++j) {
      const double e = edge0 + eSpan * w * (ne > 1 ? 2.0 * j / (ne - 1) - 1.0 : 0.0);
      TCELL& c = at(i, j);
      c.edge = e;
      c.w = w;
      c.ssr = screen(s, side, e, w, path, box ? boxed.data() : nullptr, c.I0, c.A);
    }
  }
  std::vector<TCELL> out;
  for (int i = 0; i < nw; ++i)
    for (int j = 0; j < ne; ++j) {
      const TCELL& c = at(i, j);
      if (!std::isfinite(c.ssr)) continue;
      bool lowest = true;
      for (int di = -1; di <= 1 && lowest; ++di)
        for (int dj = -1; dj <= 1; ++dj) {
          const int ii = i + di, jj = j + dj;
          if ((di == 0 && dj == 0) || ii < 0 || jj < 0 || ii >= nw || jj >= ne) continue;
          if (at(ii, jj).ssr < c.ssr) {
            lowest = false;
            break;
          }
        }
      if (lowest) out.push_back(c);
    }
  std::sort(out.begin(), out.end(), [](const TCELL& a, const TCELL& b) { return a.ssr < b.ssr; });
  return out;
}

fit::fitcore::TINPUT edgeInput(const TSAMPLES& s, int side, double I0, double edge, double w, double A,
                               const TINPUT& IN) {
  fit::fitcore::TINPUT in;
  in.model = fit::TMODEL::EDGE;
  in.side = side;
  in.X = s.x;
  in.Y = s.y;
  in.B[1] = I0;
  in.B[2] = edge;
  in.B[3] = w;
  in.B[4] = A;
  in.batch = IN.batch;
  in.path = IN.path;
  in.tol = IN.tol;
  in.apertureMm = IN.apertureMm;
  return in;
}

bool better(const fit::fitcore::TOUTPUT& a, const fit::fitcore::TOUTPUT& b) {
  const bool ca = a.summary.STATE == nlfit::TENDSTATE::CONVERGED;
  const bool cb = b.summary.STATE == nlfit::TENDSTATE::CONVERGED;
  if (ca != cb) return ca;
  return fit::fitcore::SSR(a) < fit::fitcore::SSR(b);
}

// The samples up to v = vcut into the light (all of the shadow), v taken
// with the edge and w of B.
TSAMPLES upTo(const TSAMPLES& s, int side, const double* B, double vcut) {
  TSAMPLES t;
  for (size_t i = 0; i < s.x.size(); ++i)
    if (side * (s.x[i] - B[2]) / B[3] <= vcut) {
      t.x.push_back(s.x[i]);
      t.y.push_back(s.y[i]);
    }
  return t;
}

// The next fit of the continuation reaches v = vnext, from a fit up to vcut
// whose w is (w, σw). The sum of squares has a minimum wherever the far
// fringes line up again: the phase πv²/2 of the fringe at v moves by 2π when
// w changes by about 2w/v². The next reach is where that spacing is still
// TEETH σw, so that the last fit's w (off by its σ or so) starts in the
// right minimum; within 1.3 to 2.5 times vcut (2.5 without a σ).
constexpr double TEETH = 6.0;

double reach(double vcut, double w, double sw) {
  if (!(sw > 0) || !std::isfinite(sw)) return 2.5 * vcut;
  return std::clamp(std::sqrt(2 * w / (TEETH * sw)), 1.3 * vcut, 2.5 * vcut);
}

// One start fitted by continuation: first the samples up to the first few
// fringes, where the minima of the sum of squares are wide, then further
// into the light, each fit starting where the last one ended, then all of s.
// Far fringes are close together (their spacing in v is about 2/v): fitted
// from the start, they would hold a start that is a little off in another
// minimum. Where the far fringes are finer than the sample step, their
// samples still hold their phase, and the steps must be short enough to
// keep it (reach above).
// The fit of all of s is the result when `last`, else a start too.
// slope: how the edge moves with w along the valley of the last fit before
// all of s (d edge/d w, from its covariance), NaN when there was none.
fit::fitcore::TOUTPUT continued(const TSAMPLES& s, int side, const TCELL& c, const TINPUT& IN, bool last,
                                double& slope) {
  double B[6] = {0, std::max(1e-3, c.I0), c.edge, c.w, std::max(0.0, c.A), 0};
  slope = std::numeric_limits<double>::quiet_NaN();
  for (double vcut = 6.0;;) {
    const TSAMPLES part = upTo(s, side, B, vcut);
    if (part.x.size() < 20 || part.x.size() == s.x.size()) break;
    fit::fitcore::TINPUT in = edgeInput(part, side, B[1], B[2], B[3], B[4], IN);
    in.tol = std::max(IN.tol, PARTTOL);
    // From the last reach's minimum (not from the grid's start, which may
    // lie a fringe away) a Gauss-Newton step first.
    if (std::isfinite(slope)) fit::fitcore::GAUSSNEWTON(in);
    const fit::fitcore::TOUTPUT out = fit::fitcore::FIT(in);
    if (out.summary.STATE != nlfit::TENDSTATE::CONVERGED) break;
    for (int k = 1; k <= 4; ++k) B[k] = out.B[k];
    if (out.V[3][3] > 0) slope = out.V[2][3] / out.V[3][3];
    vcut = reach(vcut, B[3], out.result.SIGMA[3]);
  }
  fit::fitcore::TINPUT in = edgeInput(s, side, B[1], B[2], B[3], B[4], IN);
  in.lambdaNm = IN.lambdaNm;
  in.distMm = IN.distMm;
  if (!last) in.tol = std::max(IN.tol, STARTTOL);
  if (std::isfinite(slope)) fit::fitcore::GAUSSNEWTON(in);
  return fit::fitcore::FIT(in);
}

// The minima beside a fit's: where the far fringes line up again a fringe
// further on. A continuation whose last reach ended a little off along the
// valley of its last fit (slope, as continued gives it) keeps the near
// fringes in place and the far ones a fringe or so away; it cannot tell
// those minima apart until the sum of squares over all of s does. The
// minimum beside one is fitted from it moved along that valley by the
// change of w that moves the fringe at the farthest v by one fringe
// (2w/(v·|v + slope|)), either way, to a loose tolerance. From got both
// ways; where one is lower, on that way while each is lower than the last
// (at most STEPS). The lowest, when lower than got's, is finished to the
// tolerance tol. Beyond v = 16 only: nearer, the fringes are few and far
// apart, and the continuation holds them.
//
// The minima found beside the lowest are recorded in its `beside`, and its
// σ cover them (COVERED).
constexpr int STEPS = 4;

class TNEIGHBOURS {
 public:
  TNEIGHBOURS(const TSAMPLES& s, int side, const fit::fitcore::TOUTPUT& got, double slope, double dw,
              const TINPUT& IN, double tol)
      : s_(s), side_(side), slope_(slope), dw_(dw), in_(IN), tol_(tol), found_{got} {}

  // The minimum `fringes` fringes (of the farthest v) from found_[from] in
  // direction dir (±1): its index in found_ (an earlier one when the fit
  // ends there again), or −1.
  long beside(size_t from, int dir, double fringes = 1) {
    const fit::fitcore::TOUTPUT& f = found_[from];
    const double dw = dir * fringes * dw_;
    fit::fitcore::TINPUT in = edgeInput(s_, side_, f.B[1], f.B[2] + slope_ * dw, f.B[3] + dw, f.B[4], in_);
    in.tol = std::max(tol_, PARTTOL);
    const fit::fitcore::TOUTPUT out = fit::fitcore::FIT(in);
    if (out.summary.STATE != nlfit::TENDSTATE::CONVERGED || !out.result.valid) return -1;
    // The same minimum again (within half its σ in w) counts once.
    const double near = 0.5 * found_[0].result.SIGMA[3];
    for (size_t k = 0; k < found_.size(); ++k)
      if (std::fabs(found_[k].B[3] - out.B[3]) < near) return static_cast<long>(k);
    found_.push_back(out);
    return static_cast<long>(found_.size() - 1);
  }
  bool lower(long k, size_t than) const {
    return k >= 0 && fit::fitcore::SSR(found_[static_cast<size_t>(k)]) < fit::fitcore::SSR(found_[than]);
  }
  size_t walk() {
    const long down = beside(0, -1), up = beside(0, 1);
    if (!lower(down, 0) && !lower(up, 0)) return 0;
    const int dir = lower(down, 0) && (!lower(up, 0) || lower(down, static_cast<size_t>(up))) ? -1 : 1;
    size_t at = static_cast<size_t>(dir < 0 ? down : up);
    for (int k = 1; k < STEPS; ++k) {
      const long next = beside(at, dir);
      if (!lower(next, at)) break;
      at = static_cast<size_t>(next);
    }
    return at;
  }
  // Whether no other minimum was found.
  bool alone() const { return found_.size() == 1; }
  // From the first minimum 2, 4, 8 and 16 fringes either way, and the
  // lowest of all found: through a sensor's aperture the far fringes are
  // washed out, the minimum a fringe away may be none, and minima nearly as
  // low lie several fringes off.
  size_t farther() {
    for (const int dir : {-1, 1})
      for (double m = 2; m <= 16; m *= 2) beside(0, dir, m);
    return lowest();
  }
  // Every minimum up to STEPS fringes either way, each from the last, and
  // the lowest of them: for readings rounded as a fixed pattern, whose sum of
  // squares need not rise steadily away from its lowest minimum (the
  // rounding's errors lie on the fringes in a pattern of their own).
  size_t window() {
    for (const int dir : {-1, 1}) {
      size_t at = 0;
      for (int k = 0; k < STEPS; ++k) {
        const long next = beside(at, dir);
        // On only from a minimum not found before.
        if (next < 0 || static_cast<size_t>(next) + 1 != found_.size() || static_cast<size_t>(next) == at)
          break;
        at = static_cast<size_t>(next);
      }
    }
    return lowest();
  }
  // The lowest minimum found.
  size_t lowest() const {
    size_t low = 0;
    for (size_t k = 1; k < found_.size(); ++k)
      if (lower(static_cast<long>(k), low)) low = k;
    return low;
  }
  fit::fitcore::TOUTPUT result(size_t lowest) const {
    const fit::fitcore::TOUTPUT& got = found_[0];
    fit::fitcore::TOUTPUT r = got;
    if (lowest != 0) {
      const fit::fitcore::TOUTPUT& low = found_[lowest];
      fit::fitcore::TINPUT in = edgeInput(s_, side_, low.B[1], low.B[2], low.B[3], low.B[4], in_);
      in.lambdaNm = in_.lambdaNm;
      in.distMm = in_.distMm;
      in.tol = tol_;
      const fit::fitcore::TOUTPUT out = fit::fitcore::FIT(in);
      if (better(out, got)) r = out;
    }
    r.beside = BESIDE(r, found_);
    return r;
  }

 private:
  const TSAMPLES& s_;
  int side_;
  double slope_, dw_;
  const TINPUT& in_;
  double tol_;
  std::vector<fit::fitcore::TOUTPUT> found_;
};

// walkOnly: the walk also for readings rounded as a fixed pattern.
fit::fitcore::TOUTPUT neighbours(const TSAMPLES& s, int side, const fit::fitcore::TOUTPUT& got, double slope,
                                 const TINPUT& IN, double tol, bool walkOnly = false) {
  if (!std::isfinite(slope) || got.summary.STATE != nlfit::TENDSTATE::CONVERGED || !got.result.valid)
    return got;
  double vmax = 0;
  for (double x : s.x) vmax = std::max(vmax, side * (x - got.B[2]) / got.B[3]);
  if (vmax < 16) return got;
  TNEIGHBOURS n(s, side, got, slope, 2 * got.B[3] / (vmax * std::fabs(vmax + slope)), IN, tol);
  const double q = fit::noise::READINGSTEP(s.y.data(), s.y.size());
  const bool fixed = !walkOnly && fit::noise::FIXEDROUNDING(fit::samples::NOISE(s), q);
  size_t low = fixed ? n.window() : n.walk();
  if (IN.apertureMm > 0 && n.alone()) low = n.farther();
  return n.result(low);
}

}  // namespace

TSTART FROMPICKS(double x1, double y1, double x2, double bg) {
  TSTART s;
  if (!(std::isfinite(x1) && std::isfinite(x2) && std::isfinite(y1) && std::isfinite(bg)) || x1 == x2)
    return s;
  s.side = x2 > x1 ? 1 : -1;
  s.w = std::fabs(x2 - x1) / (VMAX2 - VMAX1);
  s.edge = x1 - s.side * s.w * VMAX1;
  s.A = std::max(0.0, bg);
  s.I0 = std::max(1e-3, (y1 - bg) / FMAX1);
  s.found = true;
  return s;
}

TSTART FROMDATA(const std::vector<double>& X, const std::vector<double>& Y, double apertureMm) {
  TSTART st;
  const TSAMPLES all = fit::samples::SORTED(X, Y);
  const size_t n = all.x.size();
  if (n < 8) return st;
  if (!fit::samples::FINITE(all)) return st;
  const double span = all.x.back() - all.x.front();
  if (!(span > 0)) return st;

  // The two ends: the lit one is brighter.
  const size_t m = std::max<size_t>(3, n / 10);
  const double left = fit::samples::MEDIAN(
      std::vector<double>(all.y.begin(), all.y.begin() + static_cast<std::ptrdiff_t>(m)));
  const double right =
      fit::samples::MEDIAN(std::vector<double>(all.y.end() - static_cast<std::ptrdiff_t>(m), all.y.end()));
  const int side = right > left ? 1 : -1;
  const double dark = std::min(left, right), lit = std::max(left, right);
  // The ends must differ clearly from the noise.
  const double noise = fit::samples::NOISE(all);
  if (!(lit - dark > 3 * noise) || !(lit - dark > 0)) return st;

  // The edge: walking from the dark end, where a running mean first reaches
  // a quarter of the way from the background to the plateau.
  const size_t win = std::max<size_t>(1, n / 200);
  const double level = dark + 0.25 * (lit - dark);
  double edge0 = 0.5 * (all.x.front() + all.x.back());
  double run = 0;
  for (size_t k = 0; k < n; ++k) {
    const size_t i = side > 0 ? k : n - 1 - k;
    run += all.y[i];
    if (k >= win) run -= all.y[side > 0 ? i - win : i + win];
    const size_t have = std::min(k + 1, win);
    if (k + 1 >= have && run / static_cast<double>(have) >= level) {
      edge0 = all.x[side > 0 ? (i >= win / 2 ? i - win / 2 : 0) : std::min(n - 1, i + win / 2)];
      break;
    }
  }

  // w over every scale the samples can show: from two sample steps up to
  // the lit part's length over 2.5 (the first fringe must lie inside).
  const double dx = span / static_cast<double>(n - 1);
  const double litLength = side > 0 ? all.x.back() - edge0 : edge0 - all.x.front();
  const double wmin = std::max(1e-3, 2 * dx);
  const double wmax = std::min(100.0, std::max(1.05 * wmin, litLength / 2.5));
  const double w0 = std::sqrt(wmin * wmax), wSpan = 0.5 * std::log(wmax / wmin);
  const TSAMPLES few = thinned(all);
  const std::vector<TCELL> best =
      minima(few, side, edge0, w0, wSpan, 64, 1.5, 19, fit::vec::BEST(), apertureMm);
  if (best.empty()) return st;
  st.found = true;
  st.side = side;
  st.edge = best.front().edge;
  st.w = best.front().w;
  st.I0 = best.front().I0;
  st.A = std::max(0.0, best.front().A);
  return st;
}

fit::fitcore::TOUTPUT FIT(const TINPUT& IN) {
  const TSAMPLES all = fit::samples::SORTED(IN.X, IN.Y);
  const TSTART& st = IN.start;
  if (!st.found || all.x.size() <= 4) {
    fit::fitcore::TINPUT none = edgeInput(TSAMPLES{}, st.side, 1, 0, 1, 0, IN);
    none.lambdaNm = IN.lambdaNm;
    none.distMm = IN.distMm;
    return fit::fitcore::FIT(none);
  }
  const TSAMPLES few = thinned(all);
  // Starts: the best separate minima of a fine grid around the estimate
  // (w within ±15 %, the edge within ±1.5 w), the estimate itself among them.
  std::vector<TCELL> starts = minima(few, st.side, st.edge, st.w, 0.15, 31, 1.5, 31, IN.path, IN.apertureMm);
  if (starts.size() > STARTS) starts.resize(STARTS);
  starts.push_back({0, st.edge, st.w, st.I0, st.A});

  const bool whole = few.x.size() == all.x.size();
  // The noise of the samples: a fit whose residuals are no larger has found
  // the minimum (a neighbouring one leaves the fringes misaligned, its
  // residuals several times the noise), and the other starts are not needed.
  // Readings rounded to steps coarser than their noise leave residuals of
  // up to half a step that the noise between neighbours does not show.
  const double noise =
      std::max(fit::samples::NOISE(few), 0.5 * fit::noise::READINGSTEP(few.y.data(), few.y.size()));
  fit::fitcore::TOUTPUT best;
  bool have = false;
  double slope = 0;
  for (const TCELL& c : starts) {
    double cslope = 0;
    fit::fitcore::TOUTPUT out = continued(few, st.side, c, IN, whole, cslope);
    if (!have || better(out, best)) {
      best = out;
      slope = cslope;
      have = true;
    }
    if (best.result.valid && best.result.S <= 1.2 * noise) break;
  }
  best = neighbours(few, st.side, best, slope, IN, whole ? IN.tol : std::max(IN.tol, STARTTOL));
  if (whole) {
    COVERED(best, best.beside, 1);
    return best;
  }
  // The chosen minimum, finished on every sample.
  fit::fitcore::TINPUT in = edgeInput(all, st.side, best.B[1], best.B[2], best.B[3], best.B[4], IN);
  in.lambdaNm = IN.lambdaNm;
  in.distMm = IN.distMm;
  fit::fitcore::GAUSSNEWTON(in);
  fit::fitcore::TOUTPUT out = fit::fitcore::FIT(in);
  COVERED(out, best.beside, static_cast<double>(all.x.size()) / static_cast<double>(few.x.size()));
  return out;
}

fit::fitcore::TOUTPUT NEARBY(const TINPUT& IN, const double* B) {
  const TSAMPLES few = thinned(fit::samples::SORTED(IN.X, IN.Y));
  fit::fitcore::TINPUT in = edgeInput(few, IN.start.side, B[1], B[2], B[3], B[4], IN);
  in.tol = std::max(IN.tol, PARTTOL);
  const fit::fitcore::TOUTPUT got = fit::fitcore::FIT(in);
  const double slope = got.V[3][3] > 0 ? got.V[2][3] / got.V[3][3] : std::numeric_limits<double>::quiet_NaN();
  return neighbours(few, IN.start.side, got, slope, IN, IN.tol, true);
}

std::vector<fit::fitcore::TBESIDE> BESIDE(const fit::fitcore::TOUTPUT& lowest,
                                          const std::vector<fit::fitcore::TOUTPUT>& found) {
  std::vector<fit::fitcore::TBESIDE> beside;
  const double s2 = lowest.result.S * lowest.result.S;
  if (!(s2 > 0)) return beside;
  for (const fit::fitcore::TOUTPUT& f : found) {
    if (std::fabs(f.B[3] - lowest.B[3]) < 0.5 * lowest.result.SIGMA[3]) continue;
    fit::fitcore::TBESIDE b;
    for (int k = 0; k <= 4; ++k) b.B[k] = f.B[k];
    b.dchi2 = std::max(0.0, (fit::fitcore::SSR(f) - fit::fitcore::SSR(lowest)) / s2);
    beside.push_back(b);
  }
  return beside;
}

void COVERED(fit::fitcore::TOUTPUT& out, const std::vector<fit::fitcore::TBESIDE>& beside, double scale) {
  if (beside.empty() || !out.result.valid) return;
  double wsum = 1, spread[6] = {};
  for (const fit::fitcore::TBESIDE& b : beside) {
    const double p = std::exp(-0.5 * scale * b.dchi2);
    wsum += p;
    for (int k = 1; k <= 4; ++k) spread[k] += p * (b.B[k] - out.B[k]) * (b.B[k] - out.B[k]);
  }
  double sigma[6] = {};
  for (int k = 1; k <= 4; ++k)
    sigma[k] = std::sqrt(out.result.SIGMA[k] * out.result.SIGMA[k] + spread[k] / wsum);
  fit::fitresult::WIDENSIGMA(out.result, sigma);
}

}  // namespace fit::edgefit
