// Diffraction models, their derivatives, the fit of a picked interval, the
// Fresnel straight-edge match and the formula text drawn on the chart.
//
// Models (x in mm, intensities in mV):
//   single slit  I(x) = I0 · sin²u/u² + A,           u = k1·(x − x0)
//   double slit  I(x) = I0 · sin²u/u² · cos²v + A,   v = k2·(x − x0)
// Parameters B[1..5] = I0, k1, x0, A, k2.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "nlfit/utypes.h"

namespace unlfit {
class TENGINE;
}  // namespace unlfit

namespace fitunit {

using utypes::TMATRIX;
using utypes::TVECTOR;

// Fit state, shared with the workflows of the main window.
extern TVECTOR B;         // parameters, elements 1..5
extern TVECTOR XXN, YY;   // positions and intensities of the fitted samples, 1..N
extern TMATRIX V;         // inverse normal matrix from the engine (not shown)
extern int32_t NN0, NN1;  // fit interval in the sample list, NN0 <= NN1
extern double FITXMAX;    // picked centre
extern double FITIMAX;    // Fit 1: picked maximum minus background; Fit 2: intensity at the centre
extern double FITXMIN;    // picked first minimum (Fit 1) / first dark fringe (Fit 2)
extern double FITXMIN2;   // Fit 2: picked first zero of the envelope
extern bool FIT1B, FIT2B, FRESNELB;
// The engine's error state right after the last fit (0 = converged).
extern int32_t FITERR;
// What the last fit worked on: samples fitted (N), parameters fitted (4 or 5)
// and, for Fit 1, how many samples were cut to the picked maximum value.
extern int32_t FITN, FITNPAR, FITCLIPPED;

// Parameter bounds used by every fit, index 1..5.
struct TBOUND {
  double lower, upper;
};
extern const TBOUND BOUNDS[6];

// Creates the fit containers (B 0..5, XXN and YY 0..20000, V 0..5 x 0..5).
void INITFIT();
// Back to the start values (tests).
void RESETFIT();

// REGFUNC is the model the window's fit works on (FIT2B chooses it);
// REGFUNC2 is the single-slit envelope.
double REGFUNC(double X, const TVECTOR& B);
double REGFUNC2(double X, const TVECTOR& B);
// The two models by name, reading no fit state: MODEL1 the single slit (the
// same as REGFUNC2), MODEL2 the double slit; and their batch forms.
double MODEL1(double X, const TVECTOR& B);
double MODEL2(double X, const TVECTOR& B);
void REGBATCHM1(const double* X, double* Y, int32_t N, const TVECTOR& B);
void REGBATCHM2(const double* X, double* Y, int32_t N, const TVECTOR& B);
double RESBATCHM1(const double* X, const double* Y, double* YC, double* R, int32_t N, const TVECTOR& B);
double RESBATCHM2(const double* X, const double* Y, double* YC, double* R, int32_t N, const TVECTOR& B);
void DERIVPROC(double X, double Y, const TVECTOR& B, TVECTOR& D);
void DERIVPROC2(double X, double Y, const TVECTOR& B, TVECTOR& D);

// Batch forms of the models for the engine (see unlfit::TBATCH): REGBATCH
// and RESBATCH follow FIT2B like REGFUNC; DERIVBATCH1/2 match
// DERIVPROC/DERIVPROC2. Vectorised (fitvec), equal to the per-sample forms
// up to the last bits of the sine and cosine.
void REGBATCH(const double* X, double* Y, int32_t N, const TVECTOR& B);
double RESBATCH(const double* X, const double* Y, double* YC, double* R, int32_t N, const TVECTOR& B);
void DERIVBATCH1(const double* X, const double* Y, int32_t N, const TVECTOR& B, double* const* D);
void DERIVBATCH2(const double* X, const double* Y, int32_t N, const TVECTOR& B, double* const* D);

// True (the default): FITP gives the engine the batch forms; false: the
// per-sample callbacks only (for comparisons).
extern bool BATCHFIT;

// Fits the active model (FIT1B or FIT2B) to the samples NN0+1..NN1 of the
// sample list, starting from B; leaves the result in B and the engine's error
// state in FITERR. The window's face of fitcore::FITDATA, on an engine of
// its own; with ENGINE, on that one (tests and benchmarks look into it).
void FITP();
void FITP(unlfit::TENGINE& ENGINE);

// The fit interval from two line positions (mm): NN0 from p1, NN1 from p2,
// each the sample with the smallest X not below the line, then ordered.
void GETFITINTERVAL(double p1, double p2);

// A plain-words sentence for an engine error state, empty for success.
QString FITERRTEXT(int32_t err);

// Formula text: HTML lines (sub- and superscripts) for the current result.
QStringList OVERLAYLINES();

// ----- Fresnel straight-edge pattern ---------------------------------------
extern double FRESNEL_X[1001], FRESNEL_Y[1001];
extern int32_t FRESNELNUM;
extern double FRESNELMAX;
constexpr double FMAXX1 = 1.22;  // table coordinate of the first maximum
constexpr double FMAXX2 = 2.34;  // and of the second
extern double FRESNELX1, FRESNELY1, FRESNELX2, FRESNELZERO;
extern double FRESNELSCALE, FRESNELSHIFT, FRESNELI;

// Copies the built-in table into the working arrays and finds its maximum.
void LOADFRESNEL();
// Stretches, shifts and scales the table onto the picks.
void FRESNELMATCH();
// Chart point of table row i (1..FRESNELNUM) under the current match.
inline double FRESNELPX(int32_t i) { return FRESNELSCALE * FRESNEL_X[i] - FRESNELSHIFT; }
inline double FRESNELPY(int32_t i) { return FRESNELI * FRESNEL_Y[i] + FRESNELZERO; }

}  // namespace fitunit
