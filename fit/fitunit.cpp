/*
 * Evaluates the slit models and their derivatives, fits them to a picked stretch of a measurement,
 * and turns the outcome into chart text. GETFITINTERVAL picks the samples, then FITP copies them
 * into XXN and YY, fits B through the fit core and derives RESULT from B and V, while OVERLAYLINES
 * formats B and FITERR. The models exist per sample and in batch form, where SLITBATCH ties a
 * batch set to one kernel path. The Fresnel part involves no fit: LOADFRESNEL must have filled the
 * table before FRESNELMATCH lays it over the picks.
 */
#include "fit/fitunit.h"

#include <algorithm>
#include <cmath>

#include "fit/aperture.h"
#include "fit/fitcore.h"
#include "fit/fresneltable.h"
#include "fit/vec/fitvec.h"
#include "nlfit/unlfit.h"
#include "state/measurement.h"
#include "state/numtext.h"

namespace fit::fitunit {

// The centre may lie anywhere on the stage's travel (−250..250 mm) and the
// background anywhere up to the sensor's range, so that ordinary profiles
// (a centre left of 0, a dark background) start inside the box.
const TBOUND BOUNDS[6] = {
    {0, 0},          // unused
    {0.001, 10000},  // I0, mV
    {0, 100},        // k1, 1/mm
    {-250, 250},     // x0, mm
    {0, 10000},      // A, mV
    {0, 100},        // k2, 1/mm
};

TFitState::TFitState() { RESETFIT(); }

// Leaves APERTUREMM, BATCHFIT and KERNELPATH as they are, so the sensor and kernel settings
// survive a reset. The containers are sized for indices from 0, with samples and parameters
// starting at 1.
void TFitState::RESETFIT() {
  nlfit::DIMVECTOR(B, 5);
  nlfit::DIMVECTOR(XXN, 20000);
  nlfit::DIMVECTOR(YY, 20000);
  nlfit::DIMMATRIX(V, 5, 5);
  NN0 = NN1 = 0;
  FITXMAX = FITIMAX = FITXMIN = FITXMIN2 = 0;
  FIT1B = FIT2B = FRESNELB = false;
  FITERR = 0;
  FITN = FITNPAR = FITCLIPPED = 0;
  RESULT = fit::fitresult::TRESULT();
  FRESNELX1 = FRESNELY1 = FRESNELX2 = FRESNELZERO = 0;
  FRESNELSCALE = FRESNELSHIFT = FRESNELI = 0;
  LOADFRESNEL();
}

namespace {
// u = k1·(x − x0), kept out of the removable singularity at 0: inside
// |u| < 1e-6 the model uses u = +1e-6, where sin²u/u² differs from 1 by ~3e-13.
inline double guardedU(double X, const TVECTOR& B) {
  // Without the guard a sample exactly at the centre, or k1 = 0, would give 0/0 in the models and
  // their derivatives.
  double u = B[2] * (X - B[3]);
  if (std::fabs(u) < 1e-6) u = 1e-6;
  return u;
}
}  // namespace

double TFitState::REGFUNC(double X, const TVECTOR& B) const {
  // Both conditions count: APERTUREMM is the setting, B[0] the aperture the last fit left behind.
  // Until a fit has put one there, the point-sensor formula below is used.
  if (APERTUREMM > 0 && B[0] > 0)
    return fit::aperture::MODELFUNC(FIT2B ? fit::TMODEL::DOUBLE : fit::TMODEL::SINGLE)(X, B);
  const double u = guardedU(X, B);
  const double s = std::sin(u);
  double y = B[1] * s * s / u / u;
  if (FIT2B) {
    // v needs no guard, because the cosine is never divided by it.
    const double v = B[5] * (X - B[3]);
    const double c = std::cos(v);
    y = y * c * c;
  }
  return y + B[4];
}

double REGFUNC2(double X, const TVECTOR& B) {
  const double u = guardedU(X, B);
  const double s = std::sin(u);
  return B[1] * s * s / u / u + B[4];
}

double MODEL1(double X, const TVECTOR& B) { return REGFUNC2(X, B); }

double MODEL2(double X, const TVECTOR& B) {
  const double u = guardedU(X, B);
  const double s = std::sin(u);
  double y = B[1] * s * s / u / u;
  const double v = B[5] * (X - B[3]);
  const double c = std::cos(v);
  y = y * c * c;
  return y + B[4];
}

void DERIVPROC(double X, double, const TVECTOR& B, TVECTOR& D) {
  const double u = guardedU(X, B);
  const double s = std::sin(u), c = std::cos(u);
  const double S = s * s / (u * u);
  const double dS = 2 * s * c / (u * u) - 2 * s * s / (u * u * u);
  D[1] = S;
  D[2] = (X - B[3]) * B[1] * dS;
  D[3] = -B[2] * B[1] * dS;
  D[4] = 1.0;
}

void DERIVPROC2(double X, double, const TVECTOR& B, TVECTOR& D) {
  const double u = guardedU(X, B);
  const double v = B[5] * (X - B[3]);
  const double s = std::sin(u), c = std::cos(u);
  const double sv = std::sin(v), cv = std::cos(v);
  const double Y1 = s * s / (u * u);
  const double Y2 = cv * cv;
  const double DY1 = 2 * s * c / (u * u) - 2 * s * s / (u * u * u);
  // Derivative of cos²v by v; Y1 and Y2 are the envelope and fringe factors.
  const double DY2 = -2 * sv * cv;
  D[1] = Y1 * Y2;
  D[2] = B[1] * (X - B[3]) * DY1 * Y2;
  // x0 shifts the envelope and the fringes together, so the product rule gives two terms here,
  // whereas k1 and k2 each act on one factor.
  D[3] = -B[1] * (B[2] * DY1 * Y2 + B[5] * Y1 * DY2);
  D[4] = 1.0;
  D[5] = B[1] * (X - B[3]) * Y1 * DY2;
}

namespace {

// The batch forms on one kernel path, as plain functions for the engine.
template <fit::vec::TISA P>
void regbatch1(const double* X, double* Y, int32_t N, const TVECTOR& B) {
  // data() points at element 0, so the parameters keep their numbers 1..5 in the kernel.
  fit::vec::KERNELS(P).MODEL1(X, Y, N, B.data());
}
template <fit::vec::TISA P>
void regbatch2(const double* X, double* Y, int32_t N, const TVECTOR& B) {
  fit::vec::KERNELS(P).MODEL2(X, Y, N, B.data());
}
template <fit::vec::TISA P>
double resbatch1(const double* X, const double* Y, double* YC, double* R, int32_t N, const TVECTOR& B) {
  return fit::vec::KERNELS(P).RESID1(X, Y, YC, R, N, B.data());
}
template <fit::vec::TISA P>
double resbatch2(const double* X, const double* Y, double* YC, double* R, int32_t N, const TVECTOR& B) {
  return fit::vec::KERNELS(P).RESID2(X, Y, YC, R, N, B.data());
}
template <fit::vec::TISA P>
void derivbatch1(const double* X, const double*, int32_t N, const TVECTOR& B, double* const* D) {
  fit::vec::KERNELS(P).DERIV1(X, N, B.data(), D);
}
template <fit::vec::TISA P>
void derivbatch2(const double* X, const double*, int32_t N, const TVECTOR& B, double* const* D) {
  fit::vec::KERNELS(P).DERIV2(X, N, B.data(), D);
}

// With the path as a template argument each form is an ordinary function without captured state.
// The order in the braces is model, derivatives, residuals.
template <fit::vec::TISA P>
nlfit::TBATCH slitBatch(bool two) {
  return two ? nlfit::TBATCH{regbatch2<P>, derivbatch2<P>, resbatch2<P>}
             : nlfit::TBATCH{regbatch1<P>, derivbatch1<P>, resbatch1<P>};
}

}  // namespace

// Turns the run-time path into the compile-time one; a value other than AVX512 or AVX2 gets the
// scalar forms.
nlfit::TBATCH SLITBATCH(bool two, fit::vec::TISA P) {
  switch (P) {
    case fit::vec::TISA::AVX512: return slitBatch<fit::vec::TISA::AVX512>(two);
    case fit::vec::TISA::AVX2: return slitBatch<fit::vec::TISA::AVX2>(two);
    default: return slitBatch<fit::vec::TISA::SCALAR>(two);
  }
}

void REGBATCHM1(const double* X, double* Y, int32_t N, const TVECTOR& B) {
  fit::vec::MODEL1(X, Y, N, B.data());
}

void REGBATCHM2(const double* X, double* Y, int32_t N, const TVECTOR& B) {
  fit::vec::MODEL2(X, Y, N, B.data());
}

double RESBATCHM1(const double* X, const double* Y, double* YC, double* R, int32_t N, const TVECTOR& B) {
  return fit::vec::RESID1(X, Y, YC, R, N, B.data());
}

double RESBATCHM2(const double* X, const double* Y, double* YC, double* R, int32_t N, const TVECTOR& B) {
  return fit::vec::RESID2(X, Y, YC, R, N, B.data());
}

void DERIVBATCH1(const double* X, const double*, int32_t N, const TVECTOR& B, double* const* D) {
  fit::vec::DERIV1(X, N, B.data(), D);
}

void DERIVBATCH2(const double* X, const double*, int32_t N, const TVECTOR& B, double* const* D) {
  fit::vec::DERIV2(X, N, B.data(), D);
}

void TFitState::FITP(const state::TMeasurement& M, double lambdaNm, double distMm) {
  // Sample NN0 itself is left out: NN0 = 10 and NN1 = 15 fit the five samples 11..15.
  const int32_t N = NN1 - NN0;
  FITCLIPPED = 0;
  for (int32_t i = 1; i <= N; ++i) {
    XXN[i] = M.DATA_LIST[NN0 + i].X;
    YY[i] = M.DATA_LIST[NN0 + i].I;
    // Fit 1 clips the data at the picked maximum value.
    if (FIT1B && M.DATA_LIST[NN0 + i].I > FITIMAX + B[4]) {
      // FITIMAX is measured from the background, so B[4] is added to get the reading's level: with
      // 80 and 5, a reading of 90 is fitted as 85. This must happen before the fit, which changes
      // B[4].
      YY[i] = FITIMAX + B[4];
      ++FITCLIPPED;
    }
  }
  const int32_t lastPar = FIT2B ? 5 : 4;
  FITN = N;
  FITNPAR = lastPar;
  // With no model chosen only the engine's error state is taken over; B, V and RESULT keep their
  // earlier contents.
  if (!FIT1B && !FIT2B) {
    FITERR = nlfit::MATHERR();
    return;
  }
  // The fit core on this state's own engine, on the samples in place.
  const fit::TMODEL kind = FIT1B ? fit::TMODEL::SINGLE : fit::TMODEL::DOUBLE;
  const double aperture = APERTUREMM > 0 ? APERTUREMM : 0;
  FITERR = fit::fitcore::FITDATA(kind, XXN, YY, N, B, V, BOUNDS, BATCHFIT, KERNELPATH, ENGINE, 1,
                                 fit::fitcore::FITTOL, aperture);
  // Uses the same model, path and aperture as the fit, so that the quality figures belong to the
  // curve that was fitted.
  const nlfit::TBATCH forms = fit::fitcore::FORMS(kind, 1, KERNELPATH, aperture, BATCHFIT);
  RESULT =
      fit::fitresult::COMPUTE(kind, fit::fitcore::MODELFUNC(kind, 1, aperture), B, V, XXN, YY, FITN, FITERR,
                              FITCLIPPED, lambdaNm, distMm, nullptr, 0, aperture, false, forms.REGBATCH);
  // Comes after COMPUTE, since it works on the standard errors already in RESULT.
  fit::fitcore::WIDENSIGMA(kind, 1, BATCHFIT, KERNELPATH, XXN, YY, N, B, V, RESULT, aperture);
}

void TFitState::GETFITINTERVAL(const state::TMeasurement& M, double p1, double p2) {
  // Each line picks the sample the position read-out would show.
  NN0 = M.GETPOS_AT(p1);
  NN1 = M.GETPOS_AT(p2);
  // The two lines may be given in either order, and FITP relies on NN0 <= NN1 for its sample
  // count.
  if (NN1 < NN0) std::swap(NN0, NN1);
}

QString FITERRTEXT(int32_t err) {
  switch (err) {
    case nlfit::OPTOK: return QString();
    case nlfit::MATERRDIM: return QStringLiteral("No fit: too few samples in the interval");
    case nlfit::NLNULLPAR: return QStringLiteral("No fit: a starting value is zero");
    case nlfit::NLMAXPAR: return QStringLiteral("No fit: too many parameters");
    case nlfit::OPTSING: return QStringLiteral("Fit failed: singular system (a parameter has no effect)");
    case nlfit::OPTNONCONV: return QStringLiteral("Fit did not converge");
    case nlfit::OPTBIGLAMBDA: return QStringLiteral("Fit stopped: no improvement possible");
    default: return QStringLiteral("Fit failed (error %1)").arg(err);
  }
}

QStringList FORMULALINES(const double* B, bool fit2, int32_t err) {
  // A k near zero would make the distance blow up, so 1.0 is shown instead; k1 = 2 gives 1.57 mm.
  // B[5] is read even for a single slit, so the array must reach that far.
  const double L1 = B[2] > 1e-6 ? M_PI / B[2] : 1.0;
  const double L2 = B[5] > 1e-6 ? M_PI / B[5] : 1.0;
  const double I0 = B[1];
  auto num = [](double v) { return state::numtext::GENERAL(v, 3); };
  const QString SK1 = QStringLiteral("k<sub>1</sub>(x-x<sub>0</sub>)");
  const QString SK2 = QStringLiteral("k<sub>2</sub>(x-x<sub>0</sub>)");
  QStringList lines;
  QString formula = QStringLiteral("I(x)=I<sub>0</sub>sin <sup>2</sup> (") + SK1 + QStringLiteral(")/(") +
                    SK1 + QStringLiteral(")<sup>2</sup>");
  if (fit2) formula += QStringLiteral("cos <sup>2</sup> (") + SK2 + QStringLiteral(")");
  lines << formula;
  lines << QStringLiteral("I<sub>0</sub>=") + num(I0) + QStringLiteral(",  k<sub>1</sub>=") + num(B[2]) +
               QStringLiteral(" mm<sup>-1</sup>, ") + QStringLiteral("  L<sub>1</sub>=") + num(L1) +
               QStringLiteral(" mm");
  if (fit2)
    lines << QStringLiteral("k<sub>2</sub>=") + num(B[5]) + QStringLiteral(" mm<sup>-1</sup>, ") +
                 QStringLiteral("  L<sub>2</sub>=") + num(L2) + QStringLiteral(" mm");
  lines << QStringLiteral("x<sub>0</sub>=") + num(B[3]) + QStringLiteral(" mm");
  // A fit the engine refused or did not finish says so in plain words.
  const QString text = FITERRTEXT(err);
  if (!text.isEmpty()) lines << text;
  return lines;
}

QStringList TFitState::OVERLAYLINES() const { return FORMULALINES(B.data(), FIT2B, FITERR); }

void TFitState::LOADFRESNEL() {
  FRESNELNUM = fit::fresneltable::ROWS;
  FRESNEL_X.assign(FRESNELNUM + 1, 0.0);
  FRESNEL_Y.assign(FRESNELNUM + 1, 0.0);
  FRESNELMAX = 0;
  for (int32_t i = 1; i <= FRESNELNUM; ++i) {
    // The built-in table counts from 0, the working rows from 1; row 0 stays zero.
    FRESNEL_X[i] = fit::fresneltable::FRESNELX[i - 1];
    FRESNEL_Y[i] = fit::fresneltable::FRESNELY[i - 1];
    if (FRESNEL_Y[i] > FRESNELMAX) FRESNELMAX = FRESNEL_Y[i];
  }
}

// Solves for the straight line that puts table coordinates 1.22 and 2.34 on the two picked maxima.
// Picks at 3 and 5.24 give scale 2 and shift −0.56, and FRESNELPX then returns 2 · 1.22 + 0.56 =
// 3. The picks must differ from each other, and a second one left of the first gives a negative
// scale, which mirrors the pattern.
void TFitState::FRESNELMATCH() {
  FRESNELSCALE = (FRESNELX1 - FRESNELX2) / (FMAXX1 - FMAXX2);
  // Makes the table's highest value land on FRESNELY1 once FRESNELPY adds FRESNELZERO back.
  FRESNELI = (FRESNELY1 - FRESNELZERO) / FRESNELMAX;
  FRESNELSHIFT = FRESNELSCALE * FMAXX1 - FRESNELX1;
}

}  // namespace fit::fitunit
