// velmarisonde-fit: automatic fits of measurement files from the command
// line, one CSV row per file.
//
//   velmarisonde-fit [-m|--model auto|single|double|edge] [--lambda NM]
//                    [--distance MM] [--aperture MM|fit] [-p|--pictures DIR [-f|--format png|svg|pdf]
//                    [--dpi N]] [-j|--jobs N] [-o|--output FILE|-] PATH...
//   velmarisonde-fit -h|--help
//   velmarisonde-fit -v|--version
//
// PATH is a measurement file, a folder (its *.txt files, sorted by name) or
// "-": one profile read from standard input, whose row and picture name it
// "(standard input)" (the picture file: stdin.png). Values go after a blank
// or an "=" (--jobs 2, --jobs=2, -j 2, -j2). The CSV goes to standard output
// unless --output names a file ("-": standard output too). Pictures: PNG at
// 96 dpi by default (1280 × 800 pixels; --dpi N scales it to N dpi, 30 to
// 600), or SVG or PDF (vectors, a page of 960 × 600 pt). --format and --dpi
// without --pictures, and --dpi with svg or pdf, are usage errors.
//
// Every file that cannot be read is named on standard error, besides its
// row. On a terminal, runs of 20 files or more show their progress there
// ("37/100 files"); in a pipe or a file, never.
//
// Exit status 0 when every row is ok, 1 when any is not (or a picture or the
// output could not be written), 2 for a usage error (one sentence on
// standard error, no CSV). Needs no display: pictures are drawn off screen.
#include <unistd.h>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "cli/fitpicture.h"
#include "files/measfile.h"
#include "fit/aperture.h"
#include "fit/batch/fitbatch.h"
#include "fit/fitresult.h"
#include "nlfit/upool.h"
#include "state/numtext.h"

namespace {

using cli::fitpicture::TFORMAT;

const char* const SYNOPSIS =
    "velmarisonde-fit [-m auto|single|double|edge] [--lambda NM] [--distance MM] [--aperture MM|fit] "
    "[-p DIR [-f png|svg|pdf] [--dpi N]] [-j N] [-o FILE] PATH...";

// "-": standard input as a PATH, standard output as --output. The name the
// row and the picture of standard input carry.
const char* const STDIO = "-";
const char* const STDINNAME = "(standard input)";

// Runs of at least this many files show their progress on a terminal.
constexpr int PROGRESSFILES = 20;

struct TARGS {
  fit::autofit::TOPTIONS options;
  QString pictures, output;  // output empty or "-": standard output
  TFORMAT format = TFORMAT::PNG;
  int dpi = cli::fitpicture::DPI;
  int jobs = 0;  // 0: all cores
  QStringList paths;
  bool help = false, version = false;
};

// The options in the order --help lists them.
struct TOPTIONLIST {
  QCommandLineOption model{{QStringLiteral("m"), QStringLiteral("model")},
                           QStringLiteral("The model to fit: auto (chosen from each profile, the default), "
                                          "single (single slit), double (double slit) or edge (straight "
                                          "edge)."),
                           QStringLiteral("auto|single|double|edge")};
  QCommandLineOption lambda{QStringLiteral("lambda"),
                            QStringLiteral("Wavelength of the light in nm, 200 to 2000 (\",\" or \".\" "
                                           "before the decimals; 0: not set). With --distance, the slit "
                                           "width b and separation g (columns b_um, g_um) are given."),
                            QStringLiteral("NM")};
  QCommandLineOption distance{QStringLiteral("distance"),
                              QStringLiteral("Distance from the slit or edge to the sensor in mm, 10 to "
                                             "20000 (0: not set). With --lambda, b and g are given; for a "
                                             "straight edge, the wavelength from its fringe scale "
                                             "(lambda_nm)."),
                              QStringLiteral("MM")};
  QCommandLineOption aperture{QStringLiteral("aperture"),
                              QStringLiteral("Width of the light sensor's opening in mm, 0 to 10 (\",\" or "
                                             "\".\" before the decimals; 0: a point sensor, the default), "
                                             "or fit: fitted as a parameter too. Every model is averaged "
                                             "over it (column aperture_mm)."),
                              QStringLiteral("MM|fit")};
  QCommandLineOption pictures{{QStringLiteral("p"), QStringLiteral("pictures")},
                              QStringLiteral("Also draws one picture per file into DIR (made when "
                                             "missing): the profile, the fit, the residuals and the "
                                             "result lines. Named after the file, with _2, _3 for "
                                             "further files of the same name; stdin for -."),
                              QStringLiteral("DIR")};
  QCommandLineOption format{{QStringLiteral("f"), QStringLiteral("format")},
                            QStringLiteral("Format of the pictures: png (pixels, the default), svg or pdf "
                                           "(vectors, the text stays text). With --pictures only."),
                            QStringLiteral("png|svg|pdf")};
  QCommandLineOption dpi{QStringLiteral("dpi"),
                         QStringLiteral("Resolution of png pictures, 30 to 600 dots per inch: the "
                                        "1280 x 800 pixels of 96 dpi (the default) scaled by N/96."),
                         QStringLiteral("N")};
  QCommandLineOption jobs{{QStringLiteral("j"), QStringLiteral("jobs")},
                          QStringLiteral("Fits N files at a time (1 or more; default: one per core). "
                                         "The CSV is the same for any N."),
                          QStringLiteral("N")};
  QCommandLineOption output{{QStringLiteral("o"), QStringLiteral("output")},
                            QStringLiteral("Writes the CSV to FILE instead of standard output (- for "
                                           "standard output)."),
                            QStringLiteral("FILE")};
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                          QStringLiteral("Shows this help and exits.")};
  QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Shows the version and exits.")};
};

