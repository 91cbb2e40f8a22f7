// Measurement file reader and writer: the exact line format, the reading
// rules (white space, borrowing, skipping, stopping), round trips through
// real files, and the failure cases that must neither lose data nor lie.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <array>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/measfile.h"
#include "state/numtext.h"

using state::DATA_T;

namespace {

// Takes the numbers in the column order of the file: time, position, intensity, rate. STATUS is
// not an argument, as the file has no column for it.
DATA_T sample(double t, double x, double i, double rate) {
  DATA_T d;
  d.MTIME = t;
  d.X = x;
  d.I = i;
  d.RATE = rate;
  return d;
}

// Passes the length along, so a zero byte inside the string would not end the copy early.
QByteArray bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

std::string text(const QByteArray& b) { return std::string(b.constData(), static_cast<size_t>(b.size())); }

// A plausible scan with a few awkward values: negative, zero, many digits.
std::vector<DATA_T> scan(int n, unsigned seed) {
  // The same seed gives the same samples again within a run. The compiler may choose which
  // argument of sample() draws from noise first, so no test should count on particular values.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<DATA_T> v;
  v.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    // The jitter of at most 1e-7 is far below the 0.1 between samples, so times always increase.
    // It is also finer than the six decimals of the file, so times do not read back exactly. The
    // product of two draws keeps the intensity between -40 and 40, and every third sample has rate
    // 0.
    v.push_back(sample(0.1 * k + 1e-7 * noise(rng), -20.0 + 0.013 * k, 40.0 * noise(rng) * noise(rng),
                       k % 3 == 0 ? 0.0 : 0.25));
  }
  return v;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  // A failed open gives a marker text rather than an empty array, so it cannot pass for an empty
  // file in a comparison.
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<cannot open>");
  return f.readAll();
}

// Returns void because the ASSERT macros leave the function with a plain return. A failure here
// ends only this helper; the calling test is marked as failed but goes on. The file is flushed and
// closed when f goes out of scope, so the content is on disk once the helper returns.
void writeRaw(const QString& path, const QByteArray& b) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(b), b.size());
}

}  // namespace

// ---------------------------------------------------------------- writing

TEST(MeasFileFormat, HeaderIsTheFixedColumnLine) {
  const std::string h = text(files::measfile::HEADER());
  ASSERT_EQ(h, "Time                X             I            Rate\r\n");
  EXPECT_EQ(h.size(), 53u);
  EXPECT_EQ(h.substr(0, 4), "Time");
  EXPECT_EQ(h[20], 'X');
  EXPECT_EQ(h[34], 'I');
  EXPECT_EQ(h.substr(47, 4), "Rate");
}

