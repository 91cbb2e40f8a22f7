#include "fit/aperture_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fit/aperture.h"
#include "fit/vec/fitvec.h"

// The kernels below are compiled for AVX-512 and AVX2 as well on x86-64 and
// the processor picks its widest at load time, as the engine's sweeps are;
// their helpers are inlined into each variant.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VELMA_NO_CLONES) && \
    !defined(VELMA_TSAN)
#define VELMA_LANE_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VELMA_LANE_CLONES
#endif
#define VELMA_LANE inline __attribute__((always_inline))
// Vectors go to and from the helpers by reference only: a wide vector by
// value has a different calling convention per instruction set.

namespace fit::aperture::lanes {

namespace {

constexpr int32_t L = 8;
using TV = double __attribute__((vector_size(L * sizeof(double))));
using TI = int64_t __attribute__((vector_size(L * sizeof(int64_t))));

VELMA_LANE void load(TV& v, const double* p) { std::memcpy(&v, p, sizeof v); }
VELMA_LANE void store(double* p, const TV& v) { std::memcpy(p, &v, sizeof v); }
// Whether a lane of the mask m is set: the halves folded onto each other
// three times (a loop over the lanes would take each out on its own).
VELMA_LANE bool any(const TI& m) {
  TI t = m | __builtin_shufflevector(m, m, 4, 5, 6, 7, 0, 1, 2, 3);
  t |= __builtin_shufflevector(t, t, 2, 3, 0, 1, 2, 3, 0, 1);
  t |= __builtin_shufflevector(t, t, 1, 0, 1, 0, 1, 0, 1, 0);
  return t[0] != 0;
}
// Every lane v.
#define VELMA_SPLAT(v) (TV{} + (v))

// sin x and cos x: x − q·π/2 with q the nearest whole number to 2x/π (π/2 in
// three parts of 33 bits, so that q·part is exact for |q| < 2^20), then the
// Taylor series to r^17 and r^18 on |r| ≤ π/4 (remainders below 1e-19), and
// the quadrant of q. Beyond |x| = 1.5e6 the library's, lane by lane.
VELMA_LANE void vsincos(const TV& x, TV& s, TV& c) {
  constexpr double TWOOVERPI = 0.63661977236758134308, MAGIC = 6755399441055744.0;  // 1.5·2^52
  constexpr double P1 = 1.57079632673412561417e+00, P2 = 6.07710050630396597660e-11,
                   P3 = 2.02226624871116645580e-21;
  const TV q = (x * TWOOVERPI + MAGIC) - MAGIC;
  const TV r = ((x - q * P1) - q * P2) - q * P3;
  const TV z = r * r;
  const TV sr =
      r + r * z *
              (-1.0 / 6 +
               z * (1.0 / 120 +
                    z * (-1.0 / 5040 +
                         z * (1.0 / 362880 +
                              z * (-1.0 / 39916800 + z * (1.0 / 6227020800 + z * (-1.0 / 1307674368000 +
                                                                                  z / 355687428096000)))))));
  const TV cr =
      1 - 0.5 * z +
      z * z *
          (1.0 / 24 +
           z * (-1.0 / 720 +
                z * (1.0 / 40320 +
                     z * (-1.0 / 3628800 +
                          z * (1.0 / 479001600 + z * (-1.0 / 87178291200 +
                                                      z * (1.0 / 20922789888000 - z / 6402373705728000)))))));
  const TI qi = __builtin_convertvector(q, TI);
  const TI odd = (qi & 1) != 0;
  const TV sa = odd ? cr : sr, ca = odd ? sr : cr;
  s = (qi & 2) != 0 ? -sa : sa;
  c = ((qi + 1) & 2) != 0 ? -ca : ca;
  const TI far = !((x < 0 ? -x : x) < 1.5e6);
  if (any(far))
    for (int32_t l = 0; l < L; ++l)
      if (far[l]) {
        s[l] = std::sin(x[l]);
        c[l] = std::cos(x[l]);
      }
}

// The polynomial m[0] + m[1]·s + … + m[N−1]·s^(N−1) (fit/aperture.cpp
// writes the series so) in Estrin's scheme: pairs m[2i] + m[2i+1]·s, then
// pairs of those with s², and so on. Horner's rule is one chain of N − 1
// dependent multiply-adds, each waiting for the last (four cycles or so);
// here the chain is about log₂N long and the rest run side by side. The
// value differs from Horner's by a few units in the last place.
template <int32_t N>
VELMA_LANE void vpoly(const double* m, const TV& s, TV& p) {
  static_assert(N >= 2 && N <= 32, "the series' lengths");
  TV t[(N + 1) / 2];
  constexpr size_t n0 = N;
  for (size_t i = 0; 2 * i < n0; ++i)
    t[i] = 2 * i + 1 < n0 ? m[2 * i] + m[2 * i + 1] * s : VELMA_SPLAT(m[2 * i]);
  TV power = s * s;
  for (int32_t n = (N + 1) / 2; n > 1; n = (n + 1) / 2) {
    for (int32_t i = 0; 2 * i < n; ++i) t[i] = 2 * i + 1 < n ? t[2 * i] + t[2 * i + 1] * power : t[2 * i];
    if ((n + 1) / 2 > 1) power = power * power;
  }
  p = t[0];
}

// Si(x) with sin x and cos x given, as fit::aperture::SI forms it; each of
// its two ranges only when a lane needs it.
VELMA_LANE void vsi(const TV& x, const TV& sx, const TV& cx, const TSISERIES& S, TV& out) {
  const TV ax = x < 0 ? -x : x;
  const TI small = ax <= S.split;
  out = TV{};
  if (any(small)) {
    const TV s = small ? ax * ax * (2 / (S.split * S.split)) - 1 : VELMA_SPLAT(0);
    TV p;
    vpoly<SINSMALL>(S.small, s, p);
    out = x * p;
  }
  if (any(~small)) {
    const TV axs = small ? VELMA_SPLAT(2 * S.split) : ax;
    const TV inv = 1 / axs;
    const TI mid = axs <= 2 * S.split;
    TV xf = {}, x2g = {};
    if (any(mid)) {
      const TV sm = mid ? (4 * S.split) * inv - 3 : VELMA_SPLAT(0);
      vpoly<SINMID>(S.fmid, sm, xf);
      vpoly<SINMID>(S.gmid, sm, x2g);
    }
    if (any(~mid)) {
      const TV t = mid ? VELMA_SPLAT(1) : (2 * S.split) * inv;
      TV xff, x2gf;
      const TV sf = 2 * t * t - 1;
      vpoly<SINFAR>(S.ffar, sf, xff);
      vpoly<SINFAR>(S.gfar, sf, x2gf);
      xf = mid ? xf : xff;
      x2g = mid ? x2g : x2gf;
    }
    const TV si = M_PI_2 - (xf * inv) * cx - (x2g * inv * inv) * (x < 0 ? -sx : sx);
    out = small ? out : (x < 0 ? -si : si);
  }
}

// sin u/u and its derivative from sin u and cos u; near 0 (|u| < 0.25)
// from their series. inv: 1/u (1 at u = 0).
VELMA_LANE void vsinc(const TV& u, const TV& s, const TV& c, TV& q, TV& d, TV& inv) {
  const TI small = (u < 0 ? -u : u) < 0.25;
  // cppcheck-suppress uninitvar ; inv is an output, assigned here first
  inv = 1 / (u == 0 ? VELMA_SPLAT(1) : u);
  q = s * inv;
  d = (c - q) * inv;
  if (any(small)) {
    const TV z = u * u;
    const TV qs =
        1 + z * (-1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040 + z * (1.0 / 362880 + z * (-1.0 / 39916800)))));
    const TV ds =
        u * (-1.0 / 3 +
             z * (1.0 / 30 + z * (-1.0 / 840 + z * (1.0 / 45360 + z * (-1.0 / 3991680 + z / 518918400)))));
    q = small ? qs : q;
    d = small ? ds : d;
  }
}

