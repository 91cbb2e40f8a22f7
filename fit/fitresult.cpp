#include "fit/fitresult.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "fit/aperture.h"
#include "fit/fitunit.h"
#include "fit/noise.h"
#include "state/numtext.h"

namespace fit::fitresult {

namespace {

constexpr double QNAN = std::numeric_limits<double>::quiet_NaN();

// Names and units of the parameters 1..5, for the chart (HTML) and the CSV.
struct TPARAM {
  const char* html;
  const char* csv;
  const char* unitHtml;
  const char* unitCsv;
};
const TPARAM PARAMS[6] = {
    {"", "", "", ""},
    {"I<sub>0</sub>", "I0", "mV", "mV"},
    {"k<sub>1</sub>", "k1", "mm<sup>\u22121</sup>", "1/mm"},
    {"x<sub>0</sub>", "x0", "mm", "mm"},
    {"A", "A", "mV", "mV"},
    {"k<sub>2</sub>", "k2", "mm<sup>\u22121</sup>", "1/mm"},
};
// The straight edge's parameters 1..4.
const TPARAM EDGEPARAMS[5] = {
    {"", "", "", ""},
    {"I<sub>0</sub>", "I0", "mV", "mV"},
    {"edge", "edge", "mm", "mm"},
    {"w", "w", "mm", "mm"},
    {"A", "A", "mV", "mV"},
};

const TPARAM& param(const TRESULT& r, int k) { return r.kind == TMODEL::EDGE ? EDGEPARAMS[k] : PARAMS[k]; }

QString html(const char* s) { return QString::fromUtf8(s); }

// The locale's minus written as the typographic minus sign on the chart.
QString displayMinus(QString s, const QLocale& loc) {
  // Only a leading minus is replaced; one further inside, as in an exponent, stays.
  const QString minus = loc.negativeSign();
  if (s.startsWith(minus)) s.replace(0, minus.size(), QStringLiteral("\u2212"));
  return s;
}

// "name = value ± sigma unit" with the rounding rule.
QString valueLine(const QString& name, double value, double sigma, const QString& unit, const QLocale& loc) {
  const TROUNDED t = ROUNDPAIR(value, sigma, loc);
  return name + QStringLiteral(" = ") + displayMinus(t.value, loc) + QStringLiteral(" \u00B1 ") + t.sigma +
         QStringLiteral(" ") + unit;
}

// Drops a minus in front of a text that rounded to zero ("-0.00" -> "0.00").
QString noNegativeZero(const QString& s, const QLocale& loc) {
  // A digit from 1 to 9 proves the number is not zero: "-0.30" returns here unchanged, while
  // "-0.00" passes the loop and loses its minus.
  for (const QChar c : s)
    if (c.isDigit() && c != QLatin1Char('0')) return s;
  QString t = s;
  if (t.startsWith(loc.negativeSign())) t.remove(0, loc.negativeSign().size());
  return t;
}

// v rounded to `digits` significant digits in fixed notation, trailing zeros
// kept (0.3 with 3 digits is "0.300", 1234.5 is "1230"); 0 is "0". loc
// writes no group separators.
QString significant(double v, int digits, const QLocale& loc) {
  if (!std::isfinite(v)) return QStringLiteral("?");
  // The logarithm of 0 is minus infinity, so zero has to leave before the decimal places are
  // worked out.
  if (v == 0) return QStringLiteral("0");
  // Decimal places for the digits; the rounded value decides (9.996 -> 10.0).
  int d = digits - 1 - static_cast<int>(std::floor(std::log10(std::fabs(v))));
  // 9.996 with 3 digits starts at d = 2; 999.6 rounds to 1000, which has a digit too many, so d
  // drops to 1.
  if (std::round(std::fabs(v) * std::pow(10.0, d)) >= std::pow(10.0, digits)) --d;
  if (d >= 0) return loc.toString(v, 'f', d);
  // 1234.5 with 3 digits gives d = -1 and a step of 10; 123.45 rounds to 123 steps, written as
  // 1230.
  const double step = std::pow(10.0, -d);
  return loc.toString(std::round(v / step) * step, 'f', 0);
}

}  // namespace

TRESULT COMPUTE(nlfit::TREGFUNC F, const nlfit::TVECTOR& B, const nlfit::TMATRIX& V, const nlfit::TVECTOR& X,
                const nlfit::TVECTOR& Y, int32_t N, int32_t lastPar, int32_t err, int32_t clipped,
                double lambdaNm, double distMm, const fit::fitunit::TBOUND* bounds) {
  return COMPUTE(lastPar == 5 ? TMODEL::DOUBLE : TMODEL::SINGLE, F, B, V, X, Y, N, err, clipped, lambdaNm,
                 distMm, bounds);
}

namespace {

// Distances from the wavenumbers with their σ; a wavenumber of 1e-6 or less
// has none.
void distances(TRESULT& r) {
  auto distance = [](double k, double sk, double& L, double& sL) {
    if (k > 1e-6) {
      L = M_PI / k;
      sL = M_PI * sk / (k * k);
    }
  };
  if (r.kind != TMODEL::EDGE) distance(r.B[2], r.SIGMA[2], r.L1, r.SL1);
  if (r.fit2) distance(r.B[5], r.SIGMA[5], r.L2, r.SL2);
}

}  // namespace

TRESULT COMPUTE(TMODEL kind, nlfit::TREGFUNC F, const nlfit::TVECTOR& B, const nlfit::TMATRIX& V,
                const nlfit::TVECTOR& X, const nlfit::TVECTOR& Y, int32_t N, int32_t err, int32_t clipped,
                double lambdaNm, double distMm, const fit::fitunit::TBOUND* bounds, int side,
                double apertureMm, bool apertureFitted, nlfit::TREGBATCH batch) {
  if (!bounds) bounds = fit::fitunit::BOUNDS;
  const int32_t lastPar = kind == TMODEL::DOUBLE ? 5 : 4;
  TRESULT r;
  r.kind = kind;
  r.fit2 = kind == TMODEL::DOUBLE;
  r.side = kind == TMODEL::EDGE ? side : 0;
  r.err = err;
  r.N = N;
  r.p = lastPar;
  r.CLIPPED = clipped;
  // A fitted aperture may end at 0 or below (the engine's last step is not
  // held to the bounds): the point sensor's limit, on the lower limit.
  r.APERTURE = apertureMm > 0 ? apertureMm : 0;
  r.APERTUREFITTED = apertureFitted;
  // Parameters the fit placed: a fitted aperture is one more.
  const int32_t placed = lastPar + (r.APERTUREFITTED ? 1 : 0);
  if (r.APERTUREFITTED) {
    const double tol = 1e-6 * (fit::aperture::APERTUREMAX - fit::aperture::APERTUREMIN);
    r.APERTURELOWER = r.APERTURE <= fit::aperture::APERTUREMIN + tol;
    r.APERTUREUPPER = r.APERTURE >= fit::aperture::APERTUREMAX - tol;
  }
  for (int k = 1; k <= 5; ++k) {
    r.B[k] = k <= lastPar ? B[k] : QNAN;
    r.SIGMA[k] = QNAN;
  }
  r.SSR = r.S = r.R2 = QNAN;
  r.L1 = r.SL1 = r.L2 = r.SL2 = QNAN;
  r.BW = r.SBW = r.GS = r.SGS = QNAN;

  // Bounds: a parameter within a millionth of its box width of a bound (or
  // beyond it) was stopped there, not placed by the data.
  for (int k = 1; k <= lastPar; ++k) {
    const fit::fitunit::TBOUND& bd = bounds[k];
    r.BOUNDS[k] = bd;
    const double tol = 1e-6 * (bd.upper - bd.lower);
    r.LOWER[k] = B[k] <= bd.lower + tol;
    r.UPPER[k] = B[k] >= bd.upper - tol;
  }

  r.valid = err == nlfit::OPTOK && N > placed && !V.empty();
  if (r.valid) {
    double ssr = 0, mean = 0;
    nlfit::TVECTOR res;
    nlfit::DIMVECTOR(res, N);
    // The model values (the batch form's where given), then the residuals.
    if (batch)
      batch(&X[1], &res[1], N, B);
    else
      for (int32_t i = 1; i <= N; ++i) res[i] = F(X[i], B);
    for (int32_t i = 1; i <= N; ++i) {
      res[i] = Y[i] - res[i];
      ssr += res[i] * res[i];
      mean += Y[i];
    }
    mean /= N;
    double sst = 0;
    for (int32_t i = 1; i <= N; ++i) sst += (Y[i] - mean) * (Y[i] - mean);
    const double s2 = ssr / (N - placed);
    r.SSR = ssr;
    r.S = std::sqrt(s2);
    r.R2 = sst > 0 ? 1.0 - ssr / sst : QNAN;
    for (int k = 1; k <= lastPar; ++k) {
      const double vkk = V[k][k];
      r.SIGMA[k] = vkk >= 0 ? std::sqrt(vkk * s2) : QNAN;
    }
    if (r.APERTUREFITTED) r.SAPERTURE = V[0][0] >= 0 ? std::sqrt(V[0][0] * s2) : QNAN;
    // The noise between neighbouring samples (NEIGHBOURNOISE) comes with the runs.
    const fit::noise::TRUNMEANS runs = fit::noise::RUNMEANS(X, Y, res, N);
    r.NOISE = runs.noise;
    r.STEP = fit::noise::READINGSTEP(&Y[1], static_cast<size_t>(N));
    r.RUNZ = runs.z;
    r.RUNRATIO = runs.ratio;
    r.RUNLENGTH = runs.run;
  }

  distances(r);
  SETEXPERIMENT(r, lambdaNm, distMm);
  return r;
}

void WIDENSIGMA(TRESULT& r, const double* sigma) {
  if (!r.valid) return;
  bool wider = false;
  for (int k = 1; k <= r.p; ++k)
    if (sigma[k] > r.SIGMA[k]) {
      r.SIGMA[k] = sigma[k];
      wider = true;
    }
  if (!wider) return;
  distances(r);
  SETEXPERIMENT(r, r.LAMBDA, r.DIST);
}

void SETEXPERIMENT(TRESULT& r, double lambdaNm, double distMm) {
  r.LAMBDA = lambdaNm > 0 ? lambdaNm : 0;
  r.DIST = distMm > 0 ? distMm : 0;
  r.BW = r.SBW = r.GS = r.SGS = QNAN;
  r.WLAMBDA = r.SWLAMBDA = r.WDIST = r.SWDIST = QNAN;
  if (r.kind == TMODEL::EDGE) {
    // w² = λL/2: λ (nm) from L (mm), or L from λ; 1 mm = 1e6 nm.
    const double w = r.B[3], sw = r.SIGMA[3];
    if (r.DIST > 0) {
      r.WLAMBDA = 2 * w * w / r.DIST * 1e6;
      r.SWLAMBDA = 4 * w * sw / r.DIST * 1e6;
    } else if (r.LAMBDA > 0) {
      r.WDIST = 2 * w * w / (r.LAMBDA * 1e-6);
      r.SWDIST = 4 * w * sw / (r.LAMBDA * 1e-6);
    }
    return;
  }
  if (r.LAMBDA > 0 && r.DIST > 0) {
    // λ·L/π in µm·mm: nm -> mm is 1e-6, mm -> µm is 1e3.
    const double f = r.LAMBDA * 1e-6 * r.DIST / M_PI * 1e3;
    r.BW = f * r.B[2];
    r.SBW = f * r.SIGMA[2];
    if (r.fit2) {
      r.GS = f * r.B[5];
      r.SGS = f * r.SIGMA[5];
    }
  }
}

TROUNDED ROUNDPAIR(double value, double sigma, const QLocale& baseLoc) {
  QLocale loc = baseLoc;
  loc.setNumberOptions(QLocale::OmitGroupSeparator);
  TROUNDED t;
  if (!std::isfinite(value)) {
    t.value = QStringLiteral("?");
    t.sigma = QStringLiteral("?");
    return t;
  }
  if (!std::isfinite(sigma) || sigma <= 0) {
    // No usable uncertainty: six significant digits, σ as far as known.
    t.value = loc.toString(value, 'g', 6);
    // A σ of exactly 0 is shown as 0; a negative, infinite or NaN one is shown as unknown.
    t.sigma = sigma == 0 ? QStringLiteral("0") : QStringLiteral("?");
    return t;
  }
  // Decimal places that leave σ with two significant digits (negative: the
  // value is rounded to tens, hundreds, ...). The logarithm only guesses;
  // the rounded σ decides (0.0995 rounds to 0.10, not 0.100).
  int d = 1 - static_cast<int>(std::floor(std::log10(sigma)));
  // σ = 0.0996 gives the guess d = 3 and s = 100, so one place is dropped and σ reads 0.10. The
  // opposite correction covers a logarithm that came out too high next to a power of ten.
  const double s = std::round(sigma * std::pow(10.0, d));
  if (s >= 100)
    --d;
  else if (s < 10)
    ++d;
  if (d >= 0) {
    t.value = loc.toString(value, 'f', d);
    t.sigma = loc.toString(sigma, 'f', d);
  } else {
    // σ = 130 gives d = -1 and a step of 10, so 1234 is rounded to 123 steps and printed as 1230.
    const double step = std::pow(10.0, -d);
    t.value = loc.toString(std::round(value / step) * step, 'f', 0);
    t.sigma = loc.toString(std::round(sigma / step) * step, 'f', 0);
  }
  // -0.001 at two decimals comes out as "-0.00". σ is positive here and needs no such care.
  t.value = noNegativeZero(t.value, loc);
  return t;
}

QStringList RESULTLINES(const TRESULT& r, const QLocale& loc) {
  QStringList lines;
  if (!r.valid) return lines;
  auto unit = [&r](int k) { return html(param(r, k).unitHtml); };
  auto name = [&r](int k) { return html(param(r, k).html); };
  const bool edge = r.kind == TMODEL::EDGE;
  if (edge) {
    // edge, w, I0, A.
    for (int k : {2, 3, 1, 4}) lines << valueLine(name(k), r.B[k], r.SIGMA[k], unit(k), loc);
  } else {
    // I0; k1 with L1; k2 with L2; x0; A.
    lines << valueLine(name(1), r.B[1], r.SIGMA[1], unit(1), loc);
    auto kLine = [&](int k, const char* L, double lv, double sL) {
      QString s = valueLine(name(k), r.B[k], r.SIGMA[k], unit(k), loc);
      if (!std::isnan(lv))
        s += QStringLiteral(",   ") +
             valueLine(html(L) + QStringLiteral(" = \u03C0/") + name(k), lv, sL, QStringLiteral("mm"), loc);
      return s;
    };
    lines << kLine(2, "L<sub>1</sub>", r.L1, r.SL1);
    if (r.fit2) lines << kLine(5, "L<sub>2</sub>", r.L2, r.SL2);
    lines << valueLine(name(3), r.B[3], r.SIGMA[3], unit(3), loc);
    lines << valueLine(name(4), r.B[4], r.SIGMA[4], unit(4), loc);
  }

  // Quality: samples, residual RMS, coefficient of determination. R² gets
  // enough decimals to show two significant digits of 1 − R².
  QLocale nl = loc;
  nl.setNumberOptions(QLocale::OmitGroupSeparator);
  QString r2 = QStringLiteral("?");
  if (!std::isnan(r.R2)) {
    int dec = 4;
    const double miss = 1.0 - r.R2;
    if (miss > 0 && miss < 1e-3) dec = std::min(10, 1 - static_cast<int>(std::floor(std::log10(miss))));
    r2 = displayMinus(noNegativeZero(nl.toString(r.R2, 'f', dec), nl), nl);
  }
  lines << QStringLiteral("N = %1,   s = %2 mV,   R<sup>2</sup> = %3")
               .arg(nl.toString(r.N), significant(r.S, 3, nl), r2);

  if (!std::isnan(r.BW))
    lines << valueLine(QStringLiteral("b = \u03BBLk<sub>1</sub>/\u03C0"), r.BW, r.SBW,
                       QStringLiteral("\u00B5m"), loc) +
                 QStringLiteral("   (slit width)");
  if (!std::isnan(r.GS))
    lines << valueLine(QStringLiteral("g = \u03BBLk<sub>2</sub>/\u03C0"), r.GS, r.SGS,
                       QStringLiteral("\u00B5m"), loc) +
                 QStringLiteral("   (slit separation)");
  if (!std::isnan(r.WLAMBDA))
    lines << valueLine(QStringLiteral("\u03BB = 2w<sup>2</sup>/L"), r.WLAMBDA, r.SWLAMBDA,
                       QStringLiteral("nm"), loc) +
                 QStringLiteral("   (wavelength from w)");
  if (!std::isnan(r.WDIST))
    lines << valueLine(QStringLiteral("L = 2w<sup>2</sup>/\u03BB"), r.WDIST, r.SWDIST, QStringLiteral("mm"),
                       loc) +
                 QStringLiteral("   (distance from w)");
  return lines;
}

namespace {

// What a fitted aperture's place says: on a limit, or not known from the data.
void apertureWarnings(const TRESULT& r, const QLocale& nl, QStringList& w) {
  if (r.APERTURELOWER)
    w << QStringLiteral(
             "Warning: the aperture ended on its lower limit %1 mm: the data show no aperture (a point "
             "sensor "
             "describes them)")
             .arg(nl.toString(fit::aperture::APERTUREMIN));
  else if (r.APERTUREUPPER)
    w << QStringLiteral("Warning: the aperture ended on its upper limit %1 mm: the data did not place it")
             .arg(nl.toString(fit::aperture::APERTUREMAX));
  else if (r.SAPERTURE > r.APERTURE)
    w << QStringLiteral(
        "Warning: the uncertainty of the aperture is larger than the aperture itself: the data do not "
        "determine it");
}

}  // namespace

QString APERTURELINE(const TRESULT& r, const QLocale& loc) {
  if (!(r.APERTURE > 0) && !r.APERTUREFITTED) return {};
  QLocale nl = loc;
  nl.setNumberOptions(QLocale::OmitGroupSeparator);
  // Two decimals, as the stage's positions are read; three significant
  // digits for an aperture below 0.1 mm.
  const bool onLimit = r.APERTURELOWER || r.APERTUREUPPER;
  if (r.APERTUREFITTED && r.SAPERTURE > 0 && !onLimit) {
    const TROUNDED t = ROUNDPAIR(r.APERTURE, r.SAPERTURE, loc);
    return QStringLiteral("Sensor aperture %1 \u00B1 %2 mm (fitted; model averaged over it)")
        .arg(t.value, t.sigma);
  }
  const QString a = r.APERTURE >= 0.1 ? nl.toString(r.APERTURE, 'f', 2) : significant(r.APERTURE, 3, nl);
  if (r.APERTUREFITTED)
    return QStringLiteral("Sensor aperture %1 mm (fitted%2; model averaged over it)")
        .arg(a, onLimit ? QStringLiteral(", on its limit") : QString());
  return QStringLiteral("Sensor aperture %1 mm (model averaged over it)").arg(a);
}

QStringList WARNINGS(const TRESULT& r, const QLocale& loc) {
  QStringList w;
  QLocale nl = loc;
  nl.setNumberOptions(QLocale::OmitGroupSeparator);
  for (int k = 1; k <= r.p; ++k) {
    if (!r.LOWER[k] && !r.UPPER[k]) continue;
    const fit::fitunit::TBOUND& bd = r.BOUNDS[k];
    const double at = r.LOWER[k] ? bd.lower : bd.upper;
    const bool beyond = r.LOWER[k] ? r.B[k] < bd.lower : r.B[k] > bd.upper;
    w << QStringLiteral("Warning: %1 ended %2 its %3 limit %4 %5: the data did not place it")
             .arg(html(param(r, k).html), beyond ? QStringLiteral("beyond") : QStringLiteral("on"),
                  r.LOWER[k] ? QStringLiteral("lower") : QStringLiteral("upper"),
                  displayMinus(nl.toString(at), nl), html(param(r, k).unitHtml));
  }
  if (r.valid) {
    // x0 and the edge are positions on the stage: their size says nothing
    // about how well they are known, so they are not compared with their σ.
    const int position = r.kind == TMODEL::EDGE ? 2 : 3;
    for (int k = 1; k <= r.p; ++k) {
      if (k == position) continue;
      if (r.SIGMA[k] > std::fabs(r.B[k]))
        w << QStringLiteral(
                 "Warning: the uncertainty of %1 is larger than %1 itself: the data do not "
                 "determine it")
                 .arg(html(param(r, k).html));
    }
    if (r.APERTUREFITTED) apertureWarnings(r, nl, w);
    if (r.R2 < R2WARN)
      w << QStringLiteral(
               "Warning: R<sup>2</sup> is below %1: the model does not describe the picked interval")
               .arg(nl.toString(R2WARN));
    // Residuals clearly above the noise between neighbouring samples: the
    // model misses a shape in the data (the σ above then mean little).
    // Readings rounded more coarsely than their noise carry the rounding's
    // error, which neighbouring samples share where the light changes slowly
    // (the noise between them does not show it): anywhere within half a
    // step, and as large as that over a background or plateau whose level
    // lies half a step from the lattice. s up to q/2 is no misfit there.
    if (r.NOISE > 0 && r.S > fit::noise::LACKOFFIT(r.N) * std::max(r.NOISE, r.STEP / 2))
      w << QStringLiteral(
               "Warning: the model does not describe the data: the residuals are %1 \u00D7 the noise "
               "seen between neighbouring samples (s = %2 mV, noise %3 mV)")
               .arg(nl.toString(r.S / r.NOISE, 'f', 1), significant(r.S, 3, nl), significant(r.NOISE, 3, nl));
    // Residuals within the noise, but on one side of the model over long
    // runs of samples: a shape the model lacks, hidden below the noise.
    else if (r.RUNZ > fit::noise::RUNMEANSZ)
      w << QStringLiteral(
               "Warning: the model does not describe the data: the residuals averaged over runs of %1 "
               "neighbouring samples are %2 \u00D7 the noise of such means")
               .arg(nl.toString(r.RUNLENGTH), nl.toString(r.RUNRATIO, 'f', 1));
  }
  if (r.kind == TMODEL::SINGLE && r.CLIPPED > CLIPWARN)
    w << QStringLiteral(
             "Warning: %1 samples lay above the maximum line and were cut to it: drag the line "
             "above the peak")
             .arg(r.CLIPPED);
  return w;
}

QString CAPTION(const QString& measurement, const QDateTime& when) {
  const QString what = measurement.isEmpty() ? QStringLiteral("live measurement") : measurement;
  return what + QStringLiteral(", exported ") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString CSVNUMBER(double v) {
  // An empty field keeps the cell blank, where the number conversion would write the text "nan".
  if (std::isnan(v)) return QString();
  // 17 significant digits are enough to read back the same double, and QString::number writes "."
  // whatever the user's locale is.
  return QString::number(v, 'g', 17);
}

QString CSVFIELD(const QString& s) {
  if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
      !s.contains(QLatin1Char('\r')))
    return s;
  QString t = s;
  // Inner quotes are doubled before the outer pair is added, or the outer ones would be doubled
  // too: a"b becomes "a""b".
  t.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + t + QLatin1Char('"');
}

QString PLAINTEXT(const QString& html) {
  // x<sub>0</sub> becomes x0. Whatever stands between a "<" and the next ">" goes, so the texts
  // passed in may use these signs for tags only.
  static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
  QString t = html;
  t.remove(tags);
  t.replace(QChar(0x2212), QLatin1Char('-'));
  return t;
}

QString CSVTEXT(const TRESULT& r, const QString& measurement, const QDateTime& when) {
  QString out;
  auto row = [&out](const QString& name, const QString& value, const QString& sigma, const QString& unit) {
    out += CSVFIELD(name) + QLatin1Char(',') + CSVFIELD(value) + QLatin1Char(',') + CSVFIELD(sigma) +
           QLatin1Char(',') + CSVFIELD(unit) + QStringLiteral("\r\n");
  };
  auto num = [&row](const char* name, double v, double s, const char* unit) {
    row(QString::fromLatin1(name), CSVNUMBER(v), CSVNUMBER(s), QString::fromLatin1(unit));
  };
  row(QStringLiteral("quantity"), QStringLiteral("value"), QStringLiteral("sigma"), QStringLiteral("unit"));
  row(QStringLiteral("file"), measurement.isEmpty() ? QStringLiteral("live measurement") : measurement, {},
      {});
  row(QStringLiteral("exported"), when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), {}, {});
  const bool edge = r.kind == TMODEL::EDGE;
  row(QStringLiteral("model"),
      edge     ? QStringLiteral("straight edge")
      : r.fit2 ? QStringLiteral("double slit")
               : QStringLiteral("single slit"),
      {}, {});
  const QString engine = fit::fitunit::FITERRTEXT(r.err);
  row(QStringLiteral("fit"), engine.isEmpty() ? QStringLiteral("converged") : engine, {}, {});
  // The slit rows; of a straight edge only I0 and A belong here.
  for (int k = 1; k <= 5; ++k) {
    const bool applies = !edge || k == 1 || k == 4;
    num(PARAMS[k].csv, applies ? r.B[k] : QNAN, applies ? r.SIGMA[k] : QNAN, PARAMS[k].unitCsv);
  }
  num("L1", r.L1, r.SL1, "mm");
  num("L2", r.L2, r.SL2, "mm");
  row(QStringLiteral("N"), QString::number(r.N), {}, {});
  num("SSR", r.SSR, QNAN, "mV^2");
  num("s", r.S, QNAN, "mV");
  num("R2", r.R2, QNAN, "");
  num("lambda", r.LAMBDA > 0 ? r.LAMBDA : QNAN, QNAN, "nm");
  num("L", r.DIST > 0 ? r.DIST : QNAN, QNAN, "mm");
  num("b", r.BW, r.SBW, "um");
  num("g", r.GS, r.SGS, "um");
  // The straight edge's rows: its position and scale, the lit side, and λ
  // or L from w.
  num("edge", edge ? r.B[2] : QNAN, edge ? r.SIGMA[2] : QNAN, "mm");
  num("w", edge ? r.B[3] : QNAN, edge ? r.SIGMA[3] : QNAN, "mm");
  row(QStringLiteral("side"), edge ? QString::number(r.side) : QString(), {}, {});
  num("lambda_w", r.WLAMBDA, r.SWLAMBDA, "nm");
  num("L_w", r.WDIST, r.SWDIST, "mm");
  for (const QString& w : WARNINGS(r, QLocale::c())) row(QStringLiteral("warning"), PLAINTEXT(w), {}, {});
  return out;
}

}  // namespace fit::fitresult
