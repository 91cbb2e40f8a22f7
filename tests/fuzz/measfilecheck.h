// The properties of the measurement file reader that both of its fuzz targets
// check on every file they make from an input:
//  - reading never crashes or reads outside the input (AddressSanitizer);
//  - at most `limit` samples are read; count, truncated and badLine agree
//    with the samples returned; every sample read is finite;
//  - the samples read, written back with the file writer, read back as the
//    same number of samples without a bad line, each within the writer's
//    rounding to 6 decimals of the value first read, and writing those again
//    gives byte-identical text (the format is a fixed point after one round).
#pragma once

#include <QByteArray>
#include <cmath>
#include <vector>

#include "files/measfile.h"
#include "fuzzcheck.h"

namespace measfilecheck {

// A value written with 6 decimals reads back within half a unit of the last
// decimal, widened by the rounding of the decimal text to a double.
inline bool closeAfterRounding(double first, double back) {
  return std::fabs(first - back) <= 5e-7 + 1e-15 * std::fabs(first);
}

inline bool finite(const state::DATA_T& d) {
  return std::isfinite(d.MTIME) && std::isfinite(d.X) && std::isfinite(d.I) && std::isfinite(d.RATE);
}

inline void CHECKREAD(const QByteArray& bytes, int32_t limit) {
  std::vector<state::DATA_T> out;
  const files::measfile::TReadResult r = files::measfile::READSAMPLES(bytes, out, limit);
  FUZZ_CHECK(r.opened);
  FUZZ_CHECK(r.count == static_cast<int32_t>(out.size()));
  FUZZ_CHECK(r.count >= 0 && r.count <= limit);
  FUZZ_CHECK(!r.truncated || r.count == limit);
  FUZZ_CHECK(!r.truncated || r.badLine == 0);
  FUZZ_CHECK(r.badLine >= 0 && r.badLine <= bytes.size() + 1);
  if (r.badLine > 0) FUZZ_CHECK(r.badLine >= 2);  // the header line is never read as numbers
  FUZZ_CHECK(r.empty == bytes.isEmpty());
  FUZZ_CHECK(files::measfile::FIRSTNONFINITE(out.data(), r.count) == 0);
  for (const state::DATA_T& d : out) FUZZ_CHECK(finite(d));

  const QByteArray written = files::measfile::FORMATFILE(out.data(), r.count);
  std::vector<state::DATA_T> back;
  const files::measfile::TReadResult r2 = files::measfile::READSAMPLES(written, back, limit);
  FUZZ_CHECK(r2.count == r.count);
  FUZZ_CHECK(r2.badLine == 0);
  FUZZ_CHECK(!r2.truncated);
  for (int32_t k = 0; k < r.count; ++k) {
    FUZZ_CHECK(closeAfterRounding(out[k].MTIME, back[k].MTIME));
    FUZZ_CHECK(closeAfterRounding(out[k].X, back[k].X));
    FUZZ_CHECK(closeAfterRounding(out[k].I, back[k].I));
    FUZZ_CHECK(closeAfterRounding(out[k].RATE, back[k].RATE));
    FUZZ_CHECK(back[k].STATUS == 0.0);
  }
  FUZZ_CHECK(files::measfile::FORMATFILE(back.data(), r2.count) == written);
}

}  // namespace measfilecheck
