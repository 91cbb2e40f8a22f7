#include "app/experiment.h"

#include <QLocale>
#include <QSettings>

#include "app/controls.h"
#include "state/numtext.h"

namespace experiment {

namespace {
// The program's settings store (per user): organisation and program name.
constexpr char SETTINGSORG[] = "Velmarisonde";
constexpr char SETTINGSAPP[] = "Velmarisonde";
}  // namespace

double VALUE(const QString& text, double lo, double hi) {
  double v = 0.0;
  return numtext::READENTRY(text, lo, hi, v) == numtext::TENTRY::Number ? v : 0.0;
}

QString REFUSAL(const QString& text, double lo, double hi, const QString& unit) {
  double v = 0.0;
  const numtext::TENTRY r = numtext::READENTRY(text, lo, hi, v);
  if (r == numtext::TENTRY::Empty || (r == numtext::TENTRY::OutOfRange && v == 0.0)) return {};
  return controls::REFUSALTEXT(r, text, lo, hi, unit);
}

QString STOREDTEXT(const char* key) {
  const QSettings s(QString::fromLatin1(SETTINGSORG), QString::fromLatin1(SETTINGSAPP));
  const double v = s.value(QLatin1String(key), 0.0).toDouble();
  QLocale loc;
  loc.setNumberOptions(QLocale::OmitGroupSeparator);
  return v > 0 ? loc.toString(v, 'g', 12) : QString();
}

void STORE(const char* key, double value) {
  QSettings s(QString::fromLatin1(SETTINGSORG), QString::fromLatin1(SETTINGSAPP));
  if (value > 0)
    s.setValue(QLatin1String(key), value);
  else
    s.remove(QLatin1String(key));
}

}  // namespace experiment
