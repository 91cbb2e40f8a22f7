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
#include <vector>

#include "fit/bounds.h"
#include "fit/fitresult.h"
#include "fit/vec/fitvec.h"
#include "nlfit/unlfit.h"
#include "nlfit/utypes.h"
#include "state/measurement.h"

namespace fit::fitunit {

using nlfit::TMATRIX;
using nlfit::TVECTOR;

// REGFUNC2 is the single-slit envelope.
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

// Batch derivatives for the engine (see nlfit::TBATCH), matching DERIVPROC
// and DERIVPROC2. Vectorised (fitvec), equal to the per-sample forms up to
// the last bits of the sine and cosine.
void DERIVBATCH1(const double* X, const double* Y, int32_t N, const TVECTOR& B, double* const* D);
void DERIVBATCH2(const double* X, const double* Y, int32_t N, const TVECTOR& B, double* const* D);
// The batch forms above run on the widest kernel path; these are the forms of
// the single (two false) or double slit on path P, for the engine.
nlfit::TBATCH SLITBATCH(bool two, fit::vec::TISA P);

// A plain-words sentence for an engine error state, empty for success.
QString FITERRTEXT(int32_t err);

// The formula text of a slit fit: HTML lines (sub- and superscripts) for the
// parameters B[1..5], the double slit's with fit2, and the sentence for the
// engine's error state err when it did not succeed.
QStringList FORMULALINES(const double* B, bool fit2, int32_t err);

constexpr double FMAXX1 = 1.22;        // Fresnel table coordinate of the first maximum
constexpr double FMAXX2 = 2.34;        // and of the second
constexpr int32_t FRESNELROWS = 1000;  // most rows of the working table

// The fit of a picked interval and the Fresnel straight-edge match of one
// window: the picks, the samples fitted, the parameters and what the last fit
// did. The window's pick workflows fill it; nothing of it is shared.
class TFitState {
 public:
  TFitState();

  TVECTOR B;                 // parameters, elements 1..5
  TVECTOR XXN, YY;           // positions and intensities of the fitted samples, 1..N
  TMATRIX V;                 // inverse normal matrix from the engine (not shown)
  int32_t NN0 = 0, NN1 = 0;  // fit interval in the sample list, NN0 <= NN1
  double FITXMAX = 0;        // picked centre
  double FITIMAX = 0;        // Fit 1: picked maximum minus background; Fit 2: intensity at the centre
  double FITXMIN = 0;        // picked first minimum (Fit 1) / first dark fringe (Fit 2)
  double FITXMIN2 = 0;       // Fit 2: picked first zero of the envelope
  // The workflow whose model is fitted or matched (at most one is on).
  bool FIT1B = false, FIT2B = false, FRESNELB = false;
  // The engine's error state right after the last fit (0 = converged).
  int32_t FITERR = 0;
  // What the last fit worked on: samples fitted (N), parameters fitted (4 or
  // 5) and, for Fit 1, how many samples were cut to the picked maximum value.
  int32_t FITN = 0, FITNPAR = 0, FITCLIPPED = 0;
  // True (the default): the fit uses the engine's batch forms; false: the
  // per-sample callbacks only (for comparisons).
  bool BATCHFIT = true;
  // The kernel path of the batch forms (the widest the processor has;
  // comparisons and benchmarks pin another).
  fit::vec::TISA KERNELPATH = fit::vec::BEST();
  // The light sensor's aperture (mm) the fits average the models over; 0: a
  // point sensor (the written models).
  double APERTUREMM = 0;
  // The result of the last FITP: σ, s, R², bounds reached, ... (b and g
  // with the λ and L given to it).
  fit::fitresult::TRESULT RESULT;
  // The engine the fits run on (its handles show the last fit's data).
  nlfit::TENGINE ENGINE;

  // Back to the start values: containers sized (B 0..5, XXN and YY
  // 0..20000, V 0..5 x 0..5), picks and results zero, the Fresnel table
  // loaded.
  void RESETFIT();

  // The model the picks choose (FIT2B: the double slit, else the single slit);
  // with a sensor aperture (APERTUREMM > 0 and B[0], where the fit leaves it)
  // the model averaged over it.
  double REGFUNC(double X, const TVECTOR& B) const;

  // Fits the active model (FIT1B or FIT2B) to the samples NN0+1..NN1 of the
  // measurement, starting from B, on ENGINE (fit::fitcore::FITDATA); leaves the
  // result in B, V and RESULT and the engine's error state in FITERR. Fit 1
  // fits the samples above the picked maximum value as cut to it. λ (nm) and
  // L (mm) give b and g in RESULT (0: not set). With APERTUREMM above 0 the
  // models averaged over the sensor's aperture are fitted (B[0] holds it).
  void FITP(const state::TMeasurement& M, double lambdaNm = 0, double distMm = 0);

  // The fit interval from two line positions (mm): NN0 from p1, NN1 from
  // p2, each the sample with the smallest X not below the line, then ordered.
  void GETFITINTERVAL(const state::TMeasurement& M, double p1, double p2);

  // Formula text: HTML lines (sub- and superscripts) for the current result.
  QStringList OVERLAYLINES() const;

  // ----- Fresnel straight-edge pattern -------------------------------------
  std::vector<double> FRESNEL_X, FRESNEL_Y;  // rows 1..FRESNELNUM
  int32_t FRESNELNUM = 0;
  double FRESNELMAX = 0;
  double FRESNELX1 = 0, FRESNELY1 = 0, FRESNELX2 = 0, FRESNELZERO = 0;
  double FRESNELSCALE = 0, FRESNELSHIFT = 0, FRESNELI = 0;

  // Copies the built-in table into the working rows and finds its maximum.
  void LOADFRESNEL();
  // Stretches, shifts and scales the table onto the picks.
  void FRESNELMATCH();
  // Chart point of table row i (1..FRESNELNUM) under the current match.
  double FRESNELPX(int32_t i) const { return FRESNELSCALE * FRESNEL_X[i] - FRESNELSHIFT; }
  double FRESNELPY(int32_t i) const { return FRESNELI * FRESNEL_Y[i] + FRESNELZERO; }
};

}  // namespace fit::fitunit
