// Fuzz target: the measurement file reader at its sample limit and on the
// text after it, with the properties of measfilecheck.h.
//
// An input stands for a long file: its first byte chooses a sample limit of
// 1 to 32, the rest (at most 16 bytes) is one stretch of file text, and the
// file is the header line "#" followed by the stretch repeated limit + 1
// times. Whatever the stretch holds (a sample, half a sample, two, a bad
// token, line ends or none), the reader meets the limit, the samples around
// it and what follows them. The reader's limit is a parameter whose default
// is the 20000 samples of a real file; a small one keeps each input short, so
// a campaign tries many stretches instead of a few very long files (the
// 20000-sample limit itself is tested on full-size files in the unit tests).
#include <QByteArray>

#include "measfilecheck.h"

namespace {
constexpr size_t MAXSTRETCH = 16;
constexpr int32_t MAXLIMIT = 32;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > MAXSTRETCH + 1) return 0;
  const int32_t limit = 1 + data[0] % MAXLIMIT;
  const QByteArray stretch(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  QByteArray file("#\r\n");
  file.append(stretch.repeated(limit + 1));
  // A copy of exactly the file's size, so a read past its end is caught.
  measfilecheck::CHECKREAD(QByteArray(file.constData(), file.size()), limit);
  return 0;
}
