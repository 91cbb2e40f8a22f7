// Fuzz target: the measurement file reader on any bytes.
//
// Properties checked for every input:
//  - reading never crashes or reads outside the input (AddressSanitizer);
//  - at most MAXSAMPLES samples are read; count, truncated and badLine agree
//    with the samples returned;
//  - the samples read, written back with the file writer, read back as the
//    same number of samples without a bad line, each within the writer's
//    rounding to 6 decimals of the value first read, and writing those again
//    gives byte-identical text (the format is a fixed point after one round).
//
// An input whose first byte is '#' stands for a long file: the header line
// "#", then the rest of the input (at most 16 bytes) repeated 20001 times, so
// that short inputs reach the sample limit and the text after it.
#include <QByteArray>
#include <cmath>
#include <vector>

#include "files/measfile.h"
#include "fuzzcheck.h"

using mainunit::DATA_T;

namespace {

constexpr int REPEATS = measfile::MAXSAMPLES + 1;
constexpr size_t MAXREPEATED = 16;

// A value written with 6 decimals reads back within half a unit of the last
// decimal, widened by the rounding of the decimal text to a double.
bool closeAfterRounding(double first, double back) {
  if (std::isinf(first) || std::isinf(back)) return first == back;
  return std::fabs(first - back) <= 5e-7 + 1e-15 * std::fabs(first);
}

void checkRead(const QByteArray& bytes) {
  std::vector<DATA_T> out;
  const measfile::ReadResult r = measfile::READSAMPLES(bytes, out);
  FUZZ_CHECK(r.opened);
  FUZZ_CHECK(r.count == static_cast<int32_t>(out.size()));
  FUZZ_CHECK(r.count >= 0 && r.count <= measfile::MAXSAMPLES);
  FUZZ_CHECK(!r.truncated || r.count == measfile::MAXSAMPLES);
  FUZZ_CHECK(!r.truncated || r.badLine == 0);
  FUZZ_CHECK(r.badLine >= 0 && r.badLine <= bytes.size() + 1);
  if (r.badLine > 0) FUZZ_CHECK(r.badLine >= 2);  // the header line is never read as numbers

  const QByteArray written = measfile::FORMATFILE(out.data(), r.count);
  std::vector<DATA_T> back;
  const measfile::ReadResult r2 = measfile::READSAMPLES(written, back);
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
  FUZZ_CHECK(measfile::FORMATFILE(back.data(), r2.count) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No copy: reading one byte past the input is caught by AddressSanitizer.
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  checkRead(bytes);
  if (size >= 2 && size <= MAXREPEATED + 1 && data[0] == '#') {
    QByteArray longFile("#\r\n");
    longFile.append(bytes.mid(1).repeated(REPEATS));
    checkRead(longFile);
  }
  return 0;
}