TEST(MeasFileFormat, SampleLines) {
  struct Case {
    DATA_T d;
    const char* line;
  };
  const Case cases[] = {
      // The worked example.
      {sample(1.5, -12.25, 3.1, 0.0), "      1.500000    -12.250000      3.100000      0.000000\r\n"},
      // Numbers of exactly 14 characters fill their field: at the start of
      // the line as they are, further on after a blank so that they do not
      // run into the number before.
      {sample(-999999.999999, 9999999.999999, 0.0, -1.0),
       "-999999.999999 9999999.999999      0.000000     -1.000000\r\n"},
      {sample(1000000.5, 1.0, -100000.0, 2.0),
       "1000000.500000      1.000000 -100000.000000      2.000000\r\n"},
      // Rounding to 6 decimals, and a negative value that rounds to zero keeps its sign.
      {sample(0.0000004, 2.0000006, -0.0000004, 123.4567894),
       "      0.000000      2.000001     -0.000000    123.456789\r\n"},
      // Too wide for the field: written after one blank, in any field.
      {sample(1.5, 10000000.0, -1000000.0, 0.0),
       "      1.500000 10000000.000000 -1000000.000000      0.000000\r\n"},
      {sample(12345678.0, 0.0, 0.0, 0.0), " 12345678.000000      0.000000      0.000000      0.000000\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(files::measfile::FORMATLINE(c.d)), c.line);
}

// Qt sets the C locale from the environment; a comma locale must change
// neither the written nor the read decimal point.
TEST(MeasFileFormat, PointWhateverTheCLocale) {
  const char* const commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE",
                                      "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"};
  const char* chosen = nullptr;
  for (const char* name : commaLocales) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  if (!chosen) GTEST_SKIP() << "no locale with a decimal comma installed";
  const QByteArray line = files::measfile::FORMATLINE(sample(1.5, -12.25, 3.1, 0.0));
  std::vector<DATA_T> out;
  const files::measfile::TReadResult r = files::measfile::READSAMPLES(files::measfile::HEADER() + line, out);
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(text(line), "      1.500000    -12.250000      3.100000      0.000000\r\n") << chosen;
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(out[0].X, -12.25);
}

TEST(MeasFileFormat, FileIsHeaderAndOneLinePerSampleWithNoTrailer) {
  EXPECT_EQ(files::measfile::FORMATFILE(nullptr, 0), files::measfile::HEADER());
  const DATA_T d[2] = {sample(1.5, -12.25, 3.1, 0.0), sample(2, 3, 4, 5)};
  const QByteArray f = files::measfile::FORMATFILE(d, 2);
  EXPECT_EQ(
      f, files::measfile::HEADER() + files::measfile::FORMATLINE(d[0]) + files::measfile::FORMATLINE(d[1]));
  EXPECT_EQ(f.size(), 53 + 2 * 58);
  EXPECT_TRUE(f.endsWith("      5.000000\r\n"));
}

// ---------------------------------------------------------------- reading

struct ReadCase {
  // Also becomes part of the test name, with every character other than a letter or digit turned
  // into an underscore. Two names must still differ after that.
  const char* name;
  std::string input;
  std::vector<std::array<double, 4>> want;  // MTIME, X, I, RATE
  int32_t badLine;
  // Set when the list was full and something other than white space still followed. None of the
  // cases in this table gets that far.
  bool truncated;
};

class MeasFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MeasFileRead, Samples) {
  const ReadCase& c = GetParam();
  std::vector<DATA_T> out(3, sample(9, 9, 9, 9));  // replaced by the read
  const files::measfile::TReadResult r = files::measfile::READSAMPLES(bytes(c.input), out);
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(r.badLine, c.badLine);
  EXPECT_EQ(r.truncated, c.truncated);
  ASSERT_EQ(r.count, static_cast<int32_t>(c.want.size()));
  ASSERT_EQ(out.size(), c.want.size());
  for (size_t k = 0; k < out.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(out[k].MTIME, c.want[k][0]);
    EXPECT_EQ(out[k].X, c.want[k][1]);
    EXPECT_EQ(out[k].I, c.want[k][2]);
    EXPECT_EQ(out[k].RATE, c.want[k][3]);
    EXPECT_EQ(out[k].STATUS, 0.0);
  }
}