// One call's constants, broadcast.
struct TK {
  TSLITPARAMS p;
  double h, r, below;       // a/2, k2/k1, the sign of 1 − r
  double sd, cd, srd, crd;  // sin and cos of Δ = k1·a and of r·Δ = k2·a
  bool narrow;
};

TK constants(const TSLITPARAMS& p) {
  TK k{};
  k.p = p;
  k.h = 0.5 * p.a;
  k.r = p.two && p.k1 > 0 ? std::fabs(p.k2) / p.k1 : 0;
  k.below = k.r < 1 ? 1.0 : (k.r > 1 ? -1.0 : 0.0);
  k.sd = std::sin(p.k1 * p.a);
  k.cd = std::cos(p.k1 * p.a);
  k.srd = std::sin(k.r * p.k1 * p.a);
  k.crd = std::cos(k.r * p.k1 * p.a);
  // The pattern's highest angular frequency in x is 2(k1 + k2).
  k.narrow = !(p.k1 > 0) || 2 * (p.k1 + (p.two ? std::fabs(p.k2) : 0)) * p.a <= GLREACH;
  return k;
}

// The normalised box average and its derivatives with respect to k1, x0, k2
// and the aperture a.
struct TOUT {
  TV f, dk1, dx0, dk2, da;
};

// The point model at y = x − x0 and its derivatives.
VELMA_LANE void point(const TK& k, const TV& y, TOUT& o) {
  const TV u = k.p.k1 * y;
  TV s, c, q, d, inv;
  vsincos(u, s, c);
  vsinc(u, s, c, q, d, inv);
  const TV f = q * q, df = 2 * q * d;
  if (!k.p.two) {
    o = {f, y * df, -k.p.k1 * df, TV{}, TV{}};
    return;
  }
  TV sv, cv;
  const TV v = k.p.k2 * y;
  vsincos(v, sv, cv);
  const TV c2 = cv * cv, dc2 = -2 * sv * cv;
  o = {f * c2, y * df * c2, -(k.p.k1 * df * c2 + f * k.p.k2 * dc2), f * y * dc2, TV{}};
}