const char* const DESCRIPTION =
    "Fits the diffraction profile of each measurement file and writes one CSV row\n"
    "per file: the model, its parameters with their standard errors, the quality\n"
    "of the fit and the warnings.";

const char* const EXITSTATUS =
    "\nExit status:\n"
    "  0  every file was read and fitted\n"
    "  1  a file could not be read or fitted (its row says why; one that cannot\n"
    "     be read is also named on standard error), or a picture or the CSV\n"
    "     could not be written\n"
    "  2  usage error: one sentence on standard error, nothing fitted, no CSV\n";

// The help text: Qt's list of the options and the argument, under our own
// usage line (Qt's names the program by the path it was started with).
QString helpText(const QCommandLineParser& parser) {
  QString text = parser.helpText();
  const int eol = text.indexOf(QLatin1Char('\n'));
  text.replace(0, eol < 0 ? text.size() : eol, QStringLiteral("Usage: velmarisonde-fit [options] PATH...\n"));
  return text + QLatin1String(EXITSTATUS);
}

// The parser's complaint as one sentence in the words of the value checks:
// the option as it was written, e.g. "unknown option --colour", "-o needs a
// value".
QString parserError(const QCommandLineParser& parser) {
  const QStringList unknown = parser.unknownOptionNames();
  if (!unknown.isEmpty()) {
    const QString& name = unknown.front();
    return QStringLiteral("unknown option %1%2").arg(QLatin1String(name.size() == 1 ? "-" : "--"), name);
  }
  // Qt's sentence, e.g. "Missing value after '--output'.", has the option.
  static const QRegularExpression MISSING(QStringLiteral("^Missing value after '(.+)'\\.$"));
  const QString text = parser.errorText();
  const QRegularExpressionMatch m = MISSING.match(text);
  if (m.hasMatch()) return QStringLiteral("%1 needs a value").arg(m.captured(1));
  QString sentence = text;
  if (sentence.endsWith(QLatin1Char('.'))) sentence.chop(1);
  if (!sentence.isEmpty()) sentence[0] = sentence[0].toLower();
  return sentence;
}