// Spelled out instead of taken from HEADER(), so the reading cases do not depend on the writer.
const std::string H = "Time                X             I            Rate\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasFileRead,
    ::testing::Values(
        ReadCase{"padded",
                 H + "      1.500000    -12.250000      3.100000      0.000000\r\n"
                     "      2.000000    -12.200000      3.300000      0.500000\r\n",
                 {{1.5, -12.25, 3.1, 0.0}, {2.0, -12.2, 3.3, 0.5}},
                 0,
                 false},
        ReadCase{"tabs and blanks",
                 H + "1.5\t-12.25  \t 3.1 0\r\n\t  2   -12.2\t\t3.3\t0.5   \r\n",
                 {{1.5, -12.25, 3.1, 0.0}, {2.0, -12.2, 3.3, 0.5}},
                 0,
                 false},
        ReadCase{"number syntax",
                 H + "+1.5e2 -3 .5 7.\r\n1E-3 -0 00012 2.5E+1\r\n",
                 {{150, -3, 0.5, 7}, {0.001, -0.0, 12, 25}},
                 0,
                 false},
        ReadCase{"borrows from the next line, then skips the rest of that line",
                 H + "1 2\r\n3 4 junk 99\r\n5 6 7\r\n\r\n8\r\n",
                 {{1, 2, 3, 4}, {5, 6, 7, 8}},
                 0,
                 false},
        ReadCase{"rest of a line skipped",
                 H + "1 2 3 4 5 6 7 8\r\n9 10 11 12 text\r\n",
                 {{1, 2, 3, 4}, {9, 10, 11, 12}},
                 0,
                 false},
        ReadCase{
            "header of any content", "1 2 3 4 this is not a sample\r\n5 6 7 8\r\n", {{5, 6, 7, 8}}, 0, false},
        ReadCase{"empty header line", "\r\n5 6 7 8\r\n", {{5, 6, 7, 8}}, 0, false},
        ReadCase{"LF and lone CR line ends",
                 "header\n1 2 3 4 x\n5 6 7 8 y\r9 10 11 12",
                 {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}},
                 0,
                 false},
        ReadCase{"no line end after the last sample",
                 H + "1 2 3 4\r\n5 6 7 8",
                 {{1, 2, 3, 4}, {5, 6, 7, 8}},
                 0,
                 false},
        // No entry for a blank last line or trailing white space.
        ReadCase{"blank last line", H + "1 2 3 4\r\n\r\n", {{1, 2, 3, 4}}, 0, false},
        ReadCase{"trailing white space", H + "1 2 3 4\r\n  \t\r\n \r\n\t", {{1, 2, 3, 4}}, 0, false},
        ReadCase{"empty file", "", {}, 0, false}, ReadCase{"header only", H, {}, 0, false},
        ReadCase{
            "header without line end", "Time                X             I            Rate", {}, 0, false},
        // A token that is not a number stops the reading; its sample is dropped.
        ReadCase{"bad token inside a sample",
                 H + "1 2 3 4\r\n5 6 7 8\r\n9 ten 11 12\r\n13 14 15 16\r\n",
                 {{1, 2, 3, 4}, {5, 6, 7, 8}},
                 4,
                 false},
        ReadCase{"bad token opening a sample", H + "1 2 3 4\r\n-- 6 7 8\r\n", {{1, 2, 3, 4}}, 3, false},
        ReadCase{"bad token at the very end", H + "1 2 3 4\r\n\r\nend", {{1, 2, 3, 4}}, 4, false},
        ReadCase{"bad token on the borrowed line",
                 H + "1 2 3 4\r\n5 6\r\n\r\n7,5 8\r\n",
                 {{1, 2, 3, 4}},
                 5,
                 false},
        ReadCase{"decimal comma", H + "1,5 2 3 4\r\n", {}, 2, false},
        ReadCase{"end inside a sample", H + "1 2 3 4\r\n5 6\r\n7\r\n", {{1, 2, 3, 4}}, 4, false},
        // Two numbers run together, as a writer without the separating blank
        // would leave a value of 10000000 or more.
        ReadCase{"run-together numbers",
                 H + "      1.50000010000000.000000      3.100000      0.000000\r\n",
                 {},
                 2,
                 false}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
      // googletest accepts only letters, digits and underscores here, so "LF and lone CR line
      // ends" becomes LF_and_lone_CR_line_ends. The cast to unsigned char is needed because
      // isalnum is undefined for negative values other than EOF.
      std::string n;
      for (const char ch : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST(MeasFileRead, WideNumbersReadBack) {
  const DATA_T d[3] = {sample(1.5, 10000000.0, 3.1, 0.0), sample(2.0, -5.5, 12345678.25, -1000000.5),
                       sample(1e6, 9999999.999999, -100000.0, -999999.999999)};
  std::vector<DATA_T> out;
  const files::measfile::TReadResult r = files::measfile::READSAMPLES(files::measfile::FORMATFILE(d, 3), out);
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(r.badLine, 0);
  EXPECT_EQ(out[0].X, 10000000.0);
  EXPECT_EQ(out[0].I, 3.1);
  EXPECT_EQ(out[1].I, 12345678.25);
  EXPECT_EQ(out[1].RATE, -1000000.5);
  EXPECT_EQ(out[2].MTIME, 1e6);
  EXPECT_EQ(out[2].X, 9999999.999999);
  EXPECT_EQ(out[2].I, -100000.0);
  EXPECT_EQ(out[2].RATE, -999999.999999);
}

// A number that is not finite is no measured value: its line is a bad line
// like any other (the samples before it stay), so nothing the writer cannot
// write in its format is ever loaded.
TEST(MeasFileRead, NonFiniteNumbersMakeABadLine) {
  const struct {
    const char* value;
  } cases[] = {{"nan"}, {"NaN"}, {"inf"}, {"-inf"}, {"1e400"}, {"-1e400"}, {"1e999999999999"}};
  const QByteArray good = "1 2 3 4\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    for (int field = 0; field < 4; ++field) {
      QByteArray values[4] = {"5", "6", "7", "8"};
      values[field] = c.value;
      const QByteArray file = files::measfile::HEADER() + good + values[0] + " " + values[1] + " " +
                              values[2] + " " + values[3] + "\r\n" + good;
      std::vector<DATA_T> out;
      const files::measfile::TReadResult r = files::measfile::READSAMPLES(file, out);
      EXPECT_EQ(r.count, 1) << "field " << field;
      EXPECT_EQ(r.badLine, 3) << "field " << field;
    }
  }
  // The largest finite numbers still read, and write and read back.
  const QByteArray big =
      files::measfile::HEADER() + "1.7976931348623157e308 -1e300 2 " + QByteArray(300, '9') + "\r\n";
  std::vector<DATA_T> out, back;
  ASSERT_EQ(files::measfile::READSAMPLES(big, out).count, 1);
  const files::measfile::TReadResult r =
      files::measfile::READSAMPLES(files::measfile::FORMATFILE(out.data(), 1), back);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(back[0].MTIME, out[0].MTIME);
  EXPECT_EQ(back[0].X, -1e300);
}

