/*
 * Turns the outcome of an automatic fit into one CSV row of fixed width. FIELDS and
 * UNREADABLEFIELDS build unquoted field lists in the order of NAMES, and ROW quotes and joins
 * them. A quantity that does not apply leaves an empty field, so later columns never shift.
 * Nothing is kept between calls.
 */
#include "fit/fitcsv.h"

#include <QLocale>

#include "fit/fitresult.h"

namespace fit::fitcsv {

namespace {

// The order is a contract with FIELDS, which writes values by position: a new column needs its
// name here and its value at the same place there.
const char* const NAMES[] = {"file",        "model",      "state",
                             "message",     "n",          "ssr",
                             "s",           "r2",         "I0",
                             "I0_sigma",    "k1",         "k1_sigma",
                             "x0",          "x0_sigma",   "A",
                             "A_sigma",     "k2",         "k2_sigma",
                             "L1",          "L1_sigma",   "L2",
                             "L2_sigma",    "b_um",       "b_um_sigma",
                             "g_um",        "g_um_sigma", "edge",
                             "edge_sigma",  "w",          "w_sigma",
                             "side",        "lambda_nm",  "lambda_nm_sigma",
                             "aperture_mm", "warnings"};
constexpr int NCOLUMNS = sizeof(NAMES) / sizeof(NAMES[0]);

// A value that applies only when `applies`; NaN gives an empty field too.
QString num(bool applies, double v) { return applies ? fit::fitresult::CSVNUMBER(v) : QString(); }

}  // namespace

QStringList COLUMNS() {
  QStringList out;
  for (const char* n : NAMES) out << QString::fromLatin1(n);
  return out;
}

QString HEADER() { return ROW(COLUMNS()); }

QString STATE(const fit::autofit::TRESULT& r) {
  return r.ok() ? QStringLiteral("ok") : QStringLiteral("failed");
}

// The flags any, slit, twin and edge decide which fields are filled. Without a model all four are
// false, since an empty optional equals no TMODEL, and the numbers in f are left out.
QStringList FIELDS(const QString& file, const fit::autofit::TRESULT& r) {
  const fit::fitresult::TRESULT& f = r.fit.result;
  const bool any = r.model != std::nullopt;
  const bool edge = any && r.model == fit::TMODEL::EDGE;
  const bool slit = any && !edge;
  const bool twin = r.model == fit::TMODEL::DOUBLE;
  // Derived slit quantities exist only with positive settings.
  const bool experiment = f.LAMBDA > 0 && f.DIST > 0;
  // The model's own warnings come first, then those of the automatic run. The C locale keeps "."
  // decimals whatever the user's language.
  QStringList warnings;
  if (any)
    for (const QString& w : fit::fitresult::WARNINGS(f, QLocale::c()))
      warnings << fit::fitresult::PLAINTEXT(w);
  for (const QString& w : r.warnings) warnings << fit::fitresult::PLAINTEXT(w);
  QStringList out;
  out << file << fit::autofit::MODELNAME(r.model) << STATE(r) << r.message;
  out << (any ? QString::number(f.N) : QString()) << num(any, f.SSR) << num(any && f.valid, f.S)
      << num(any && f.valid, f.R2);
  out << num(any, f.B[1]) << num(any, f.SIGMA[1]);  // I0
  // B[2] and B[3] change meaning with the model: k1 and x0 for a slit, edge and w for a straight
  // edge, hence the second use below.
  out << num(slit, f.B[2]) << num(slit, f.SIGMA[2]) << num(slit, f.B[3]) << num(slit, f.SIGMA[3]);
  out << num(any, f.B[4]) << num(any, f.SIGMA[4]);  // A
  out << num(twin, f.B[5]) << num(twin, f.SIGMA[5]);
  out << num(slit, f.L1) << num(slit, f.SL1) << num(twin, f.L2) << num(twin, f.SL2);
  out << num(slit && experiment, f.BW) << num(slit && experiment, f.SBW) << num(twin && experiment, f.GS)
      << num(twin && experiment, f.SGS);
  out << num(edge, f.B[2]) << num(edge, f.SIGMA[2]) << num(edge, f.B[3]) << num(edge, f.SIGMA[3]);
  out << (edge ? QString::number(f.side) : QString());
  // With only λ set, SETEXPERIMENT derives a distance instead, which has no column. Example: w =
  // 0.5 mm and L = 1000 mm give 500 nm.
  out << num(edge && f.DIST > 0, f.WLAMBDA) << num(edge && f.DIST > 0, f.SWLAMBDA);
  // A setting, not a result: as short as gives it back (0: a point sensor).
  out << QString::number(r.apertureMm, 'g', QLocale::FloatingPointShortest);
  out << warnings.join(QStringLiteral(" | "));
  return out;
}

// Four fields are known; the loop pads the other 31 of the 35 columns.
QStringList UNREADABLEFIELDS(const QString& file, const QString& message) {
  QStringList out;
  out << file << fit::autofit::MODELNAME(std::nullopt) << QStringLiteral("unreadable") << message;
  while (out.size() < NCOLUMNS) out << QString();
  return out;
}

// Quoting happens here only, so callers pass raw text: the fields a and b,c become a,"b,c" and CR
// LF.
QString ROW(const QStringList& fields) {
  QString out;
  for (int i = 0; i < fields.size(); ++i) {
    if (i > 0) out += QLatin1Char(',');
    out += fit::fitresult::CSVFIELD(fields[i]);
  }
  return out + QStringLiteral("\r\n");
}

}  // namespace fit::fitcsv
