// The experiment settings of the slit width and separation: the laser
// wavelength (nm) and the distance from the slit to the sensor plane (mm),
// typed as texts, read as numbers within physical limits, and kept across
// program starts in the user's settings. No widgets.
#pragma once

#include <QString>

namespace experiment {

// Keys of the settings in the program's settings store.
inline constexpr char LAMBDAKEY[] = "experiment/wavelength_nm";
inline constexpr char DISTANCEKEY[] = "experiment/distance_mm";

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

}  // namespace experiment
