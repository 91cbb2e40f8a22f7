// What a finished fit means for the student: standard errors of the fitted
// parameters, the derived distances, the fit quality, the slit width and
// separation from the experiment's wavelength and distance, warnings in plain
// words, the lines shown on the chart and the CSV text written beside a
// picture. No widgets: the window only shows what is computed here.
//
// Standard errors (unweighted least squares, the residual variance estimated
// from the fit itself):
//   s² = SSR / (N − p),  σᵢ = √(Vᵢᵢ · s²)
// with V the inverse normal matrix (JᵀJ)⁻¹ the engine returns, SSR the sum of
// squared residuals at the result, N the samples fitted and p the parameters
// fitted (4 single slit, 5 double slit). Fits of a whole profile widen each σ
// to the sandwich estimate where that is larger (fit/sandwich.h: noise that
// differs from sample to sample, as shot noise does).
//
// Derived values, with first-order error propagation (only k enters):
//   L₁ = π/k₁, σ(L₁) = π·σ(k₁)/k₁²   (mm; likewise L₂ from k₂)
//   b = λ·L·k₁/π, σ(b) = λ·L·σ(k₁)/π (slit width; small-angle Fraunhofer)
//   g = λ·L·k₂/π, σ(g) = λ·L·σ(k₂)/π (slit separation)
// λ in nm and L in mm give b and g in µm after the unit factor 1e-6·1e3.
// σ(b) and σ(g) cover the fit only; λ and L are taken as exact.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <limits>

#include "fit/bounds.h"
#include "fit/model.h"
#include "nlfit/unlfit.h"
#include "nlfit/utypes.h"