VELMA_LANE void narrow(const TK& k, const TV& y, TOUT& sum) {
  const TGAUSS& g = GAUSS();
  sum = {TV{}, TV{}, TV{}, TV{}, TV{}};
  for (int32_t j = 0; j < GLPOINTS; ++j) {
    TOUT q;
    const TV yj = y + k.h * g.t[j];
    point(k, yj, q);
    sum.f += g.w[j] * q.f;
    sum.dk1 += g.w[j] * q.dk1;
    sum.dx0 += g.w[j] * q.dx0;
    sum.dk2 += g.w[j] * q.dk2;
    // A node at y + (a/2)·t moves by t/2 with a; the slope in y is −∂/∂x0.
    sum.da -= (0.5 * g.w[j] * g.t[j]) * q.dx0;
  }
}

// What a box end gives the closed forms: the antiderivative F, u·f(u) (P),
// the point model f and, for the double slit, H of the k2 derivative.
struct TEND {
  TV F, P, f, H;
};

VELMA_LANE void singleEnd(const TV& u, const TV& s, const TV& c, const TSISERIES& S, TEND& e) {
  TV q, d, inv, si;
  vsinc(u, s, c, q, d, inv);
  const TV P = s * q;
  const TV z = 2 * u, sz = 2 * s * c, cz = 1 - 2 * s * s;
  vsi(z, sz, cz, S, si);
  e = {si - P, P, q * q, TV{}};
}

VELMA_LANE void doubleEnd(const TK& k, const TV& u, const TV& s, const TV& c, const TV& sr, const TV& cr,
                          const TSISERIES& S, TEND& e) {
  // sin and cos of cⱼu/2 = ru, u, (1 + r)u, |1 − r|u.
  const TV hs[4] = {sr, s, s * cr + c * sr, k.below * (s * cr - c * sr)};
  const TV hc[4] = {cr, c, c * cr - s * sr, c * cr + s * sr};
  const double cj[4] = {2 * k.r, 2, 2 * (1 + k.r), 2 * std::fabs(1 - k.r)};
  const double alpha[4] = {-1, 1, 0.5, 0.5};
  TV q, d, inv;
  vsinc(u, s, c, q, d, inv);
  TV si[4], F = {};
  for (int32_t j = 0; j < 4; ++j) {
    const TV z = cj[j] * u, sz = 2 * hs[j] * hc[j], cz = 1 - 2 * hs[j] * hs[j];
    vsi(z, sz, cz, S, si[j]);
    F += alpha[j] * (cj[j] * si[j] - 2 * hs[j] * (hs[j] * inv));
  }
  const TV f = q * q * cr * cr;
  e = {0.25 * F, u * f, f, 0.5 * si[0] - 0.25 * si[2] + (0.25 * k.below) * si[3]};
}

