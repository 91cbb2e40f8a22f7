// velmarisonde-fit: automatic fits of measurement files from the command
// line, one CSV row per file.
//
//   velmarisonde-fit [--model auto|single|double|edge] [--lambda NM]
//                    [--distance MM] [--pictures DIR] [--jobs N]
//                    [--output FILE] PATH...
//
// Exit status 0 when every row is ok, 1 when any is not (or a picture or the
// output could not be written), 2 for a usage error (one sentence on
// standard error, no CSV). Needs no display: pictures are drawn off screen.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "cli/fitpicture.h"
#include "fit/batch/fitbatch.h"

namespace {

const char* const SYNOPSIS =
    "velmarisonde-fit [--model auto|single|double|edge] [--lambda NM] [--distance MM] [--pictures DIR] "
    "[--jobs N] [--output FILE] PATH...";

struct TARGS {
  fit::autofit::TOPTIONS options;
  QString pictures, output;
  int jobs = 0;  // 0: all cores
  QStringList paths;
  bool help = false;
};

// Parses the arguments; on a usage error returns nothing and sets error to
// the problem.
std::optional<TARGS> parse(const QStringList& args, QString* error) {
  TARGS a;
  bool optionsEnd = false;
  for (int i = 1; i < args.size(); ++i) {
    QString arg = args[i];
    if (!optionsEnd && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
      a.help = true;
      continue;
    }
    if (optionsEnd || !arg.startsWith(QLatin1String("--"))) {
      a.paths << arg;
      continue;
    }
    if (arg == QLatin1String("--")) {
      optionsEnd = true;
      continue;
    }
    QString value;
    const int eq = arg.indexOf(QLatin1Char('='));
    if (eq >= 0) {
      value = arg.mid(eq + 1);
      arg = arg.left(eq);
    }
    static const QStringList KNOWN{QStringLiteral("--model"),    QStringLiteral("--lambda"),
                                   QStringLiteral("--distance"), QStringLiteral("--pictures"),
                                   QStringLiteral("--jobs"),     QStringLiteral("--output")};
    if (!KNOWN.contains(arg)) {
      *error = QStringLiteral("unknown option %1").arg(arg);
      return std::nullopt;
    }
    if (eq < 0) {
      if (i + 1 >= args.size()) {
        *error = QStringLiteral("%1 needs a value").arg(arg);
        return std::nullopt;
      }
      value = args[++i];
    }
    bool ok = false;
    if (arg == QLatin1String("--model")) {
      static const QStringList MODELS{QStringLiteral("auto"), QStringLiteral("single"),
                                      QStringLiteral("double"), QStringLiteral("edge")};
      const int m = MODELS.indexOf(value);
      if (m < 0) {
        *error = QStringLiteral("--model must be auto, single, double or edge, not \"%1\"").arg(value);
        return std::nullopt;
      }
      // "auto" leaves the choice to the data; the others are the models in order.
      a.options.model = m == 0 ? std::nullopt : std::optional<fit::TMODEL>(static_cast<fit::TMODEL>(m - 1));
    } else if (arg == QLatin1String("--lambda") || arg == QLatin1String("--distance")) {
      const double v = value.toDouble(&ok);
      if (!ok || !std::isfinite(v) || v < 0) {
        *error = QStringLiteral("%1 must be a number of 0 or more, not \"%2\"").arg(arg, value);
        return std::nullopt;
      }
      (arg == QLatin1String("--lambda") ? a.options.lambdaNm : a.options.distMm) = v;
    } else if (arg == QLatin1String("--jobs")) {
      a.jobs = value.toInt(&ok);
      if (!ok || a.jobs < 1) {
        *error = QStringLiteral("--jobs must be a whole number of 1 or more, not \"%1\"").arg(value);
        return std::nullopt;
      }
    } else if (value.isEmpty()) {
      *error = QStringLiteral("%1 needs a value").arg(arg);
      return std::nullopt;
    } else {
      (arg == QLatin1String("--pictures") ? a.pictures : a.output) = value;
    }
  }
  if (!a.help && a.paths.isEmpty()) {
    *error = QStringLiteral("no measurement file or folder given");
    return std::nullopt;
  }
  return a;
}

void say(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

// One picture name per file: its base name with .png, made unique with _2,
// _3… when two files share a base name.
QStringList pictureNames(const QStringList& files) {
  QStringList out;
  QSet<QString> used;
  for (const QString& f : files) {
    const QString base = QFileInfo(f).completeBaseName();
    QString name = base + QStringLiteral(".png");
    for (int k = 2; used.contains(name); ++k) name = QStringLiteral("%1_%2.png").arg(base).arg(k);
    used.insert(name);
    out << name;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures are drawn off screen: no display is needed, none is opened.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  QString error;
  const std::optional<TARGS> a = parse(args, &error);
  if (!a) {
    say(QStringLiteral("velmarisonde-fit: %1; usage: %2").arg(error, QLatin1String(SYNOPSIS)));
    return 2;
  }
  if (a->help) {
    std::printf("usage: %s\n", SYNOPSIS);
    return 0;
  }
  if (!a->pictures.isEmpty() && !QDir().mkpath(a->pictures)) {
    say(QStringLiteral("velmarisonde-fit: the picture folder %1 could not be created.").arg(a->pictures));
    return 2;
  }

  const QStringList files = fit::batch::EXPAND(a->paths);
  // The fits run on a pool of that many threads (all cores by default).
  const int jobs = a->jobs > 0 ? a->jobs : std::max(1, QThread::idealThreadCount());
  const bool pictures = !a->pictures.isEmpty();
  const std::vector<fit::batch::TFILEFIT> fits = fit::batch::FITALL(files, a->options, jobs, pictures);

  int status = 0;
  for (const fit::batch::TFILEFIT& f : fits)
    if (!f.ok()) status = 1;

  if (pictures) {
    // QCustomPlot draws on the GUI thread only: the pictures one after the
    // other once the fits are done.
    int qargc = 1;
    QApplication app(qargc, argv);
    const QStringList names = pictureNames(files);
    const QDir dir(a->pictures);
    for (size_t i = 0; i < fits.size(); ++i) {
      const QString path = dir.filePath(names[static_cast<int>(i)]);
      if (!cli::fitpicture::RENDER(fits[i], a->options.model == std::nullopt).save(path, "PNG")) {
        say(QStringLiteral("velmarisonde-fit: the picture %1 could not be written.").arg(path));
        status = 1;
      }
    }
  }

  const QByteArray csv = fit::batch::CSV(fits).toUtf8();
  if (a->output.isEmpty()) {
    std::fwrite(csv.constData(), 1, static_cast<size_t>(csv.size()), stdout);
    if (std::fflush(stdout) != 0) status = 1;
  } else {
    QSaveFile out(a->output);
    if (!out.open(QIODevice::WriteOnly) || out.write(csv) != csv.size() || !out.commit()) {
      say(QStringLiteral("velmarisonde-fit: %1 could not be written: %2").arg(a->output, out.errorString()));
      status = 1;
    }
  }
  return status;
}