// The writer never writes a non-finite number: a save of samples holding one
// is refused with the sample named, and an existing file stays as it was.
TEST(MeasFileWrite, NonFiniteSamplesAreNotWritten) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("m.txt"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    for (int field = 0; field < 4; ++field) {
      DATA_T d[3] = {sample(1, 2, 3, 4), sample(5, 6, 7, 8), sample(9, 10, 11, 12)};
      double* f[4] = {&d[1].MTIME, &d[1].X, &d[1].I, &d[1].RATE};
      *f[field] = bad;
      EXPECT_EQ(files::measfile::FIRSTNONFINITE(d, 3), 2);
      QString err;
      EXPECT_FALSE(files::measfile::WRITEFILE(path, d, 3, &err));
      EXPECT_TRUE(err.contains(path)) << err.toStdString();
      EXPECT_TRUE(err.contains(QStringLiteral("sample 2 holds a number that is not finite")))
          << err.toStdString();
    }
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("old"));
  const DATA_T fine[2] = {sample(1, 2, 3, 4), sample(5, 6, 7, 8)};
  EXPECT_EQ(files::measfile::FIRSTNONFINITE(fine, 2), 0);
}

// Bytes of a string literal with zero bytes inside, without its final zero.
template <size_t N>
QByteArray rawBytes(const char (&s)[N]) {
  // N includes the terminating zero of the literal, hence N - 1. Building the array from a bare
  // pointer would stop at the first zero byte inside the data and lose the very bytes these cases
  // are about.
  return QByteArray(s, N - 1);
}

