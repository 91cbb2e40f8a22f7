/*
 * Turns the texts of three edits into numbers, reasons for refusal and stored settings. The texts
 * are the only working state: each getter parses its edit afresh. Zero means "not set" throughout,
 * so CHANGED removes the stored key of a text that is empty or refused. The constructor brings
 * stored values back into the edits, and finishing an edit only marks the boxes without storing.
 */
#include "app/experiment.h"

#include <QLineEdit>
#include <QLocale>

#include "app/controls.h"
#include "app/memory.h"
#include "state/numtext.h"

namespace app::experiment {

double VALUE(const QString& text, double lo, double hi) {
  double v = 0.0;
  // The result code decides, not v, which may hold a number outside the limits.
  return state::numtext::READENTRY(text, lo, hi, v) == state::numtext::TENTRY::Number ? v : 0.0;
}

QString REFUSAL(const QString& text, double lo, double hi, const QString& unit) {
  double v = 0.0;
  const state::numtext::TENTRY r = state::numtext::READENTRY(text, lo, hi, v);
  // A typed 0 counts as unset although it lies below the lower limit. For the aperture, from 0.001
  // mm, "0" gives no reason while "0.0005" gets one. This relies on READENTRY leaving the number
  // it read in v even when it is out of range.
  if (r == state::numtext::TENTRY::Empty || (r == state::numtext::TENTRY::OutOfRange && v == 0.0)) return {};
  return app::controls::REFUSALTEXT(r, text, lo, hi, unit);
}

QString STOREDTEXT(const char* key) {
  const app::memory::TStore s;
  const double v = s.value(QLatin1String(key), 0.0).toDouble();
  QLocale loc;
  // Both "," and "." are read as decimal separators, so a grouped "1,234.5" could not be read back
  // as the number stored.
  loc.setNumberOptions(QLocale::OmitGroupSeparator);
  return v > 0 ? loc.toString(v, 'g', 12) : QString();
}

void STORE(const char* key, double value) {
  app::memory::TStore s;
  if (value > 0)
    s.setValue(QLatin1String(key), value);
  else
    s.remove(QLatin1String(key));
}

TExperimentEdits::TExperimentEdits(QLineEdit* lambda, QLineEdit* distance, QLineEdit* aperture,
                                   QObject* context)
    : lambda_(lambda), distance_(distance), aperture_(aperture) {
  lambda_->setText(STOREDTEXT(LAMBDAKEY));
  distance_->setText(STOREDTEXT(DISTANCEKEY));
  aperture_->setText(STOREDTEXT(APERTUREKEY));
  // The lambda holds this object's address until the edit or context is destroyed, so the object
  // must stay alive and in place while an edit can still signal.
  for (QLineEdit* e : {lambda_, distance_, aperture_})
    QObject::connect(e, &QLineEdit::editingFinished, context, [this, e] { mark(e); });
}

double TExperimentEdits::LAMBDA() const { return VALUE(lambda_->text(), LAMBDAMIN, LAMBDAMAX); }
double TExperimentEdits::DISTANCE() const { return VALUE(distance_->text(), DISTANCEMIN, DISTANCEMAX); }
double TExperimentEdits::APERTURE() const { return VALUE(aperture_->text(), APERTUREMIN, APERTUREMAX); }

QString TExperimentEdits::lambdaRefusal() const {
  return REFUSAL(lambda_->text(), LAMBDAMIN, LAMBDAMAX, QStringLiteral("nm"));
}
QString TExperimentEdits::distanceRefusal() const {
  return REFUSAL(distance_->text(), DISTANCEMIN, DISTANCEMAX, QStringLiteral("mm"));
}
QString TExperimentEdits::APERTUREREFUSAL() const {
  return REFUSAL(aperture_->text(), APERTUREMIN, APERTUREMAX, QStringLiteral("mm"));
}

QStringList TExperimentEdits::REFUSALS() const {
  QStringList out;
  if (!lambdaRefusal().isEmpty()) out << QStringLiteral("Laser \u03BB: ") + lambdaRefusal();
  if (!distanceRefusal().isEmpty()) out << QStringLiteral("Slit\u2013sensor L: ") + distanceRefusal();
  return out;
}

// All three boxes are marked again on each call, which also clears marks no longer due; at most
// the one equal to popup shows its reason at once.
void TExperimentEdits::mark(QLineEdit* popup) {
  // A box whose text gives no number says why (no b or g follows from it).
  app::controls::MARKREFUSAL(lambda_, lambdaRefusal(), popup == lambda_);
  app::controls::MARKREFUSAL(distance_, distanceRefusal(), popup == distance_);
  app::controls::MARKREFUSAL(aperture_, APERTUREREFUSAL(), popup == aperture_);
}

void TExperimentEdits::CHANGED() {
  mark(nullptr);
  STORE(LAMBDAKEY, LAMBDA());
  STORE(DISTANCEKEY, DISTANCE());
  STORE(APERTUREKEY, APERTURE());
}

}  // namespace app::experiment