VELMA_LANE void closed(const TK& k, const TV& y, const TSISERIES& S, TOUT& out) {
  const TV u1 = k.p.k1 * (y - k.h), u2 = k.p.k1 * (y + k.h);
  const TV du = u2 - u1;
  // The far end's sine and cosine from the near end's and Δ's.
  TV s1, c1;
  vsincos(u1, s1, c1);
  const TV s2 = s1 * k.cd + c1 * k.sd, c2 = c1 * k.cd - s1 * k.sd;
  TEND e1, e2;
  if (k.p.two) {
    TV sr1, cr1;
    const TV ru1 = k.r * u1;
    vsincos(ru1, sr1, cr1);
    const TV sr2 = sr1 * k.crd + cr1 * k.srd, cr2 = cr1 * k.crd - sr1 * k.srd;
    doubleEnd(k, u1, s1, c1, sr1, cr1, S, e1);
    doubleEnd(k, u2, s2, c2, sr2, cr2, S, e2);
  } else {
    singleEnd(u1, s1, c1, S, e1);
    singleEnd(u2, s2, c2, S, e2);
  }
  const TV idu = 1 / du;
  out.f = (e2.F - e1.F) * idu;
  out.dx0 = -k.p.k1 * (e2.f - e1.f) * idu;
  out.dk2 = k.p.two ? -(e2.H - e1.H) * idu * (1 / k.p.k1) : TV{};
  out.dk1 = ((e2.P - e1.P) * idu - out.f - k.p.k2 * out.dk2) * (1 / k.p.k1);
  // d/da of (1/a)∫ f over [y − a/2, y + a/2]: the ends' mean less the average, over a.
  out.da = (0.5 * (e1.f + e2.f) - out.f) * (1 / k.p.a);
}

VELMA_LANE void group(const TK& k, const TV& x, double* y, double* const* D, const TSISERIES& S, int32_t n) {
  const TV yy = x - k.p.x0;
  TOUT o;
  if (k.narrow)
    narrow(k, yy, o);
  else
    closed(k, yy, S, o);
  double tmp[L];
  auto put = [&](double* to, const TV& v) {
    if (n == L) {
      store(to, v);
      return;
    }
    store(tmp, v);
    for (int32_t l = 0; l < n; ++l) to[l] = tmp[l];
  };
  if (y) put(y, k.p.I0 * o.f + k.p.A);
  if (!D) return;
  if (D[0]) put(D[0], k.p.I0 * o.da);
  put(D[1], o.f);
  put(D[2], k.p.I0 * o.dk1);
  put(D[3], k.p.I0 * o.dx0);
  put(D[4], VELMA_SPLAT(1));
  if (k.p.two) put(D[5], k.p.I0 * o.dk2);
}

// The slit models at X[0..N−1], eight samples at a time.
VELMA_LANE void slitAll(const TSLITPARAMS& p, const double* X, int32_t N, double* Y, double* const* D) {
  const TK k = constants(p);
  const TSISERIES& S = SISERIES();
  int32_t i = 0;
  for (; i + L <= N; i += L) {
    double* const cols[6] = {D && D[0] ? D[0] + i : nullptr, D ? D[1] + i : nullptr,
                             D ? D[2] + i : nullptr,         D ? D[3] + i : nullptr,
                             D ? D[4] + i : nullptr,         D && p.two ? D[5] + i : nullptr};
    TV x;
    load(x, X + i);
    group(k, x, Y ? Y + i : nullptr, D ? cols : nullptr, S, L);
  }
  if (i < N) {
    // The last samples, padded with the last one (not stored).
    double xt[L];
    for (int32_t l = 0; l < L; ++l) xt[l] = X[i + (i + l < N ? l : N - 1 - i)];
    double* const cols[6] = {D && D[0] ? D[0] + i : nullptr, D ? D[1] + i : nullptr,
                             D ? D[2] + i : nullptr,         D ? D[3] + i : nullptr,
                             D ? D[4] + i : nullptr,         D && p.two ? D[5] + i : nullptr};
    TV x;
    load(x, xt);
    group(k, x, Y ? Y + i : nullptr, D ? cols : nullptr, S, N - i);
  }
}

// The scan's lattice and its point values (I0 = 1, A = 0): the right box
// ends first, then the left, PAD points beyond either end.
VELMA_LANE void lattice(const TSLITPARAMS& p, double x0, double step, int32_t m, double* T, double* F) {
  for (int32_t j = 0; j < m; ++j) {
    const double t = x0 + (j - PAD) * step;
    T[j] = t + 0.5 * p.a;
    T[m + j] = t - 0.5 * p.a;
  }
  const double unit[6] = {0, 1, p.k1, p.x0, 0, p.two ? p.k2 : 0.0};
  (p.two ? fit::vec::MODEL2 : fit::vec::MODEL1)(T, F, 2 * m, unit);
}

}  // namespace