// --aperture as --lambda is read, 0 (a point sensor) included in its range,
// or "fit": fitted as a parameter too.
bool takeAperture(const QCommandLineParser& parser, const TOPTIONLIST& o, TARGS& a, QString* error) {
  for (const QString& value : parser.values(o.aperture)) {
    double v = 0;
    a.options.fitAperture = value == QLatin1String("fit");
    if (a.options.fitAperture) {
      a.options.apertureMm = 0;
      continue;
    }
    if (state::numtext::READENTRY(value, 0, fit::aperture::APERTUREMAX, v) !=
        state::numtext::TENTRY::Number) {
      *error =
          QStringLiteral("--aperture must be a number from 0 (a point sensor) to %1 mm, or fit, not \"%2\"")
              .arg(fit::aperture::APERTUREMAX)
              .arg(value);
      return false;
    }
    a.options.apertureMm = v;
  }
  return true;
}

// The checks of the option values; on a problem returns false and sets error.
bool takeValues(const QCommandLineParser& parser, const TOPTIONLIST& o, TARGS& a, QString* error) {
  if (parser.isSet(o.model)) {
    static const QStringList MODELS{QStringLiteral("auto"), QStringLiteral("single"),
                                    QStringLiteral("double"), QStringLiteral("edge")};
    const QString value = parser.value(o.model);
    const int m = MODELS.indexOf(value);
    if (m < 0) {
      *error = QStringLiteral("--model must be auto, single, double or edge, not \"%1\"").arg(value);
      return false;
    }
    // "auto" leaves the choice to the data; the others are the models in order.
    a.options.model = m == 0 ? std::nullopt : std::optional<fit::TMODEL>(static_cast<fit::TMODEL>(m - 1));
  }
  // λ and L as the window reads them: "," or "." before the decimals, within
  // what a lab bench can have; 0 leaves a setting unset.
  for (const QCommandLineOption* opt : {&o.lambda, &o.distance}) {
    const QString name = QLatin1String("--") + opt->names().front();
    const bool lambda = opt == &o.lambda;
    const double lo = lambda ? fit::fitresult::LAMBDAMIN : fit::fitresult::DISTANCEMIN;
    const double hi = lambda ? fit::fitresult::LAMBDAMAX : fit::fitresult::DISTANCEMAX;
    for (const QString& value : parser.values(*opt)) {
      double v = 0;
      const state::numtext::TENTRY r = state::numtext::READENTRY(value, lo, hi, v);
      if (!(r == state::numtext::TENTRY::Number || (r == state::numtext::TENTRY::OutOfRange && v == 0))) {
        *error = QStringLiteral("%1 must be 0 (not set) or a number from %2 to %3 %4, not \"%5\"")
                     .arg(name)
                     .arg(lo)
                     .arg(hi)
                     .arg(lambda ? QStringLiteral("nm") : QStringLiteral("mm"), value);
        return false;
      }
      (lambda ? a.options.lambdaNm : a.options.distMm) = v;
    }
  }
  if (!takeAperture(parser, o, a, error)) return false;
  for (const QString& value : parser.values(o.jobs)) {
    bool ok = false;
    a.jobs = value.toInt(&ok);
    if (!ok || a.jobs < 1) {
      *error = QStringLiteral("--jobs must be a whole number of 1 or more, not \"%1\"").arg(value);
      return false;
    }
  }
  for (const QCommandLineOption* opt : {&o.pictures, &o.output}) {
    if (!parser.isSet(*opt)) continue;
    const QString value = parser.value(*opt);
    if (value.isEmpty()) {
      *error = QStringLiteral("--%1 needs a value").arg(opt->names().back());
      return false;
    }
    (opt == &o.pictures ? a.pictures : a.output) = value;
  }
  return true;
}

