/*
 * Reads numbers from plain text by a strict grammar that ignores the locale, and formats numbers
 * for display with the locale's decimal separator. Reading checks the whole text first and
 * converts it afterwards; formatting works with a point and swaps the separator last.
 */
#include "numtext.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace numtext {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

QString withLocaleSeparator(QString s) {
  const QString dp = QLocale().decimalPoint();
  if (dp != QLatin1String(".")) s.replace(QLatin1Char('.'), dp);
  return s;
}

// Removes trailing zeros of a fraction and a separator left alone at the end.
std::string trimFraction(std::string s) {
  // Without this test the zeros of a whole number would go too: "100" would become "1".
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}
}  // namespace

// On failure v keeps its old value.
bool PARSENUMBER(std::string_view s, double& v) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  // The conversion starts after the sign, because std::from_chars refuses a leading plus.
  const size_t mantissa = i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < n && isDigit(s[i])) ++i, ++intDigits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && isDigit(s[i])) ++i, ++fracDigits;
  }
  // Digits on one side of the point are enough: ".5" and "5." pass, "." and "-" do not.
  if (intDigits + fracDigits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < n && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != n) return false;  // anything after the number spoils it
  double out = 0.0;
  const auto res = std::from_chars(s.data() + mantissa, s.data() + n, out, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large reads as infinity, too small as zero, as a C reader would.
    const size_t ep = s.find_first_of("eE");
    // A digit is known to follow the exponent mark, so ep + 1 lies inside s. "1e-999" gives 0,
    // "1e999" infinity.
    out = (ep != std::string_view::npos && s[ep + 1] == '-') ? 0.0 : HUGE_VAL;
  } else if (res.ec != std::errc() || res.ptr != s.data() + n) {
    return false;
  }
  v = negative ? -out : out;
  return true;
}

double REPLYVALUE(std::string_view s) {
  double v = 0.0;
  return PARSENUMBER(s, v) ? v : 0.0;
}

QString FIXED3(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return withLocaleSeparator(QString::fromLatin1(buf));
}

QString GENERAL(double v, int digits) {
  if (std::isnan(v)) return QStringLiteral("NAN");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  // Catches negative zero too, so "-0" is not shown.
  if (v == 0.0) return QStringLiteral("0");
  // Round to the requested significant digits first; the exponent of the
  // rounded value decides the notation (999.6 -> 1.00e3 -> "1E3").
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
  std::string e(buf);
  const size_t ep = e.find('e');
  const int exponent = std::stoi(e.substr(ep + 1));
  std::string out;
  // With 5 digits, 1234.5678 becomes 1.2346e+03: exponent 3 leaves 5 - 1 - 3 = 1 decimal,
  // "1234.6". 15000000 has exponent 7 and becomes "1.5E7".
  if (exponent >= -5 && exponent < digits) {
    const int decimals = std::max(0, digits - 1 - exponent);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::stod(e));
    out = trimFraction(buf);
  } else {
    out = trimFraction(e.substr(0, ep)) + "E" + std::to_string(exponent);
  }
  return withLocaleSeparator(QString::fromLatin1(out.c_str()));
}

}  // namespace numtext