// A file without a single readable sample says why.
TEST(MeasFileRead, NoSampleAtAllSaysWhy) {
  const struct {
    const char* name;
    QByteArray bytes;
    const char* why;
  } cases[] = {
      {"empty", QByteArray(), "the file is empty"},
      {"header only", "Time X I Rate\r\n", "nothing follows its first line, the header"},
      {"header and blank lines", "Time\r\n\r\n  \t\r\n", "nothing follows its first line, the header"},
      {"no line end at all", "1 2 3 4", "nothing follows its first line, the header"},
      {"unreadable first sample", "Time\r\n1 2 x 4\r\n5 6 7 8\r\n", "line 2 could not be read"},
      {"binary",
       rawBytes("\x7f"
                "ELF\x02\x01\x01\x00\x00\x00\r\n\x03\x00"),
       "it is not a plain text file"},
      {"UTF-16", rawBytes("\xff\xfeT\x00\r\x00\n\x001\x00 \x002\x00 \x003\x00 \x004\x00\r\x00\n\x00"),
       "it is not a plain text file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DATA_T> out;
    const files::measfile::TReadResult r = files::measfile::READSAMPLES(c.bytes, out);
    ASSERT_EQ(r.count, 0);
    EXPECT_EQ(files::measfile::READMESSAGE(QStringLiteral("/m/f.txt"), r),
              QStringLiteral("/m/f.txt holds no readable samples: ") + QString::fromLatin1(c.why) +
                  (QString::fromLatin1(c.why).endsWith(QLatin1String("file"))
                       ? QStringLiteral(" (it holds zero bytes, as binary and UTF-16 files do).")
                       : QStringLiteral(".")));
  }
}

TEST(MeasFileRead, AtMostTheSampleListCapacity) {
  struct Case {
    int lines;
    const char* tail;
    int32_t count;
    bool truncated;
  };
  const Case cases[] = {
      {20000, "", 20000, false},
      {20000, "\r\n  \r\n", 20000, false},  // white space after a full list is no extra sample
      {20001, "", 20000, true},
      {20000, "garbage\r\n", 20000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    QByteArray b = files::measfile::HEADER();
    for (int k = 1; k <= c.lines; ++k) b += files::measfile::FORMATLINE(sample(k, 0.01 * k, 1, 0));
    b += c.tail;
    std::vector<DATA_T> out;
    const files::measfile::TReadResult r = files::measfile::READSAMPLES(b, out);
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.truncated, c.truncated);
    EXPECT_EQ(r.badLine, 0);
    ASSERT_EQ(out.size(), static_cast<size_t>(c.count));
    EXPECT_EQ(out.back().MTIME, 20000.0);
  }
}

// ---------------------------------------------------------------- files

class MeasFileDisk : public ::testing::Test {
 protected:
  // googletest makes a new fixture object for each test, so each one starts with an empty folder
  // of its own, which is removed together with the object.
  QTemporaryDir dir;
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  // Hidden entries are included so that a temporary file left behind by a save shows up even if
  // its name starts with a dot.
  QStringList entries() const {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
};

TEST_F(MeasFileDisk, WriteReadWriteIsByteIdentical) {
  ASSERT_TRUE(dir.isValid());
  std::vector<DATA_T> v = scan(3000, 7);
  v.push_back(sample(1e7, -1e8, 123456789.123456, 0.5));  // wide numbers, any field
  v.push_back(sample(-0.0, 1e-9, -2.5e-7, 0));
  QString err;
  ASSERT_TRUE(files::measfile::WRITEFILE(path("a.txt"), v.data(), static_cast<int32_t>(v.size()), &err))
      << err.toStdString();

  std::vector<DATA_T> back;
  const files::measfile::TReadResult r = files::measfile::READFILE(path("a.txt"), back);
  ASSERT_EQ(r.count, static_cast<int32_t>(v.size()));
  EXPECT_EQ(r.badLine, 0);
  EXPECT_TRUE(files::measfile::READMESSAGE(path("a.txt"), r).isEmpty());
  for (size_t k = 0; k < v.size(); ++k) {
    ASSERT_NEAR(back[k].X, v[k].X, 5e-7) << k;
    ASSERT_NEAR(back[k].I, v[k].I, 5e-7) << k;
  }

  ASSERT_TRUE(files::measfile::WRITEFILE(path("b.txt"), back.data(), r.count, &err)) << err.toStdString();
  EXPECT_EQ(readAll(path("a.txt")), readAll(path("b.txt")));
  EXPECT_EQ(readAll(path("a.txt")), files::measfile::FORMATFILE(v.data(), static_cast<int32_t>(v.size())));
}

TEST_F(MeasFileDisk, SavingReplacesAnExistingFileAndLeavesNothingElse) {
  writeRaw(path("m.txt"), QByteArray(5000, 'x'));
  const DATA_T d = sample(1.5, -12.25, 3.1, 0.0);
  ASSERT_TRUE(files::measfile::WRITEFILE(path("m.txt"), &d, 1, nullptr));
  EXPECT_EQ(readAll(path("m.txt")), files::measfile::HEADER() + files::measfile::FORMATLINE(d));
  EXPECT_EQ(entries(), QStringList{QStringLiteral("m.txt")});
  // No samples: the header alone.
  ASSERT_TRUE(files::measfile::WRITEFILE(path("m.txt"), nullptr, 0, nullptr));
  EXPECT_EQ(readAll(path("m.txt")), files::measfile::HEADER());
}

// Saving a measurement writes every stored sample, the newest included, and
// only a complete write counts the samples as saved.
TEST_F(MeasFileDisk, SavedMeasurementCountsAsSavedOnlyOnceWritten) {
  ASSERT_TRUE(dir.isValid());
  const struct {
    const char* what;
    const char* file;
    bool written;
  } cases[] = {{"written", "m.txt", true}, {"folder missing", "none/m.txt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    state::TMeasurement m;
    m.DATANUM = 3;
    for (int32_t i = 1; i <= 3; ++i) m.DATA_LIST[i] = sample(i, 10.0 * i, 2.0 * i, 0.5);
    m.SAVEREQUEST = true;
    QString err;
    EXPECT_EQ(files::measfile::SAVEMEASUREMENT(m, path(c.file), &err), c.written);
    EXPECT_EQ(m.SAVEFILE, path(c.file));
    EXPECT_EQ(m.SAVEREQUEST, !c.written);
    if (c.written) {
      EXPECT_EQ(readAll(path(c.file)), files::measfile::FORMATFILE(&m.DATA_LIST[1], 3));
    } else {
      EXPECT_TRUE(err.contains(path(c.file))) << err.toStdString();
    }
  }
}

TEST_F(MeasFileDisk, WriteIntoMissingFolderFailsWithTheReason) {
  const QString target = path("no-such-folder/m.txt");
  const DATA_T d = sample(1, 2, 3, 4);
  QString err;
  EXPECT_FALSE(files::measfile::WRITEFILE(target, &d, 1, &err));
  EXPECT_TRUE(err.contains(target)) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("No such file or directory"))) << err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no-such-folder"))));
}

TEST_F(MeasFileDisk, WriteToFullDeviceFailsWithTheReasonAndKeepsTheDevice) {
  const QFileInfo full(QStringLiteral("/dev/full"));
  if (!full.exists() || full.isFile()) GTEST_SKIP() << "no /dev/full device here";
  const std::vector<DATA_T> v = scan(100, 3);
  QString err;
  EXPECT_FALSE(files::measfile::WRITEFILE(full.filePath(), v.data(), 100, &err));
  EXPECT_TRUE(err.contains(QStringLiteral("/dev/full"))) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("No space left on device"))) << err.toStdString();
  const QFileInfo after(QStringLiteral("/dev/full"));
  EXPECT_FALSE(after.isFile());
  EXPECT_TRUE(after.exists());
}

