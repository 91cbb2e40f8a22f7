// fresnel-table: writes fresneltable.h and fresneltable.cpp, the built-in
// table of the straight-edge pattern used by the Fresnel overlay.
//
//   fresnel-table <folder>      (the folder is normally the source folder fit/)
//
// Row i (1..450) holds v = 0.02 (i - 151), from -3.00 (deep in the geometric
// shadow) over the shadow edge v = 0 (row 151) to 5.98, and
//   y(v) = (C(v) + 1/2)^2 + (S(v) + 1/2)^2,
// C(v) = int_0^v cos(pi t^2 / 2) dt,  S(v) = int_0^v sin(pi t^2 / 2) dt:
// twice the light intensity behind a straight edge relative to the
// unobstructed intensity (1/2 at the shadow edge, tending to 2 on the lit
// side and to 0 in the shadow). The sensor measures intensity, so this is the
// shape that is laid over a profile.
//
// The Fresnel integrals are computed twice, in long double, by independent
// methods for v = 0, 0.02, ..., 5.98, and the table is written only if they
// agree to 1e-13; C and S are odd, so E(-v) = -E(v) gives the shadow side:
//  1. composite Gauss-Legendre quadrature, 12 nodes on every table step of
//     0.02 (the phase changes by at most 0.38 rad over a step, so the rule is
//     exact far below rounding), summed from 0;
//  2. Taylor stepping of E(v) = C(v) + i S(v): over a step from a to a + d,
//     E(a + d) - E(a) = exp(i pi a^2 / 2) int_0^d g(h) dh with
//     g(h) = exp(i pi (a h + h^2 / 2)), whose power series coefficients follow
//     from g' = i pi (a + h) g:  (n + 1) c[n+1] = i pi (a c[n] + c[n-1]).
// For v <= 2.5 the Maclaurin series of C and S (short enough there to lose no
// digits in long double) is a third check.
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using TReal = long double;
using TCplx = std::complex<TReal>;

const TReal PI = 3.141592653589793238462643383279502884L;
// E is computed at v = 0.02 k for k = 0..STEPS-1; the table takes
// SHADOWROWS rows from the shadow side before v = 0.
constexpr int STEPS = 300;
constexpr int SHADOWROWS = 150;
constexpr int ROWS = SHADOWROWS + STEPS;
constexpr int GLN = 12;

