// Fuzz target: the measurement file reader on any bytes, the input being the
// whole file (the properties are in measfilecheck.h). Files that reach the
// sample limit are the business of fuzz_measfile_long.
#include <QByteArray>

#include "measfilecheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No copy: reading one byte past the input is caught by AddressSanitizer.
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  measfilecheck::CHECKREAD(bytes, files::measfile::MAXSAMPLES);
  return 0;
}