// A write that fails half-way (here: the process's file size limit stands in
// for a full disk) must leave an existing file exactly as it was.
TEST_F(MeasFileDisk, FailedWriteLeavesTheOldFileInPlace) {
  const QByteArray old = files::measfile::FORMATFILE(scan(10, 1).data(), 10);
  writeRaw(path("m.txt"), old);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::vector<DATA_T> v = scan(20000, 2);
  QString err;
  const bool ok = files::measfile::WRITEFILE(path("m.txt"), v.data(), 20000, &err);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  EXPECT_TRUE(err.contains(path("m.txt"))) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("File too large"))) << err.toStdString();
  EXPECT_EQ(readAll(path("m.txt")), old);
  EXPECT_EQ(entries(), QStringList{QStringLiteral("m.txt")});
}

TEST_F(MeasFileDisk, UnopenableFileIsReportedAndTheListIsUntouched) {
  const char* const names[] = {"missing.txt", "."};  // no such file; a folder
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::vector<DATA_T> out(2, sample(9, 8, 7, 6));
    const files::measfile::TReadResult r = files::measfile::READFILE(path(name), out);
    EXPECT_FALSE(r.opened);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(r.count, 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].I, 7.0);
    const QString msg = files::measfile::READMESSAGE(path(name), r);
    EXPECT_TRUE(msg.startsWith(path(name) + QStringLiteral(" could not be opened: "))) << msg.toStdString();
    EXPECT_TRUE(msg.endsWith(r.error));
  }
}