// The checks of --format and --dpi, which go with --pictures.
bool takePictureValues(const QCommandLineParser& parser, const TOPTIONLIST& o, TARGS& a, QString* error) {
  for (const QCommandLineOption* opt : {&o.format, &o.dpi}) {
    if (parser.isSet(*opt) && a.pictures.isEmpty()) {
      *error = QStringLiteral("--%1 goes with --pictures DIR").arg(opt->names().back());
      return false;
    }
  }
  if (parser.isSet(o.format)) {
    static const QStringList FORMATS{QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("pdf")};
    const QString value = parser.value(o.format);
    const int f = FORMATS.indexOf(value);
    if (f < 0) {
      *error = QStringLiteral("--format must be png, svg or pdf, not \"%1\"").arg(value);
      return false;
    }
    a.format = static_cast<TFORMAT>(f);
  }
  for (const QString& value : parser.values(o.dpi)) {
    bool ok = false;
    a.dpi = value.toInt(&ok);
    if (!ok || a.dpi < cli::fitpicture::MINDPI || a.dpi > cli::fitpicture::MAXDPI) {
      *error = QStringLiteral("--dpi must be a whole number from %1 to %2, not \"%3\"")
                   .arg(cli::fitpicture::MINDPI)
                   .arg(cli::fitpicture::MAXDPI)
                   .arg(value);
      return false;
    }
  }
  if (parser.isSet(o.dpi) && a.format != TFORMAT::PNG) {
    *error = QStringLiteral("--dpi sets the resolution of png pictures only, not of %1 ones")
                 .arg(parser.value(o.format));
    return false;
  }
  return true;
}

// Parses the arguments; on a usage error returns nothing and sets error to
// the problem. help gets the help text in any case.
std::optional<TARGS> parse(const QStringList& args, QString* error, QString* help) {
  QCommandLineParser parser;
  // -j2 and -ofile.csv as getopt reads them; options may follow the paths.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  parser.setApplicationDescription(QLatin1String(DESCRIPTION));
  const TOPTIONLIST o;
  parser.addOptions({o.model, o.lambda, o.distance, o.aperture, o.pictures, o.format, o.dpi, o.jobs, o.output,
                     o.help, o.version});
  parser.addPositionalArgument(
      QStringLiteral("PATH"),
      QStringLiteral("A measurement file; a folder, for its *.txt files sorted by name (not those of its "
                     "subfolders); or - for one profile read from standard input, named \"%1\" in its row. "
                     "One CSV row per file, in the order given.")
          .arg(QLatin1String(STDINNAME)),
      QStringLiteral("PATH..."));
  *help = helpText(parser);
  if (!parser.parse(args)) {
    *error = parserError(parser);
    return std::nullopt;
  }
  TARGS a;
  a.help = parser.isSet(o.help);
  a.version = parser.isSet(o.version);
  if (a.help || a.version) return a;
  if (!takeValues(parser, o, a, error) || !takePictureValues(parser, o, a, error)) return std::nullopt;
  a.paths = parser.positionalArguments();
  if (a.paths.isEmpty()) {
    *error = QStringLiteral("no measurement file or folder given");
    return std::nullopt;
  }
  if (a.paths.count(QLatin1String(STDIO)) > 1) {
    *error = QStringLiteral("- (standard input) can be given only once");
    return std::nullopt;
  }
  return a;
}

