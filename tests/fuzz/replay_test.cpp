// Replays the committed corpus of one fuzz target through the target's own
// checks, in the ordinary test run (any compiler, with or without the
// sanitizers). The corpus holds the seeds and every input a fuzzing run found
// a fault with, so a fixed fault stays fixed. A violated property aborts the
// test program with the file being replayed printed just before.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <vector>

#include "fuzzcheck.h"

// VELMA_FUZZ_SUITE names the target ("MeasFileCorpus", ...) in the test list.
TEST(VELMA_FUZZ_SUITE, EveryCommittedInputKeepsTheTargetsProperties) {
  const QDir dir(QStringLiteral(VELMA_FUZZ_CORPUS));
  const QStringList names = dir.entryList(QDir::Files, QDir::Name);
  ASSERT_FALSE(names.isEmpty()) << "no inputs in " << VELMA_FUZZ_CORPUS;
  for (const QString& name : names) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = f.readAll();
    std::fprintf(stderr, "replaying %s\n", qPrintable(name));
    // A copy of exactly the file's size, as libFuzzer hands its inputs over.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
}