TEST(MeasFileMessage, Texts) {
  struct Case {
    files::measfile::TReadResult r;
    const char* want;
  };
  auto res = [](int32_t count, bool opened, bool truncated, int32_t badLine, const char* error) {
    files::measfile::TReadResult r;
    r.count = count;
    r.opened = opened;
    r.truncated = truncated;
    r.badLine = badLine;
    r.error = QString::fromLatin1(error);
    return r;
  };
  const Case cases[] = {
      {res(1234, true, false, 0, ""), ""},
      {res(0, true, false, 0, ""),
       "/m/a.txt holds no readable samples: nothing follows its first line, the header."},
      {res(1234, true, false, 57, ""), "/m/a.txt: 1234 samples loaded; line 57 could not be read."},
      {res(1, true, false, 3, ""), "/m/a.txt: 1 sample loaded; line 3 could not be read."},
      {res(0, true, false, 2, ""), "/m/a.txt holds no readable samples: line 2 could not be read."},
      {res(20000, true, true, 0, ""), "/m/a.txt: only the first 20000 samples were loaded."},
      {res(0, false, false, 0, "Permission denied"), "/m/a.txt could not be opened: Permission denied"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(files::measfile::READMESSAGE(QStringLiteral("/m/a.txt"), c.r).toStdString(), c.want);
}

// ---------------------------------------------------------------- number spellings

namespace {

// The bits of a double, so that -0.0 and 0.0 differ and NaN is no wildcard.
uint64_t bitsOf(double v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

}  // namespace

// Which tokens are numbers, and which double each gives. The reader takes a
// short way for the digits-and-point form of its own files and hands every
// other spelling to the general number reader; both ways are here. Where the
// C++ std::from_chars alone would decide otherwise (a leading '+', infinity
// and NaN, hex with its flag), the row says so.
TEST(MeasFileRead, NumberSpellings) {
  const double nan = std::nan("");  // "refused"
  const struct {
    const char* token;
    double want;  // nan: the token is no number and its line is bad
  } cases[] = {
      // The written form and its short variants.
      {"-12.250000", -12.25},
      {"0.000000", 0.0},
      {"-0.000000", -0.0},  // the sign of a zero is kept
      {"-0", -0.0},
      {"+0", 0.0},
      {"+1.5", 1.5},  // a leading '+' is read (from_chars alone refuses it)
      {"+.5", 0.5},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5.0},
      {"007", 7.0},
      // Exponents, either letter, either sign.
      {"1e5", 1e5},
      {"1E+05", 1e5},
      {"-2.5e-3", -2.5e-3},
      {".5e1", 5.0},
      {"5.e-1", 0.5},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9e-324", 4.9e-324},  // the smallest subnormal
      {"1e-400", 0.0},         // below the smallest subnormal: zero, as in C
      {"-1e-400", -0.0},       // with its sign
      {"1e400", nan},          // above the largest double: infinity, refused
      {"-1e400", nan},
      // At the edges of the reader's short way, and past them.
      {"9007199254740992", 9007199254740992.0},  // 2^53
      {"9007199254740993", 9007199254740992.0},  // 2^53 + 1: the tie goes to even
      {"9007199254740995", 9007199254740996.0},
      {"1234567890123456789", 1234567890123456789.0},          // 19 digits
      {"12345678901234567890", 12345678901234567890.0},        // 20 digits
      {"0.1234567890123456789012", 0.1234567890123456789012},  // 22 decimals
      {"0.12345678901234567890123", 0.12345678901234567890123},
      {"0.0000000000000000000001", 1e-22},
      {"0.00000000000000000000001", 1e-23},
      {"00000000000000000000000000001.25", 1.25},
      // Digits beyond 2^53, 10^23 and 2^64 that a plain digits / 10^decimals
      // would round twice, or wrap.
      {"12812579402500.873", 12812579402500.873},
      {"0.00000000518992996712590", 0.00000000518992996712590},
      {"18446744073709551617", 18446744073709551617.0},
      {"0.1000000000000000055511151231257827", 0.1},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      // Not numbers: infinity and NaN in any spelling (from_chars alone
      // reads them), hex (from_chars reads it with chars_format::hex, C's
      // strtod always).
      {"inf", nan},
      {"-inf", nan},
      {"+inf", nan},
      {"INF", nan},
      {"infinity", nan},
      {"nan", nan},
      {"-nan", nan},
      {"NAN", nan},
      {"nan(1)", nan},
      {"0x10", nan},
      {"0x1p3", nan},
      {"-0x1.8p1", nan},
      {"1p3", nan},
      // Broken numbers.
      {".", nan},
      {"+", nan},
      {"-", nan},
      {"+-1", nan},
      {"--1", nan},
      {"1.2.3", nan},
      {"1e", nan},
      {"1e+", nan},
      {"e5", nan},
      {".e5", nan},
      {"1e5.5", nan},
      {"1d5", nan},
      {"1,5", nan},
      {"1_000", nan},
      {"1-", nan},
      {"1.5x", nan},
      {"\xd9\xa1", nan},  // an Arabic-Indic one
      {"\xc2\xa0"
       "1",
       nan},         // a no-break space is no blank
      {"1\v", nan},  // nor is a vertical tab
      {"\f1", nan},  // or a form feed
      {"\xef\xbb\xbf"
       "1",
       nan},  // a byte order mark on a sample line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    for (int field = 0; field < 4; ++field) {
      std::string values[4] = {"5", "6", "7", "8"};
      values[field] = c.token;
      const std::string file =
          H + "1 2 3 4\r\n" + values[0] + " " + values[1] + "\t" + values[2] + " " + values[3] + "\r\n";
      std::vector<DATA_T> out;
      const files::measfile::TReadResult r = files::measfile::READSAMPLES(bytes(file), out);
      if (std::isnan(c.want)) {
        EXPECT_EQ(r.count, 1) << "field " << field;
        EXPECT_EQ(r.badLine, 3) << "field " << field;
        continue;
      }
      ASSERT_EQ(r.count, 2) << "field " << field;
      EXPECT_EQ(r.badLine, 0);
      const double got[4] = {out[1].MTIME, out[1].X, out[1].I, out[1].RATE};
      EXPECT_EQ(bitsOf(got[field]), bitsOf(c.want)) << "field " << field << ": " << got[field];
    }
    // The general number reader agrees on every row.
    double v = 0.0;
    const bool number = state::numtext::PARSENUMBER(c.token, v) && std::isfinite(v);
    EXPECT_EQ(number, !std::isnan(c.want));
    if (number) {
      EXPECT_EQ(bitsOf(v), bitsOf(c.want));
    }
  }
}

// The header line is skipped whatever it holds, a byte order mark included;
// lines end in CR LF, LF or CR, and blanks and tabs around the numbers are
// separators.
TEST(MeasFileRead, HeaderWithByteOrderMarkAndMixedLineEnds) {
  std::vector<DATA_T> out;
  const files::measfile::TReadResult r = files::measfile::READSAMPLES(
      bytes("\xef\xbb\xbf" + H + " \t1.5\t2 3 4 \r\n5 6 7 8\n\t9 10 11 12\r13 14 15 16\r\n"), out);
  EXPECT_EQ(r.badLine, 0);
  ASSERT_EQ(r.count, 4);
  EXPECT_EQ(out[0].MTIME, 1.5);
  EXPECT_EQ(out[3].RATE, 16.0);
}

// Every value read is the double that the C library's strtod (correctly
// rounded) and the general number reader give for the same text: numbers as
// the writer writes them, and the same numbers in other spellings (shortest,
// 17 digits, exponent, plus sign, many digits, leading zeros), over many
// random values of every magnitude a file may hold.
TEST(MeasFileRead, ValuesAreTheCorrectlyRoundedDoubles) {
  std::setlocale(LC_NUMERIC, "C");
  std::mt19937_64 rng(20240517);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> magnitude(-20, 20);
  std::uniform_int_distribution<int> digitCount(1, 26);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> spelling(0, 7);

  auto randomValue = [&]() { return unit(rng) * std::pow(10.0, magnitude(rng)); };
  auto chars = [](double v, std::chars_format f, int precision) {
    char buf[400];
    const auto res = precision < 0 ? std::to_chars(buf, buf + sizeof buf, v, f)
                                   : std::to_chars(buf, buf + sizeof buf, v, f, precision);
    return std::string(buf, res.ptr);
  };
  auto randomDigits = [&]() {  // 1 to 26 digits with a point anywhere or none
    const int n = digitCount(rng);
    std::string s = (rng() & 1) != 0 ? "-" : "";
    const int point = static_cast<int>(rng() % static_cast<uint64_t>(n + 2)) - 1;
    for (int k = 0; k < n; ++k) {
      if (k == point) s += '.';
      s += static_cast<char>('0' + digit(rng));
    }
    if (point == n) s += '.';
    return s;
  };

  std::vector<std::string> tokens;
  for (int k = 0; k < 100000; ++k) {
    const double v = randomValue();
    switch (spelling(rng)) {
      case 0: {
        const std::string line = text(files::measfile::FORMATLINE(sample(v, 0, 0, 0)));
        const size_t first = line.find_first_not_of(' ');
        tokens.push_back(line.substr(first, line.find(' ', first) - first));
        break;
      }
      case 1: tokens.push_back(chars(v, std::chars_format::fixed, 6)); break;
      case 2: tokens.push_back(chars(v, std::chars_format::general, -1)); break;  // shortest
      case 3: tokens.push_back(chars(v, std::chars_format::scientific, 16)); break;
      case 4: tokens.push_back(chars(v, std::chars_format::fixed, 17)); break;
      case 5: tokens.push_back("+" + chars(std::fabs(v), std::chars_format::fixed, 9)); break;
      case 6: tokens.push_back("000" + chars(std::fabs(v), std::chars_format::scientific, 5)); break;
      default: tokens.push_back(randomDigits()); break;
    }
  }
  std::string file = H;
  for (size_t k = 0; k < tokens.size(); ++k) file += tokens[k] + (k % 4 == 3 ? "\r\n" : " ");
  std::vector<DATA_T> out;
  const files::measfile::TReadResult r = files::measfile::READSAMPLES(bytes(file), out, 1 << 20);
  ASSERT_EQ(r.badLine, 0);
  ASSERT_EQ(static_cast<size_t>(r.count), tokens.size() / 4);
  for (size_t k = 0; k < tokens.size(); ++k) {
    const DATA_T& d = out[k / 4];
    const double got = k % 4 == 0 ? d.MTIME : k % 4 == 1 ? d.X : k % 4 == 2 ? d.I : d.RATE;
    const double c = std::strtod(tokens[k].c_str(), nullptr);
    double general = 0.0;
    ASSERT_TRUE(state::numtext::PARSENUMBER(tokens[k], general)) << tokens[k];
    ASSERT_EQ(bitsOf(got), bitsOf(c)) << tokens[k] << ": " << got << " against strtod's " << c;
    ASSERT_EQ(bitsOf(got), bitsOf(general)) << tokens[k];
  }
}
