#include "files/measfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "state/numtext.h"

namespace files::measfile {

namespace {

// Appends one number field: "%.6f" right-aligned in FIELDWIDTH characters.
// A number wider than the field is written in full after one blank; so is a
// number that fills the field exactly unless it opens the line, because it
// would otherwise run into the number before it and the line would not read
// back.
//
// std::to_chars gives the same digits as printf("%.6f") but always with a
// point: printf follows the C locale, which Qt sets from the environment.
//
// The reader refuses non-finite numbers and WRITEFILE refuses samples that
// hold one, so only finite numbers reach a file.
void appendField(QByteArray& out, double v, bool firstOnLine) {
  char buf[400];  // the largest double with 6 decimals needs 317 characters
  const int len =
      static_cast<int>(std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6).ptr - buf);
  if (len < FIELDWIDTH) {
    out.append(FIELDWIDTH - len, ' ');
  } else if (len > FIELDWIDTH || !firstOnLine) {
    out.append(' ');
  }
  out.append(buf, len);
}

// Appends the sample line of d, CR LF included.
void appendLine(QByteArray& out, const state::DATA_T& d) {
  appendField(out, d.MTIME, true);
  appendField(out, d.X, false);
  appendField(out, d.I, false);
  appendField(out, d.RATE, false);
  out.append("\r\n", 2);
}

// Writes all of data to an unbuffered device. A short write (a nearly full
// disk) is followed by another, so that a failure ends in a write that
// returns the system's reason in errorString().
bool writeAll(QFileDevice& dev, const QByteArray& data) {
  const char* p = data.constData();
  qint64 left = data.size();
  while (left > 0) {
    const qint64 w = dev.write(p, left);
    if (w <= 0) return false;
    p += w;
    left -= w;
  }
  return true;
}

// Digits that always fit in the 64-bit mantissa of the short way below
// (10^19 - 1 < 2^64).
constexpr int MAXFASTDIGITS = 19;
// 10^0 .. 10^19: exact doubles, as every power of ten up to 10^22 is (5^22 < 2^53).
constexpr double EXACTPOW10[MAXFASTDIGITS + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                                  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
// Integers up to 2^53 are exact doubles.
constexpr uint64_t MAXEXACTMANTISSA = uint64_t{1} << 53;

// Reading position in the file contents, with the 1-based line it is on.
// Line ends are CR LF, LF or a lone CR. Every read checks the end first: the
// contents need no terminating zero and nothing past them is touched.
struct TCursor {
  const char* p;
  const char* end;
  int32_t line = 1;

  bool atEnd() const { return p == end; }
  static bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
  static bool isBlank(char c) { return c == ' ' || c == '\t'; }
  static bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  // Consumes the line end at p (which must be one).
  void takeLineEnd() {
    if (*p == '\r' && p + 1 != end && p[1] == '\n') ++p;
    ++p;
    ++line;
  }
  // Skips the rest of the current line and its line end.
  void skipLine() {
    while (p != end && !isLineEnd(*p)) ++p;
    if (p != end) takeLineEnd();
  }
  // Skips blanks, tabs and line ends.
  void skipWhite() {
    while (p != end) {
      if (isBlank(*p)) {
        ++p;
      } else if (isLineEnd(*p)) {
        takeLineEnd();
      } else {
        break;
      }
    }
  }

  // Reads the token at p (a run of non-blank characters, p on its first one)
  // as a finite number and moves past it; false when it is not one.
  //
  // The token is the number PARSENUMBER reads (the rules of the format are
  // there): the same tokens are accepted and each gives the same double.
  // What a written file holds takes a shorter way: an optional sign, at most
  // 19 digits with an optional point and no exponent, the digits making an
  // integer m of at most 2^53. Then m and 10^decimals (at most 10^19) are
  // both exact doubles, and their quotient, rounded once by the division, is
  // the double nearest to the decimal number: the same correctly rounded
  // result as PARSENUMBER's std::from_chars. Every other token (an exponent,
  // more digits, a stray character) goes to PARSENUMBER.
  bool number(double& v) {
    const char* const start = p;
    const char* q = p;
    bool negative = false;
    if (*q == '-' || *q == '+') {
      negative = *q == '-';
      ++q;
    }
    uint64_t m = 0;
    int digits = 0;
    int decimals = 0;
    while (q != end && isDigit(*q)) {
      if (digits < MAXFASTDIGITS) m = m * 10 + static_cast<uint64_t>(*q - '0');
      ++digits;
      ++q;
    }
    if (q != end && *q == '.') {
      ++q;
      const char* const fraction = q;
      while (q != end && isDigit(*q)) {
        if (digits < MAXFASTDIGITS) m = m * 10 + static_cast<uint64_t>(*q - '0');
        ++digits;
        ++q;
      }
      decimals = static_cast<int>(q - fraction);
    }
    if (digits > 0 && digits <= MAXFASTDIGITS && m <= MAXEXACTMANTISSA && (q == end || isSeparator(*q))) {
      const double magnitude = static_cast<double>(m) / EXACTPOW10[decimals];
      v = negative ? -magnitude : magnitude;
      p = q;
      return true;
    }
    while (q != end && !isSeparator(*q)) ++q;
    p = q;
    // A number beyond the range of a double reads as infinity: it is no
    // measured value, so its line is a bad line like any other.
    double read = 0.0;
    if (!state::numtext::PARSENUMBER(std::string_view(start, static_cast<size_t>(q - start)), read) ||
        !std::isfinite(read))
      return false;
    v = read;
    return true;
  }
};

// Room for the samples of `bytes` before the first one is read, so that a
// full file is stored without moving the list. A sample takes at least 8
// bytes: four one-digit numbers, the three separators between them and the
// line end or separator before them.
size_t sampleRoom(const QByteArray& bytes, int32_t limit) {
  const size_t bound = static_cast<size_t>(bytes.size()) / 8 + 1;
  return std::min(bound, static_cast<size_t>(std::max(limit, 0)));
}

}  // namespace

QByteArray HEADER() { return QByteArrayLiteral("Time                X             I            Rate\r\n"); }

QByteArray FORMATLINE(const state::DATA_T& d) {
  QByteArray out;
  out.reserve(4 * FIELDWIDTH + 2);
  appendLine(out, d);
  return out;
}

QByteArray FORMATFILE(const state::DATA_T* first, int32_t n) {
  QByteArray out = HEADER();
  if (n <= 0) return out;
  out.reserve(out.size() + static_cast<qsizetype>(n) * (4 * FIELDWIDTH + 2));
  for (int32_t i = 0; i < n; ++i) appendLine(out, first[i]);
  return out;
}

int32_t FIRSTNONFINITE(const state::DATA_T* first, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const state::DATA_T& d = first[i];
    if (!std::isfinite(d.MTIME) || !std::isfinite(d.X) || !std::isfinite(d.I) || !std::isfinite(d.RATE))
      return i + 1;
  }
  return 0;
}

