#include "fit/vec/edgetable.h"

#include <cerf.h>

#include <complex>
#include <vector>

namespace fit::vec::edgetable {

namespace {

using TCplx = std::complex<double>;

TCplx faddeeva(TCplx z) {
  double _Complex c;
  __real__ c = z.real();
  __imag__ c = z.imag();
  const double _Complex r = w_of_z(c);
  return {__real__ r, __imag__ r};
}

std::vector<double> buildNodes() {
  std::vector<double> t;
  t.reserve(static_cast<size_t>(NODES) * NODEWIDTH);
  const TCplx c1(A, A);      // dz/dv
  const TCplx c2 = c1 * c1;  // (dz/dv)²
  for (int32_t k = 0; k < NODES; ++k) {
    const TCplx z = c1 * (static_cast<double>(k) * WSTEP);
    const TCplx w = faddeeva(z);
    const TCplx w1 = -2.0 * z * w + TCplx(0, 2 * RSQPI);
    const TCplx w2 = -2.0 * w - 2.0 * z * w1;
    const TCplx d1 = w1 * c1 * WSTEP, d2 = w2 * c2 * (WSTEP * WSTEP);
    for (double x : {w.real(), w.imag(), d1.real(), d1.imag(), d2.real(), d2.imag()}) t.push_back(x);
  }
  return t;
}

}  // namespace

const double* WNODES() {
  static const std::vector<double> t = buildNodes();
  return t.data();
}

const double* WCOLUMNS() {
  static const std::vector<double> c = [] {
    std::vector<double> c(static_cast<size_t>(NODEWIDTH) * COLUMNSTRIDE, 0.0);
    const double* t = WNODES();
    for (int32_t j = 0; j < NODEWIDTH; ++j)
      for (int32_t k = 0; k < NODES; ++k)
        c[static_cast<size_t>(j * COLUMNSTRIDE + k)] = t[static_cast<size_t>(NODEWIDTH * k + j)];
    return c;
  }();
  return c.data();
}

const TPISERIES& PISERIES() {
  static const TPISERIES p = [] {
    TPISERIES p{};
    const long double pi = 3.141592653589793238462643383279502884L;
    long double term = pi;  // π^(2k+1)/(2k+1)!
    for (int k = 0; k < 9; ++k) {
      p.SN[k] = static_cast<double>(k % 2 ? -term : term);
      term *= pi * pi / ((2 * k + 2) * (2 * k + 3));
    }
    term = 1;  // π^(2k)/(2k)!
    for (int k = 0; k < 9; ++k) {
      p.CS[k] = static_cast<double>(k % 2 ? -term : term);
      term *= pi * pi / ((2 * k + 1) * (2 * k + 2));
    }
    return p;
  }();
  return p;
}

}  // namespace fit::vec::edgetable
