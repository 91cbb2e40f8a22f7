// The tables the straight edge's Fresnel integrals are formed from, shared by
// the sample-by-sample model (fit/edgemodel.h) and the batch kernels of every
// instruction-set path (edgekern.h), so that both read the same numbers.
//
// Faddeeva's w along the ray a·(1 + i)·v, v ≥ 0, a = √π/2, where the Fresnel
// integrals take it: W(v) = w(a(1 + i)v) is smooth and does not oscillate
// (the oscillation of C and S is all in exp(iπv²/2)), so it interpolates
// well. Node k (v = k·WSTEP, k = 0..NODES−1) holds W, WSTEP·dW/dv and
// WSTEP²·d²W/dv² from libcerf and w'(z) = −2z·w(z) + 2i/√π,
// w'' = −2w − 2z·w', as NODEWIDTH doubles side by side (real and imaginary
// part of each in turn), so one interpolation reads two neighbouring nodes
// from one place. In between, quintic Hermite interpolation (error below
// 1e-14); beyond WTO (|z| > 40) the asymptotic series of w.
//
// The sine and cosine of πt for |t| ≤ 1/4 come from their Taylor series to
// t¹⁷ and t¹⁶ (remainders below 1e-17), coefficients rounded from long
// double.
//
// Built once on first use, read-only afterwards, safe on any thread.
#pragma once

#include <cstdint>

namespace fit::vec::edgetable {

constexpr double A = 0.88622692545275801364908374167057;      // √π/2
constexpr double RSQPI = 0.56418958354775628694807945156077;  // 1/√π
constexpr double WSTEP = 1.0 / 64, WTO = 32.0;
constexpr int32_t NODES = static_cast<int32_t>(WTO / WSTEP) + 2;
constexpr int32_t NODEWIDTH = 6;  // W, h·W', h²·W'': re, im each

// NODES·NODEWIDTH doubles: node k at WNODES() + NODEWIDTH·k.
const double* WNODES();
// The same numbers by columns, for vector loads of neighbouring nodes:
// column j (0..NODEWIDTH−1) at WCOLUMNS() + j·COLUMNSTRIDE holds element j of
// node 0, 1, …, NODES−1, then 8 zeros (a load of 8 from any node stays
// inside).
constexpr int32_t COLUMNSTRIDE = NODES + 8;
const double* WCOLUMNS();

// The screening table of the normalised intensity F(v) (fit::edgemodel::
// FASTINTENSITY, which builds it): F at v = FASTFROM + i/FASTSTEPS,
// i = 0..FASTSIZE−1, linear in between; beyond it the shadow's asymptote
// 1/(2π²v²) and the plateau 1.
constexpr double FASTFROM = -8.0, FASTTO = 60.0, FASTSTEPS = 256.0;
constexpr int32_t FASTSIZE = static_cast<int32_t>((FASTTO - FASTFROM) * FASTSTEPS) + 2;

// SN[k] = (−1)^k π^(2k+1)/(2k+1)!, CS[k] = (−1)^k π^(2k)/(2k)!, k = 0..8.
struct TPISERIES {
  double SN[9], CS[9];
};
const TPISERIES& PISERIES();

// C(v), S(v) and cos(πv²/2), sin(πv²/2) from the tables above, one
// sample: the model's own arithmetic (fit::edgemodel::FRESNELFAST), which the
// scalar path takes as it is and the wide paths do lane by lane.
void FRESNEL(double v, double& C, double& S, double& c, double& s);

}  // namespace fit::vec::edgetable