bool WRITEFILE(const QString& path, const state::DATA_T* first, int32_t n, QString* error) {
  auto fail = [&](const QString& reason) {
    if (error) *error = QStringLiteral("%1 could not be saved: %2").arg(path, reason);
    return false;
  };
  // A number that is not finite has no place in the format: nothing is
  // written, and the samples stay as they are.
  if (const int32_t bad = FIRSTNONFINITE(first, n); bad > 0)
    return fail(QStringLiteral("sample %1 holds a number that is not finite").arg(bad));
  const QByteArray data = FORMATFILE(first, n);

  // A device or a pipe is not a file that can be replaced: renaming a
  // finished copy over it would swap the node for a plain file. Write into it.
  const QFileInfo info(path);
  if (info.exists() && !info.isFile() && !info.isDir()) {
    QFile direct(path);
    if (!direct.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(direct.errorString());
    if (!writeAll(direct, data)) return fail(direct.errorString());
    direct.close();
    return true;
  }

  // A plain file is written beside the target and renamed over it only when
  // everything has been written.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(file.errorString());
  if (!writeAll(file, data)) {
    const QString reason = file.errorString();
    file.cancelWriting();
    file.commit();  // discards the temporary file
    return fail(reason);
  }
  if (!file.commit()) return fail(file.errorString());
  return true;
}

bool SAVEMEASUREMENT(state::TMeasurement& m, const QString& path, QString* error) {
  m.SAVEFILE = path;
  if (!WRITEFILE(path, &m.DATA_LIST[1], m.DATANUM, error)) return false;
  m.SAVEREQUEST = false;
  return true;
}

TReadResult READSAMPLES(const QByteArray& bytes, std::vector<state::DATA_T>& out, int32_t limit) {
  TReadResult r;
  out.clear();
  out.reserve(sampleRoom(bytes, limit));
  TCursor c{bytes.constData(), bytes.constData() + bytes.size()};
  c.skipLine();  // the header, whatever it holds

  while (true) {
    if (static_cast<int32_t>(out.size()) == limit) {
      c.skipWhite();
      r.truncated = !c.atEnd();
      break;
    }
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    int got = 0;
    bool notNumber = false;
    int32_t lastLine = c.line;
    while (got < 4) {
      c.skipWhite();
      if (c.atEnd()) break;
      lastLine = c.line;
      if (!c.number(v[got])) {
        notNumber = true;
        break;
      }
      ++got;
    }
    if (got == 4) {
      state::DATA_T& d = out.emplace_back();
      d.MTIME = v[0];
      d.X = v[1];
      d.I = v[2];
      d.RATE = v[3];
      c.skipLine();
      continue;
    }
    // The end of the contents before a new sample is simply the end; a token
    // that is not a number, or the end inside a sample, leaves it unfinished.
    if (notNumber || got > 0) r.badLine = lastLine;
    break;
  }
  r.count = static_cast<int32_t>(out.size());
  r.empty = bytes.isEmpty();
  r.binary = bytes.contains('\0');
  return r;
}

TReadResult READFILE(const QString& path, std::vector<state::DATA_T>& out) {
  TReadResult r;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    r.opened = false;
    r.error = file.errorString();
    return r;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    r.opened = false;
    r.error = file.errorString();
    return r;
  }
  return READSAMPLES(bytes, out);
}

QString READMESSAGE(const QString& path, const TReadResult& r) {
  if (!r.opened) return QStringLiteral("%1 could not be opened: %2").arg(path, r.error);
  if (r.truncated) {
    return QStringLiteral("%1: only the first %2 samples were loaded.").arg(path).arg(MAXSAMPLES);
  }
  if (r.count == 0) {
    QString why;
    if (r.empty)
      why = QStringLiteral("the file is empty");
    else if (r.binary)
      why =
          QStringLiteral("it is not a plain text file (it holds zero bytes, as binary and UTF-16 files do)");
    else if (r.badLine > 0)
      why = QStringLiteral("line %1 could not be read").arg(r.badLine);
    else
      why = QStringLiteral("nothing follows its first line, the header");
    return QStringLiteral("%1 holds no readable samples: %2.").arg(path, why);
  }
  if (r.badLine > 0) {
    const QString loaded =
        r.count == 1 ? QStringLiteral("1 sample loaded") : QStringLiteral("%1 samples loaded").arg(r.count);
    return QStringLiteral("%1: %2; line %3 could not be read.").arg(path, loaded).arg(r.badLine);
  }
  return QString();
}

}  // namespace files::measfile