VELMA_LANE_CLONES void SLIT(const TSLITPARAMS& p, const double* X, int32_t N, double* Y, double* const* D) {
  slitAll(p, X, N, Y, D);
}

VELMA_LANE_CLONES bool SLITSCAN(const TSLITPARAMS& p, const double* X, int32_t N, double* Y) {
  if (N < RUN || N > SCANMAX) return false;
  const double step = (X[N - 1] - X[0]) / (N - 1), astep = std::fabs(step);
  const double wd = 2 * (std::fabs(p.k1) + (p.two ? std::fabs(p.k2) : 0.0)) * astep;
  const double wd2 = wd * wd;
  if (!(astep > 0) || !(RUN * 3.2e-3 * wd2 * wd2 * wd2 * astep <= SCANERROR * p.a)) return false;
  double eta[SCANMAX];
  const double tol = OFFLATTICE * astep;
  int64_t off = 0;  // a count (not a maximum) so that the loop runs in lanes
  for (int32_t k = 0; k < N; ++k) {
    eta[k] = X[k] - (X[0] + k * step);
    off += !(std::fabs(eta[k]) <= tol);
  }
  if (off) return false;
  const int32_t m = N + 2 * PAD;
  double T[2 * (SCANMAX + 2 * PAD)], F[2 * (SCANMAX + 2 * PAD)];
  lattice(p, X[0], step, m, T, F);
  const double *fr = F + PAD, *fl = F + m + PAD;
  // The average's change from sample k − 1 to k.
  double change[SCANMAX];
  change[0] = 0;  // never read: sample 0 starts its run
  const double w = step / (1440 * p.a);
  for (int32_t k = 1; k < N; ++k) {
    const double dr = 11 * (fr[k - 3] + fr[k + 2]) - 93 * (fr[k - 2] + fr[k + 1]) + 802 * (fr[k - 1] + fr[k]);
    const double dl = 11 * (fl[k - 3] + fl[k + 2]) - 93 * (fl[k - 2] + fl[k + 1]) + 802 * (fl[k - 1] + fl[k]);
    change[k] = w * (dr - dl);
  }
  // The closed form at the start of each run (on the lattice), then the
  // runs' sums side by side.
  const int32_t runs = (N + RUN - 1) / RUN;
  double at[SCANMAX / RUN], start[SCANMAX / RUN];
  for (int32_t r = 0; r < runs; ++r) at[r] = X[0] + r * RUN * step;
  slitAll({p.a, 1, p.k1, p.x0, 0, p.k2, p.two}, at, runs, start, nullptr);
  for (int32_t r = 0; r < runs; ++r) Y[static_cast<size_t>(r) * RUN] = start[r];
  if (N == SCANMAX) {
    // Four sums in registers, each waiting only for its own last addition.
    static_assert(SCANMAX == 4 * RUN, "four runs to a full stretch");
    double s0 = start[0], s1 = start[1], s2 = start[2], s3 = start[3];
    for (int32_t i = 1; i < RUN; ++i) {
      Y[i] = s0 += change[i];
      Y[RUN + i] = s1 += change[RUN + i];
      Y[2 * RUN + i] = s2 += change[2 * RUN + i];
      Y[3 * RUN + i] = s3 += change[3 * RUN + i];
    }
  } else {
    for (int32_t r = 0; r < runs; ++r)
      for (int32_t k = r * RUN + 1; k < std::min(N, (r + 1) * RUN); ++k) Y[k] = Y[k - 1] + change[k];
  }
  const double inv = 1 / p.a;
  for (int32_t k = 0; k < N; ++k) Y[k] = p.I0 * (Y[k] + eta[k] * (fr[k] - fl[k]) * inv) + p.A;
  return true;
}

VELMA_LANE_CLONES void SINCOS8(const double* x, double* s, double* c) {
  TV vx, vs, vc;
  load(vx, x);
  vsincos(vx, vs, vc);
  store(s, vs);
  store(c, vc);
}

VELMA_LANE_CLONES void SI8(const double* x, const double* s, const double* c, double* si) {
  TV vx, vs, vc, out;
  load(vx, x);
  load(vs, s);
  load(vc, c);
  vsi(vx, vs, vc, SISERIES(), out);
  store(si, out);
}

}  // namespace fit::aperture::lanes
