// Fuzz target: the journal reader acquire::journal::PARSE on any bytes (a journal
// file damaged by a crash, a full disk or anything else). Checked:
//  - it returns; without a readable header or a record whose CRC holds
//    nothing is restored;
//  - every restored sample holds five finite numbers, and there are no more
//    samples than line ends after the header;
//  - written again (header and sample lines) the restored samples read back
//    the same, bit for bit, and undamaged.
#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "acquire/journal.h"
#include "fuzzcheck.h"

namespace {

// The same double, bit for bit (the sign of a zero included).
bool sameBits(double a, double b) {
  uint64_t x = 0, y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const acquire::journal::TCONTENTS c = acquire::journal::PARSE(bytes);
  if (!c.valid) {
    FUZZ_CHECK(c.samples.empty());
    return 0;
  }
  FUZZ_CHECK(c.started.isValid() || c.headerDamaged);
  FUZZ_CHECK(static_cast<qsizetype>(c.samples.size()) <= bytes.count('\n') - 1);
  // A damaged header gave no start: the copy gets one.
  QByteArray again =
      acquire::journal::HEADER(c.started.isValid() ? c.started : QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
  for (const state::DATA_T& d : c.samples) {
    for (const double v : {d.X, d.I, d.RATE, d.STATUS, d.MTIME}) FUZZ_CHECK(std::isfinite(v));
    again += acquire::journal::SAMPLELINE(d);
  }
  const acquire::journal::TCONTENTS r = acquire::journal::PARSE(again);
  FUZZ_CHECK(r.valid && !r.damaged);
  FUZZ_CHECK(r.samples.size() == c.samples.size());
  for (size_t k = 0; k < c.samples.size(); ++k) {
    const state::DATA_T& a = c.samples[k];
    const state::DATA_T& b = r.samples[k];
    FUZZ_CHECK(sameBits(a.X, b.X) && sameBits(a.I, b.I) && sameBits(a.RATE, b.RATE) &&
               sameBits(a.STATUS, b.STATUS) && sameBits(a.MTIME, b.MTIME));
  }
  return 0;
}
