// Measurement files: one header line, then one line per sample with the four
// numbers MTIME, X, I, RATE. Every line, the last one included, ends with CR LF.
//
//   Time                X             I            Rate
//         1.500000    -12.250000      3.100000      0.000000
//
// Each number is fixed-point with 6 decimals and a point, right-aligned in a
// field of 14 characters. A number that needs more than 14 characters is
// written after one blank, and so is one of exactly 14 characters that does
// not open the line, so that every written line reads back as four numbers;
// lines whose numbers leave room for the padding are exactly the form above.
// Only finite numbers are written: WRITEFILE refuses samples with a NaN or
// an infinity, and the reader takes such a number (nan, inf, 1e400) as a bad
// line.
//
// The reader takes bytes and returns the samples plus what went wrong; it
// never shows anything. The window decides what to tell the user
// (READMESSAGE builds the one-line text).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "state/measurement.h"

namespace files::measfile {

// Most samples a file can bring in: the capacity of the sample list.
constexpr int32_t MAXSAMPLES = state::DATASIZE;
// Width of one number field in a sample line.
constexpr int FIELDWIDTH = 14;

// Outcome of reading a measurement file.
struct TReadResult {
  int32_t count = 0;       // samples read (the entries of `out`)
  bool opened = true;      // false: the file could not be opened (out untouched)
  bool truncated = false;  // more than MAXSAMPLES samples: only the first ones were read
  int32_t badLine = 0;     // 1-based file line where reading stopped on a non-number, 0 if none
  QString error;           // system's reason when the file could not be opened or read
  bool empty = false;      // the contents have no byte at all
  bool binary = false;     // the contents hold a zero byte (binary or UTF-16, not plain text)
};

// The header line with its CR LF: "Time" in columns 1-4, "X" in 21, "I" in 35,
// "Rate" in 48-51.
QByteArray HEADER();

// One sample line with its CR LF: MTIME, X, I, RATE (finite numbers).
QByteArray FORMATLINE(const state::DATA_T& d);

// A whole file: the header and one line for each of the n samples first[0..n-1].
QByteArray FORMATFILE(const state::DATA_T* first, int32_t n);

// The 1-based number of the first of first[0..n-1] with a number that is not
// finite, 0 when every number is finite.
int32_t FIRSTNONFINITE(const state::DATA_T* first, int32_t n);

// Writes FORMATFILE(first, n) to path; refused (false, with the sample named
// in error) when a sample holds a number that is not finite. A regular file is written through a
// temporary file that replaces an existing one only once it is complete, so a
// failed save leaves the old file as it was. An existing device or pipe is
// written in place. On failure returns false and, when error is given, sets it
// to a one-line text naming the file and the system's reason.
bool WRITEFILE(const QString& path, const state::DATA_T* first, int32_t n, QString* error);

// Save of a measurement: m.SAVEFILE becomes path and every stored sample,
// DATA_LIST[1..DATANUM], is written with WRITEFILE; once written, the
// samples count as saved (SAVEREQUEST false). On failure returns false with
// WRITEFILE's one-line reason in error and SAVEREQUEST as it was.
bool SAVEMEASUREMENT(state::TMeasurement& m, const QString& path, QString* error);

// Reads samples from the contents of a measurement file. The first line is
// skipped whatever it holds. Numbers are runs of non-blank characters,
// separated by blanks, tabs and line ends; four numbers make one sample (a
// line with fewer borrows from the next line), then the rest of the line is
// skipped. A number is written as in C without hex, infinity or NaN: an
// optional sign ("+" or "-"), digits with an optional point and fraction (at
// least one digit: "5.", ".5"), an optional exponent ("e" or "E", an optional
// sign, digits); the point is the decimal separator whatever the locale, and
// each number reads as the nearest double (below the smallest one, as zero).
// A token that is not a number, or not a finite one (nan, inf, an
// overflow such as 1e400), stops the reading: the sample it
// belongs to is dropped and badLine names the token's line (for a file ending
// inside a sample: the line of its last number). White space at the end adds
// no sample. At most MAXSAMPLES samples are read; truncated tells that more
// followed. `out` is replaced by the samples read (STATUS 0).
// limit lowers the sample limit (tests reach it with short contents).
TReadResult READSAMPLES(const QByteArray& bytes, std::vector<state::DATA_T>& out, int32_t limit = MAXSAMPLES);

// Opens and reads the file at path. When it cannot be opened or read, the
// result has opened = false and the system's reason in error, and `out` is
// left as it was.
TReadResult READFILE(const QString& path, std::vector<state::DATA_T>& out);

// One-line text for the user about a read that did not go fully well, empty
// when the whole file was read:
//   "<path> could not be opened: <reason>"
//   "<path>: 1234 samples loaded; line 57 could not be read."
//   "<path>: only the first 20000 samples were loaded."
//   "<path> holds no readable samples: <why>." (no sample at all: empty,
//     not plain text, header only, or unreadable from its first sample line)
QString READMESSAGE(const QString& path, const TReadResult& r);

}  // namespace files::measfile
