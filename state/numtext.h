// Number texts shared by the instrument commands, the read-outs, the chart
// labels and the measurement files.
#pragma once

#include <QString>
#include <string_view>

namespace state::numtext {

// Reads a decimal number the way the instrument replies and the measurement
// files write them: optional leading blanks, optional sign, digits with an
// optional point and fraction, optional exponent (E or e, optional sign,
// digits), and nothing after it. The point is always the decimal separator,
// whatever the locale. Returns false (and leaves v alone) when the text is not
// such a number.
bool PARSENUMBER(std::string_view s, double& v);

// The reply conversion: the number, or 0 when the text is not a number.
double REPLYVALUE(std::string_view s);

// What a person typed into a number edit, read against the edit's limits.
enum class TENTRY {
  Number,      // a number within lo..hi
  Empty,       // nothing but blanks
  NotANumber,  // not a number (or two separators, as in "1.000,5")
  OutOfRange,  // a number outside lo..hi (infinity for one too large for a double)
};

// Reads a typed number: blanks around it, an optional sign, digits with at
// most one decimal separator, which may be "," or "." whatever the locale,
// and an optional exponent ("1e9"). Group separators are never read: a text
// with two separators is not a number. v gets the number read (for Number and
// OutOfRange) and is left alone otherwise.
TENTRY READENTRY(const QString& text, double lo, double hi, double& v);

// Fixed-point text with exactly three decimals and the decimal separator of
// the system's number settings, no group separators: 2 -> "2.000", -0.5 ->
// "-0.500" (a comma locale gives "2,000").
QString FIXED3(double v);

// General format with at most `digits` significant digits: fixed notation
// while the decimal exponent of the rounded value lies in -5..digits-1 (trailing
// zeros and a trailing separator removed; for 3 digits: -5..2), otherwise mantissa + "E" + exponent
// without plus sign or leading zeros ("3E3", "1.23E-6"). Uses the locale's
// decimal separator.
QString GENERAL(double v, int digits);

}  // namespace state::numtext
