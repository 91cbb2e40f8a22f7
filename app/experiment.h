// The experiment settings: the laser wavelength (nm) and the distance from
// the slit to the sensor plane (mm), for the slit width and separation, and
// the width of the sensor's aperture (mm), over which every model is
// averaged; typed as texts, read as numbers within physical limits, and kept
// across program starts in the user's settings; and the three edits above
// the chart that hold them (TExperimentEdits).
#pragma once

#include <QString>
#include <QStringList>

#include "fit/aperture.h"
#include "fit/fitresult.h"

class QLineEdit;
class QObject;

namespace app::experiment {

// Keys of the settings in the program's settings store.
inline constexpr char LAMBDAKEY[] = "experiment/wavelength_nm";
inline constexpr char DISTANCEKEY[] = "experiment/distance_mm";
inline constexpr char APERTUREKEY[] = "experiment/aperture_mm";

// A setting's number ("," or "." as the decimal separator); 0 when the text
// is empty, 0, not a number or outside the physical limits lo..hi.
double VALUE(const QString& text, double lo, double hi);

// Why a setting's text gives no number; empty when it gives one or is empty
// (or 0: not set).
QString REFUSAL(const QString& text, double lo, double hi, const QString& unit);

// The stored value of a setting as an edit shows it (up to 12 digits, the
// locale's decimal separator, no group separator); empty when not set.
QString STOREDTEXT(const char* key);

// Stores a setting: a value above 0 is kept, 0 removes it.
void STORE(const char* key, double value);

// The λ, L and aperture edits of the window (the window's, outliving this object):
// their numbers, why a text gives none, the refused texts marked, and the
// settings stored as they change.
class TExperimentEdits {
 public:
  // Physical limits of the settings: a text outside them gives no b or g.
  static constexpr double LAMBDAMIN = fit::fitresult::LAMBDAMIN, LAMBDAMAX = fit::fitresult::LAMBDAMAX;  // nm
  static constexpr double DISTANCEMIN = fit::fitresult::DISTANCEMIN,
                          DISTANCEMAX = fit::fitresult::DISTANCEMAX;  // mm
  // The sensor's aperture: 1 µm to the fits' limit (empty or 0: a point sensor).
  static constexpr double APERTUREMIN = 0.001, APERTUREMAX = fit::aperture::APERTUREMAX;  // mm

  // The edits show the stored settings (nothing is stored or marked by
  // that). Leaving a box with a refused text shows the reason beside it; that
  // connection ends with `context` (the window).
  TExperimentEdits(QLineEdit* lambda, QLineEdit* distance, QLineEdit* aperture, QObject* context);

  // The settings as numbers, 0 when not set (empty, 0, or not a number).
  double LAMBDA() const;
  double DISTANCE() const;
  double APERTURE() const;
  // Why λ or L gives no number, one line each (empty: both usable or unset).
  QStringList REFUSALS() const;
  // Why the aperture's text gives no number (empty: usable or unset); the
  // fits then take a point sensor.
  QString APERTUREREFUSAL() const;
  // A text has changed: the refused boxes marked (no reason pops up), the
  // settings stored.
  void CHANGED();

 private:
  // Why the text of the λ or L box gives no number; empty when it gives one.
  QString lambdaRefusal() const;
  QString distanceRefusal() const;
  // Marks the boxes whose text is refused; the reason pops up beside `popup`
  // (nullptr: beside none).
  void mark(QLineEdit* popup);

  QLineEdit* lambda_;
  QLineEdit* distance_;
  QLineEdit* aperture_;
};

}  // namespace app::experiment
