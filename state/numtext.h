// Number texts shared by the instrument commands, the read-outs, the chart
// labels and the measurement files.
#pragma once

#include <QString>
#include <string_view>

namespace numtext {

// Reads a decimal number the way the instrument replies and the measurement
// files write them: optional leading blanks, optional sign, digits with an
// optional point and fraction, optional exponent (E or e, optional sign,
// digits), and nothing after it. The point is always the decimal separator,
// whatever the locale. Returns false (and leaves v alone) when the text is not
// such a number.
bool PARSENUMBER(std::string_view s, double& v);

// The reply conversion: the number, or 0 when the text is not a number.
double REPLYVALUE(std::string_view s);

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

}  // namespace numtext
