// fitvec: the diffraction models and their derivatives over many samples at
// once, on the widest instruction set the processor has: AVX-512, AVX2
// (with FMA), or plain scalar code with the C library's sin and cos (then
// every value equals the sample-by-sample models in fitunit bit for bit).
// The wide paths form the model values' sin² and cos² with their own
// reduction and polynomial (within a few units in the last place; see
// fitkern.h) and the derivative rows with SLEEF's 1-ULP sincos.
//
// Parameters B[1..5] = I0 (mV), k1 (1/mm), x0 (mm), A (mV), k2 (1/mm), as a
// plain array indexed like the fit's B; x in mm. u = k1·(x − x0) with the
// models' guard: inside |u| < 1e-6, u = +1e-6; v = k2·(x − x0).
//   MODEL1  Y[K] = I0·sin²u/u² + A
//   MODEL2  Y[K] = I0·sin²u/u²·cos²v + A
//   RESID1/RESID2(X, Y, YC, R, N, B): YC[K] as MODEL1/MODEL2 gives it,
//           R[K] = Y[K] − YC[K], and returns the sum of R[K]²: eight running
//           sums from 0, R[K]·R[K] added to sum K mod 8 in order of K (no
//           fused multiply-add), then ((S0+S1)+(S2+S3))+((S4+S5)+(S6+S7))
//   DERIV1  D[1..4][K]: dY/dI0, dY/dk1, dY/dx0, dY/dA of MODEL1
//   DERIV2  D[1..5][K]: the same for MODEL2, and dY/dk2
//
// The straight edge (fit/edgemodel.h), B[1..4] = I0 (mV), edge (mm), w (mm),
// A (mV), SIDE +1 (light towards larger x) or −1, v = SIDE·(x − edge)/w:
//   EDGEMODEL  Y[K] = I0·½[(C(v) + ½)² + (S(v) + ½)²] + A
//   EDGERESID  YC, R and the sum of R² as RESID1 forms them, for EDGEMODEL
//   EDGEDERIV  D[1..4][K]: dY/dI0, dY/dedge, dY/dw, dY/dA
//   EDGEBOX(X, N, B, SIDE, RULE, Y, D): the edge averaged over a box of
//           width B[0] > 0 (mm) centred on x, the sensor's aperture: Y[K]
//           and D[0..4][K] (dY/da, then as EDGEDERIV), each when not null
//   EDGESCREEN(X, Y, N, SIDE, EDGE, W, T, SUMS): the sums of f, f², y, f·y
//           and y² with f the screening intensity from the table T at
//           v = SIDE·(x − EDGE)/W (fit::edgemodel::FASTSUMS), the same bits
//           on every path
// C and S as FRESNELFAST gives them (Faddeeva's w interpolated from the
// table of edgetable.h, the phase from its own sine and cosine of πh), with
// the sample-by-sample model's arithmetic on every path: the values equal
// MODELPLUS/MODELMINUS and DERIVPLUS/DERIVMINUS (see edgekern.h).
// The kernels hold no state and may run on several threads at once.
#pragma once

#include <cstdint>

namespace fit::vec {

enum class TISA : int32_t { SCALAR = 0, AVX2 = 1, AVX512 = 2 };

// True when this build has the path and the processor (and the system) can
// run it. SCALAR is always available.
bool AVAILABLE(TISA ISA);
// The widest available path (found once; the processor does not change).
TISA BEST();
// Short name: "scalar", "avx2", "avx512".
const char* NAME(TISA ISA);

// The rule a box average takes where the box is narrow: POINTS nodes T on
// [−1, 1] with weights W summing to 1; a box of width Δv in v is narrow where
// Δv·(π·|v|max + 2) ≤ REACH and Δv < CLOSED.
struct TBOXRULE {
  const double* T;
  const double* W;
  int32_t POINTS;
  double REACH, CLOSED;
};

// The kernels of one path. A fit names the path it runs on (its state or
// input holds it), so nothing about the choice is kept per process.
struct TKERNELS {
  void (*MODEL1)(const double* X, double* Y, int32_t N, const double* B);
  void (*MODEL2)(const double* X, double* Y, int32_t N, const double* B);
  double (*RESID1)(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B);
  double (*RESID2)(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B);
  void (*DERIV1)(const double* X, int32_t N, const double* B, double* const* D);
  void (*DERIV2)(const double* X, int32_t N, const double* B, double* const* D);
  void (*EDGEMODEL)(const double* X, double* Y, int32_t N, const double* B, int32_t SIDE);
  double (*EDGERESID)(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B,
                      int32_t SIDE);
  void (*EDGEDERIV)(const double* X, int32_t N, const double* B, int32_t SIDE, double* const* D);
  void (*EDGESCREEN)(const double* X, const double* Y, int32_t N, int32_t SIDE, double EDGE, double W,
                     const double* T, double* SUMS);
  void (*EDGEBOX)(const double* X, int32_t N, const double* B, int32_t SIDE, const TBOXRULE& RULE, double* Y,
                  double* const* D);
};
// The kernels of path ISA; the scalar ones when this build lacks it (ask
// AVAILABLE first: a path the processor lacks must not run).
const TKERNELS& KERNELS(TISA ISA);

// The kernels of the widest path.
void MODEL1(const double* X, double* Y, int32_t N, const double* B);
void MODEL2(const double* X, double* Y, int32_t N, const double* B);
double RESID1(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B);
double RESID2(const double* X, const double* Y, double* YC, double* R, int32_t N, const double* B);
void DERIV1(const double* X, int32_t N, const double* B, double* const* D);
void DERIV2(const double* X, int32_t N, const double* B, double* const* D);

}  // namespace fit::vec