// Nodes and weights of the GLN-point Gauss-Legendre rule on [-1, 1], by
// Newton's method on the Legendre polynomial (three-term recurrence).
void gaussLegendre(TReal x[GLN], TReal w[GLN]) {
  for (int i = 0; i < GLN; ++i) {
    TReal z = std::cos(PI * (i + 0.75L) / (GLN + 0.5L));
    TReal dp = 0;
    for (int it = 0; it < 100; ++it) {
      TReal p0 = 1, p1 = z;
      for (int k = 2; k <= GLN; ++k) {
        const TReal p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      dp = GLN * (z * p1 - p0) / (z * z - 1);
      const TReal step = p1 / dp;
      z -= step;
      if (std::fabs(step) < 1e-30L) break;
    }
    x[i] = z;
    w[i] = 2 / ((1 - z * z) * dp * dp);
  }
}

// E(v_k) for v_k = 0.02 k, k = 0..STEPS-1, by composite Gauss-Legendre.
std::vector<TCplx> byQuadrature() {
  TReal x[GLN], w[GLN];
  gaussLegendre(x, w);
  std::vector<TCplx> e(STEPS);
  TCplx sum = 0;
  e[0] = 0;
  for (int k = 1; k < STEPS; ++k) {
    const TReal a = 0.02L * (k - 1), b = 0.02L * k;
    const TReal mid = (a + b) / 2, half = (b - a) / 2;
    TCplx part = 0;
    for (int j = 0; j < GLN; ++j) {
      const TReal t = mid + half * x[j];
      const TReal phase = PI * t * t / 2;
      part += w[j] * TCplx(std::cos(phase), std::sin(phase));
    }
    sum += half * part;
    e[k] = sum;
  }
  return e;
}

// E(v_k) by Taylor stepping from one table row to the next.
std::vector<TCplx> byTaylorSteps() {
  std::vector<TCplx> e(STEPS);
  const TCplx ipi(0, PI);
  const TReal d = 0.02L;
  TCplx sum = 0;
  e[0] = 0;
  for (int k = 1; k < STEPS; ++k) {
    const TReal a = 0.02L * (k - 1);
    TCplx cPrev = 0, c = 1;  // c[-1], c[0]
    TCplx integral = 0;
    TReal dPow = d;  // d^(n+1)
    // |c[n]| d^n falls at least like (pi a d)^n / n! + (pi d^2 / 2)^(n/2) / (n/2)!:
    // 40 terms leave nothing for a <= 6, d = 0.02. (Terms can be exactly 0
    // for a = 0, so a small term is no reason to stop.)
    for (int n = 0; n < 40; ++n) {
      integral += c * dPow / TReal(n + 1);
      const TCplx cNext = ipi * (a * c + cPrev) / TReal(n + 1);
      cPrev = c;
      c = cNext;
      dPow *= d;
    }
    const TReal phase = PI * a * a / 2;
    sum += TCplx(std::cos(phase), std::sin(phase)) * integral;
    e[k] = sum;
  }
  return e;
}

// E(v) by the Maclaurin series: E(v) = sum_n (i pi / 2)^n v^(2n+1) / (n! (2n+1)).
TCplx byMaclaurin(TReal v) {
  TCplx sum = 0;
  TCplx p = v;  // (i pi/2)^n v^(2n+1) / n!
  for (int n = 0; n < 400; ++n) {
    const TCplx term = p / TReal(2 * n + 1);
    sum += term;
    if (std::abs(term) < 1e-30L && n > 4) break;
    p *= TCplx(0, PI / 2) * v * v / TReal(n + 1);
  }
  return sum;
}

TReal patternValue(const TCplx& e) {
  const TReal c = e.real() + 0.5L, s = e.imag() + 0.5L;
  return c * c + s * s;
}

bool writeText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    return false;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

const char* const BANNER =
    "// Generated by tools/fresnel-table (target fresnel-table, which runs\n"
    "// `fresnel-table-gen <source>/fit`); do not edit by hand.\n"
    "// C and S are computed in long double by composite Gauss-Legendre quadrature\n"
    "// and checked against Taylor stepping and the Maclaurin series.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];

  const std::vector<TCplx> quad = byQuadrature();
  const std::vector<TCplx> taylor = byTaylorSteps();
  TReal worstTaylor = 0, worstSeries = 0;
  for (int k = 0; k < STEPS; ++k) {
    worstTaylor = std::max(worstTaylor, std::abs(quad[k] - taylor[k]));
    const TReal v = 0.02L * k;
    if (v <= 2.5L) worstSeries = std::max(worstSeries, std::abs(quad[k] - byMaclaurin(v)));
  }
  std::fprintf(stderr, "largest difference: Taylor stepping %.3Le, Maclaurin series (v <= 2.5) %.3Le\n",
               worstTaylor, worstSeries);
  if (worstTaylor > 1e-13L || worstSeries > 1e-13L) {
    std::fprintf(stderr, "the methods disagree: no table written\n");
    return 1;
  }

  std::string h = BANNER;
  h += "//\n"
       "// Straight-edge diffraction table: row i (1..ROWS, stored at index i - 1)\n"
       "// holds the Fresnel coordinate v = 0.02 (i - EDGEROW) and\n"
       "//   FRESNELY = (C(v) + 1/2)^2 + (S(v) + 1/2)^2,\n"
       "// C(v) = integral_0^v cos(pi t^2 / 2) dt, S(v) = integral_0^v sin(pi t^2 / 2) dt:\n"
       "// twice the light intensity behind the edge relative to the unobstructed\n"
       "// intensity. v = 0 (row EDGEROW) is the edge of the geometric shadow, where the\n"
       "// value is 1/2; it tends to 2 on the lit side (v > 0) and falls towards 0 in\n"
       "// the shadow (v < 0).\n"
       "#pragma once\n\n"
       "namespace fit::fresneltable {\n\n"
       "constexpr int ROWS = " +
       std::to_string(ROWS) +
       ";\n"
       "constexpr int EDGEROW = " +
       std::to_string(SHADOWROWS + 1) +
       ";         // 1-based row of v = 0\n"
       "extern const double FRESNELX[ROWS];  // v, -3.00 to 5.98 in steps of 0.02\n"
       "extern const double FRESNELY[ROWS];  // pattern value at v\n\n"
       "}  // namespace fit::fresneltable\n";

  std::string c = BANNER;
  c += "#include \"fresneltable.h\"\n\nnamespace fresneltable {\n\n// clang-format off\nconst double "
       "FRESNELX[ROWS] = {\n";
  char buf[64];
  for (int k = 0; k < ROWS; ++k) {
    // v = 0.02 m written as the exact two-decimal number.
    const int m = k - SHADOWROWS, a = m < 0 ? -2 * m : 2 * m;
    std::snprintf(buf, sizeof buf, "%s%s%d.%02d,", k % 10 == 0 ? "    " : " ", m < 0 ? "-" : "", a / 100,
                  a % 100);
    c += buf;
    if (k % 10 == 9) c += "\n";
  }
  c += "};\n\nconst double FRESNELY[ROWS] = {\n";
  for (int k = 0; k < ROWS; ++k) {
    // C and S are odd in v: E(-v) = -E(v).
    const int m = k - SHADOWROWS;
    const TCplx e = m < 0 ? -quad[static_cast<size_t>(-m)] : quad[static_cast<size_t>(m)];
    const double y = static_cast<double>(patternValue(e));
    std::snprintf(buf, sizeof buf, "%s%.17g,", k % 4 == 0 ? "    " : " ", y);
    c += buf;
    if (k % 4 == 3) c += "\n";
  }
  if (ROWS % 4 != 0) c += "\n";
  c += "};\n// clang-format on\n\n}  // namespace fit::fresneltable\n";

  if (!writeText(dir + "/fresneltable.h", h) || !writeText(dir + "/fresneltable.cpp", c)) return 1;
  std::fprintf(stderr, "wrote %s/fresneltable.h and %s/fresneltable.cpp\n", dir.c_str(), dir.c_str());
  return 0;
}