namespace fit::fitresult {

// The experiment settings a lab bench can have: outside them a typed λ or L
// gives no b, g (nor λ or L from an edge's w).
constexpr double LAMBDAMIN = 200, LAMBDAMAX = 2000;      // nm
constexpr double DISTANCEMIN = 10, DISTANCEMAX = 20000;  // mm

// More clipped samples than this in a Fit 1 interval give a warning.
constexpr int32_t CLIPWARN = 5;
// R² below this: the model does not describe the picked interval.
constexpr double R2WARN = 0.9;

// One fit result and everything derived from it. Values that cannot be had
// (no σ after a refused fit, no b without λ and L, k₂ of a single-slit fit)
// are NaN.
struct TRESULT {
  TMODEL kind = TMODEL::SINGLE;
  bool fit2 = false;     // double-slit model (kind DOUBLE)
  int side = 0;          // straight edge: +1 light towards larger x, −1 otherwise
  int32_t err = 0;       // engine error state after the fit
  bool valid = false;    // converged and N > p: σ, s, R² are meaningful
  int32_t N = 0, p = 0;  // samples and parameters fitted
  double B[6] = {};      // I0, k1, x0, A, k2 at 1..5 (straight edge: I0, edge, w, A at 1..4)
  double SIGMA[6] = {};  // their standard errors (NaN when not fitted or not valid)
  double SSR = 0, S = 0, R2 = 0;
  double L1 = 0, SL1 = 0, L2 = 0, SL2 = 0;  // mm
  double LAMBDA = 0, DIST = 0;              // settings: nm and mm, 0 = not set
  double BW = 0, SBW = 0, GS = 0, SGS = 0;  // slit width and separation, µm
  // Straight edge: λ = 2w²/L (nm) when L is set, else L = 2w²/λ (mm) when λ
  // is set, with σ = 4w·σ(w)/L (resp. /λ); NaN otherwise.
  double WLAMBDA = std::numeric_limits<double>::quiet_NaN(),
         SWLAMBDA = std::numeric_limits<double>::quiet_NaN();
  double WDIST = std::numeric_limits<double>::quiet_NaN(), SWDIST = std::numeric_limits<double>::quiet_NaN();
  // The noise seen between neighbouring samples (mV, fit/noise.h): the
  // residuals should be as large and no larger; NaN for too few samples.
  double NOISE = std::numeric_limits<double>::quiet_NaN();
  // The readings' step (mV) when they lie on an ADC's lattice (0 when they
  // do not; fit::noise::READINGSTEP).
  double STEP = 0;
  // The residuals' means over runs of neighbouring samples against the
  // noise (fit/noise.h RUNMEANS): z, the runs' RMS mean over its noise, and
  // the samples per run; NaN and 0 for too few samples.
  double RUNZ = std::numeric_limits<double>::quiet_NaN();
  double RUNRATIO = std::numeric_limits<double>::quiet_NaN();
  int32_t RUNLENGTH = 0;
  // The sensor's aperture the model was averaged over (mm); 0: a point sensor.
  // A fitted one has its standard error (NaN otherwise) and says whether it
  // ended on its lower or upper limit (fit::aperture::APERTUREMIN, APERTUREMAX).
  double APERTURE = 0;
  bool APERTUREFITTED = false;
  double SAPERTURE = std::numeric_limits<double>::quiet_NaN();
  bool APERTURELOWER = false, APERTUREUPPER = false;
  int32_t CLIPPED = 0;                  // Fit 1 samples cut at the maximum line
  bool LOWER[6] = {}, UPPER[6] = {};    // parameter ended on (or beyond) a bound
  fit::fitunit::TBOUND BOUNDS[6] = {};  // the bounds the fit ran within
};

// Computes a result from what a fit left behind. F is the model that was
// fitted, X[1..N] and Y[1..N] the data as fitted (Fit 1: clipped), B the
// parameters, V the engine's inverse normal matrix, lastPar 4 or 5, err the
// engine's error state. lambdaNm and distMm are the experiment settings
// (0 or less: not set).
// bounds (1..5) are the bounds the fit ran within, for the bound warnings
// (nullptr: the window's fit bounds).
TRESULT COMPUTE(nlfit::TREGFUNC F, const nlfit::TVECTOR& B, const nlfit::TMATRIX& V, const nlfit::TVECTOR& X,
                const nlfit::TVECTOR& Y, int32_t N, int32_t lastPar, int32_t err, int32_t clipped,
                double lambdaNm, double distMm, const fit::fitunit::TBOUND* bounds = nullptr);
// The same for a model named by its kind (4 parameters, 5 for DOUBLE), the
// model values from F's batch form where given (batch); side
// is the straight edge's lit side; apertureMm the sensor's aperture F is
// averaged over (recorded; F itself reads it from B[0]); apertureFitted: it
// was fitted as well (one parameter more, its σ from V[0][0]).
TRESULT COMPUTE(TMODEL kind, nlfit::TREGFUNC F, const nlfit::TVECTOR& B, const nlfit::TMATRIX& V,
                const nlfit::TVECTOR& X, const nlfit::TVECTOR& Y, int32_t N, int32_t err, int32_t clipped,
                double lambdaNm, double distMm, const fit::fitunit::TBOUND* bounds, int side = 0,
                double apertureMm = 0, bool apertureFitted = false, nlfit::TREGBATCH batch = nullptr);

// Each σ of R at least sigma[k] (k = 1..p; fit/sandwich.h), with the derived
// distances, slit width and separation (λ or L from w) following.
void WIDENSIGMA(TRESULT& r, const double* sigma);

// The slit width and separation of R (straight edge: λ or L from w) for other
// experiment settings (λ in nm, L in mm; 0 or less: not set); everything the
// fit gave stays.
void SETEXPERIMENT(TRESULT& r, double lambdaNm, double distMm);

// A value with its uncertainty, rounded for reporting: σ to two significant
// digits, the value to the same decimal place. 0.00331 and −12.30397 give
// "0.0033" and "-12.3040"; σ 130 and 1234 give "130" and "1230". Plain
// locale texts (the locale's decimal separator and minus sign, no group
// separators).
struct TROUNDED {
  QString value, sigma;
};
TROUNDED ROUNDPAIR(double value, double sigma, const QLocale& loc);

// Lines for the chart below the formula text (HTML with <sub>/<sup>): one per
// fitted parameter with ± σ and unit, L₁ and L₂ beside k₁ and k₂, the quality
// line, and b and g when λ and L are set. Empty when the fit did not finish.
QStringList RESULTLINES(const TRESULT& r, const QLocale& loc);

// The line under the formula of a fit with a sensor aperture, e.g. "Sensor
// aperture 0.50 mm (model averaged over it)", or for a fitted one "Sensor
// aperture 0.512 ± 0.013 mm (fitted; model averaged over it)" (without σ
// when it ended on a limit: "(fitted, on its limit; …)"); empty for a point
// sensor.
QString APERTURELINE(const TRESULT& r, const QLocale& loc);

// Plain-words warnings (HTML), empty when nothing is suspicious.
QStringList WARNINGS(const TRESULT& r, const QLocale& loc);

// The caption line of an exported picture: the measurement's file name (or
// "live measurement" when there is none) and the moment of the export.
QString CAPTION(const QString& measurement, const QDateTime& when);

// CSV text (CR LF line ends, "." decimals, full precision) with one row per
// quantity: name, value, sigma, unit. Every result has the same rows; what
// does not apply is left empty.
QString CSVTEXT(const TRESULT& r, const QString& measurement, const QDateTime& when);

// The pieces of the CSV texts: a number at full precision (17 significant
// digits, "." decimals; empty for NaN), a field quoted when it holds a comma,
// a quote or a line end, and a line of the chart as plain text (HTML tags
// removed, the minus sign as "-").
QString CSVNUMBER(double v);
QString CSVFIELD(const QString& s);
QString PLAINTEXT(const QString& html);

}  // namespace fit::fitresult
