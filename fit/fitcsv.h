// The table of automatic fits as CSV: one header row and one row per profile,
// comma separated, "." decimals, numbers at full precision (17 significant
// digits), CR LF line ends. Shared by the command-line tool velmarisonde-fit
// and the window's folder table. No widgets, no program state.
//
// Columns (empty where a quantity does not apply to the model):
//   file, model (single, double, edge or none), state (ok, failed,
//   unreadable), message (the reader's or the engine's sentence, or "no
//   diffraction pattern found"), n, ssr, s, r2, the slit parameters I0, k1,
//   x0, A, k2 with their σ, L1 and L2 (mm), the slit width b_um and
//   separation g_um (µm, when λ and L are set), the straight edge's edge and
//   w (mm) and lit side (+1 light towards larger x, −1 otherwise), λ from w
//   (lambda_nm = 2w²/L·10⁶, σ = 4w·σ_w/L·10⁶, when L is set), the sensor's
//   aperture the models were averaged over (aperture_mm, 0 for a point
//   sensor; empty for a file that could not be read) and the warning
//   sentences as plain text joined by " | ". I0 and A are the straight
//   edge's too.
#pragma once

#include <QString>
#include <QStringList>

#include "fit/autofit.h"

namespace fit::fitcsv {

// The column names, in order.
QStringList COLUMNS();
// The header row with its CR LF.
QString HEADER();
// The fields of the row of a fitted profile (state ok or failed), unquoted.
QStringList FIELDS(const QString& file, const fit::autofit::TRESULT& r);
// The fields of the row of a file that could not be read: state unreadable
// and the reader's sentence.
QStringList UNREADABLEFIELDS(const QString& file, const QString& message);
// Fields joined into one row with its CR LF, quoted where needed.
QString ROW(const QStringList& fields);
// "ok" or "failed" for a fit.
QString STATE(const fit::autofit::TRESULT& r);

}  // namespace fit::fitcsv
