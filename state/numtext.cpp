#include "state/numtext.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace state::numtext {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

QString withLocaleSeparator(QString s) {
  const QString dp = QLocale().decimalPoint();
  if (dp != QLatin1String(".")) s.replace(QLatin1Char('.'), dp);
  return s;
}

// Removes trailing zeros of a fraction and a separator left alone at the end.
std::string trimFraction(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}
// Decimal exponent of the first non-zero digit of a well-formed unsigned
// number text (digits, optional point and fraction, optional exponent).
long decimalExponent(std::string_view m) {
  const size_t ep = m.find_first_of("eE");
  const std::string_view digits = m.substr(0, ep);
  long e = 0;
  if (ep != std::string_view::npos) {
    size_t k = ep + 1;
    const bool neg = k < m.size() && m[k] == '-';
    if (k < m.size() && (m[k] == '+' || m[k] == '-')) ++k;
    for (; k < m.size(); ++k) e = std::min(e * 10 + (m[k] - '0'), 100000000L);
    if (neg) e = -e;
  }
  const size_t point = digits.find('.');
  const size_t intLen = point == std::string_view::npos ? digits.size() : point;
  for (size_t k = 0; k < digits.size(); ++k) {
    if (digits[k] == '.' || digits[k] == '0') continue;
    const long pos = k < intLen ? static_cast<long>(intLen - k - 1) : -static_cast<long>(k - intLen);
    return pos + e;
  }
  return 0;
}

// Locale-independent printf-like formatting of a double.
std::string format(double v, std::chars_format f, int precision) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, f, precision);
  return std::string(buf, r.ptr);
}
}  // namespace

bool PARSENUMBER(std::string_view s, double& v) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const size_t mantissa = i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < n && isDigit(s[i])) ++i, ++intDigits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && isDigit(s[i])) ++i, ++fracDigits;
  }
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
    // Too large reads as infinity, too small as zero, as a C reader would:
    // the decimal exponent of the first significant digit tells which.
    out = decimalExponent(s.substr(mantissa)) > 0 ? HUGE_VAL : 0.0;
  } else if (res.ec != std::errc() || res.ptr != s.data() + n) {
    return false;
  }
  v = negative ? -out : out;
  return true;
}

TENTRY READENTRY(const QString& text, double lo, double hi, double& v) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return TENTRY::Empty;
  std::string ascii;
  ascii.reserve(static_cast<size_t>(t.size()));
  int separators = 0;
  for (const QChar c : t) {
    if (c.unicode() > 0x7F) return TENTRY::NotANumber;
    char a = static_cast<char>(c.unicode());
    if (a == ',' || a == '.') {
      ++separators;
      a = '.';
    }
    ascii.push_back(a);
  }
  double read = 0.0;
  if (separators > 1 || ascii.front() == ' ' || !PARSENUMBER(ascii, read)) return TENTRY::NotANumber;
  v = read;
  return read >= lo && read <= hi ? TENTRY::Number : TENTRY::OutOfRange;
}

double REPLYVALUE(std::string_view s) {
  double v = 0.0;
  return PARSENUMBER(s, v) ? v : 0.0;
}

QString FIXED3(double v) {
  return withLocaleSeparator(QString::fromStdString(format(v, std::chars_format::fixed, 3)));
}

QString GENERAL(double v, int digits) {
  if (std::isnan(v)) return QStringLiteral("NAN");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  if (v == 0.0) return QStringLiteral("0");
  // Round to the requested significant digits first; the exponent of the
  // rounded value decides the notation (999.6 -> 1.00e3 -> "1E3").
  std::string e = format(v, std::chars_format::scientific, digits - 1);
  const size_t ep = e.find('e');
  const int exponent = std::stoi(e.substr(ep + 1));
  std::string out;
  if (exponent >= -5 && exponent < digits) {
    const int decimals = std::max(0, digits - 1 - exponent);
    double rounded = 0.0;
    std::from_chars(e.data(), e.data() + e.size(), rounded);
    out = trimFraction(format(rounded, std::chars_format::fixed, decimals));
  } else {
    out = trimFraction(e.substr(0, ep)) + "E" + std::to_string(exponent);
  }
  return withLocaleSeparator(QString::fromLatin1(out.c_str()));
}

}  // namespace state::numtext