void say(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

// The files of the paths in order; "-" stays itself (a folder of that name
// is reached as ./-).
QStringList expand(const QStringList& paths) {
  QStringList out;
  for (const QString& p : paths)
    out << (p == QLatin1String(STDIO) ? QStringList{p} : fit::batch::EXPAND({p}));
  return out;
}

// Reads one profile from standard input to its end and fits it, as
// fit::batch::FITFILE does a file.
fit::batch::TFILEFIT fitStandardInput(const fit::autofit::TOPTIONS& options, bool keepSamples) {
  files::measfile::TReadResult r;
  std::vector<state::DATA_T> samples;
  QFile in;
  if (in.open(stdin, QIODevice::ReadOnly)) {
    const QByteArray bytes = in.readAll();
    if (in.error() == QFileDevice::NoError) r = files::measfile::READSAMPLES(bytes, samples);
  }
  if (in.error() != QFileDevice::NoError) {
    r.opened = false;
    r.error = in.errorString();
  }
  return fit::batch::FITREAD(QLatin1String(STDINNAME), r, samples, options, keepSamples);
}

// "\r37/100 files" on standard error (a terminal), rewritten in place.
void showCount(int done, int total, const char* what) {
  std::fprintf(stderr, "\r%d/%d %s", done, total, what);
  std::fflush(stderr);
}

// Waits for future, showing its count of files on standard error (the
// count starts at before: standard input, fitted already). Needs the
// application object, whose event loop brings the watcher's news.
void waitShowingProgress(const QFuture<fit::batch::TFILEFIT>& future, int before, int total) {
  QEventLoop loop;
  int shown = before;  // the count on the terminal
  QFutureWatcher<fit::batch::TFILEFIT> watcher;
  QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, [&shown, before, total](int done) {
    if (before + done == shown) return;
    shown = before + done;
    showCount(shown, total, "files");
  });
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  showCount(before, total, "files");
  watcher.setFuture(future);
  if (!future.isFinished()) loop.exec();
  if (shown != total) showCount(total, total, "files");
  std::fputc('\n', stderr);
}

// Fits every file on `jobs` threads (standard input first, on this thread,
// read to its end before the others start): one entry per file, in the
// order of files.
std::vector<fit::batch::TFILEFIT> fitAll(const QStringList& files, const fit::autofit::TOPTIONS& options,
                                         int jobs, bool keepSamples, bool progress) {
  std::vector<fit::batch::TFILEFIT> fits(static_cast<size_t>(files.size()));
  QStringList onDisk;
  std::vector<size_t> where;  // the entry of each of onDisk
  int fromStdin = 0;
  for (int i = 0; i < files.size(); ++i) {
    if (files[i] == QLatin1String(STDIO)) {
      fits[static_cast<size_t>(i)] = fitStandardInput(options, keepSamples);
      fromStdin = 1;
    } else {
      onDisk << files[i];
      where.push_back(static_cast<size_t>(i));
    }
  }
  QThreadPool pool;
  pool.setMaxThreadCount(std::max(1, jobs));
  QFuture<fit::batch::TFILEFIT> future = fit::batch::START(onDisk, options, &pool, keepSamples);
  if (progress)
    waitShowingProgress(future, fromStdin, static_cast<int>(files.size()));
  else
    future.waitForFinished();
  std::vector<fit::batch::TFILEFIT> done = fit::batch::RESULTS(future, static_cast<int>(onDisk.size()));
  for (size_t k = 0; k < done.size(); ++k) fits[where[k]] = std::move(done[k]);
  return fits;
}

// One picture name per file: its base name (stdin for standard input) with
// the format's extension, made unique with _2, _3… when two files share a
// base name.
QStringList pictureNames(const QStringList& files, const QString& extension) {
  QStringList out;
  QSet<QString> used;
  for (const QString& f : files) {
    const QString base =
        f == QLatin1String(STDIO) ? QStringLiteral("stdin") : QFileInfo(f).completeBaseName();
    QString name = base + extension;
    for (int k = 2; used.contains(name); ++k)
      name = QStringLiteral("%1_%2%3").arg(base).arg(k).arg(extension);
    used.insert(name);
    out << name;
  }
  return out;
}

// Writes bytes to path. A plain file is written beside it and renamed over
// it once complete; a device or a pipe is written in place (renaming over it
// would swap the node for a plain file). On failure returns false with the
// system's reason.
bool writeFile(const QString& path, const QByteArray& bytes, QString* reason) {
  const QFileInfo info(path);
  if (info.exists() && !info.isFile() && !info.isDir()) {
    QFile direct(path);
    if (!direct.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || direct.write(bytes) != bytes.size()) {
      *reason = direct.errorString();
      return false;
    }
    return true;
  }
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    *reason = out.errorString();
    return false;
  }
  return true;
}

// Writes bytes to standard output; on failure returns false with the
// system's reason.
bool writeStandardOutput(const QByteArray& bytes, QString* reason) {
  errno = 0;
  const size_t n = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  if (n == static_cast<size_t>(bytes.size()) && std::fflush(stdout) == 0) return true;
  *reason = QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
  return false;
}

// The pictures of fits into the folder, one after the other on this (the
// GUI) thread, as QCustomPlot asks. false when one could not be written.
bool writePictures(const std::vector<fit::batch::TFILEFIT>& fits, const QStringList& files, const TARGS& a,
                   bool progress) {
  bool ok = true;
  const QStringList names = pictureNames(files, cli::fitpicture::EXTENSION(a.format));
  const QDir dir(a.pictures);
  const int total = static_cast<int>(fits.size());
  for (int i = 0; i < total; ++i) {
    if (progress) showCount(i, total, "pictures");
    const QString path = dir.filePath(names[i]);
    const QByteArray bytes = cli::fitpicture::ENCODE(fits[static_cast<size_t>(i)],
                                                     a.options.model == std::nullopt, a.format, a.dpi);
    QString reason;
    if (bytes.isEmpty() || !writeFile(path, bytes, &reason)) {
      if (progress) std::fputc('\n', stderr);
      say(QStringLiteral("velmarisonde-fit: the picture %1 could not be written.").arg(path));
      ok = false;
    }
  }
  if (progress) showCount(total, total, "pictures\n");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures are drawn off screen: no display is needed, none is opened.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  QString error, help;
  const std::optional<TARGS> a = parse(args, &error, &help);
  if (!a) {
    say(QStringLiteral("velmarisonde-fit: %1; usage: %2").arg(error, QLatin1String(SYNOPSIS)));
    return 2;
  }
  if (a->help) {
    std::fputs(help.toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (a->version) {
    std::printf("velmarisonde-fit %s\n", VELMA_VERSION);
    return 0;
  }
  if (!a->pictures.isEmpty() && !QDir().mkpath(a->pictures)) {
    say(QStringLiteral("velmarisonde-fit: the picture folder %1 could not be created.").arg(a->pictures));
    return 2;
  }

  const QStringList files = expand(a->paths);
  const bool pictures = !a->pictures.isEmpty();
  const bool progress = files.size() >= PROGRESSFILES && isatty(STDERR_FILENO) == 1;
  // QCustomPlot needs the widgets' application; the progress an event loop.
  int qargc = 1;
  std::unique_ptr<QCoreApplication> app;
  if (pictures)
    app = std::make_unique<QApplication>(qargc, argv);
  else if (progress)
    app = std::make_unique<QCoreApplication>(qargc, argv);

  // The fits run on a pool of that many threads (all cores by default).
  const int jobs = a->jobs > 0 ? a->jobs : nlfit::USABLECPUS();
  const std::vector<fit::batch::TFILEFIT> fits = fitAll(files, a->options, jobs, pictures, progress);

  int status = 0;
  for (const fit::batch::TFILEFIT& f : fits) {
    if (!f.ok()) status = 1;
    if (!f.readable) say(QStringLiteral("velmarisonde-fit: %1").arg(f.readMessage));
  }
  if (pictures && !writePictures(fits, files, *a, progress)) status = 1;

  const QByteArray csv = fit::batch::CSV(fits).toUtf8();
  QString reason;
  if (a->output.isEmpty() || a->output == QLatin1String(STDIO)) {
    if (!writeStandardOutput(csv, &reason)) {
      say(QStringLiteral("velmarisonde-fit: the CSV could not be written to standard output: %1")
              .arg(reason));
      status = 1;
    }
  } else if (!writeFile(a->output, csv, &reason)) {
    say(QStringLiteral("velmarisonde-fit: %1 could not be written: %2").arg(a->output, reason));
    status = 1;
  }
  return status;
}
