// velmarisonde-fit as a user runs it: the CSV table (its header, one row per
// file in argument order, a folder's *.txt sorted by name), the exit
// statuses, the row of a file that cannot be read (and its line on standard
// error), the same table for any number of jobs, a model given on the
// command line, --output, every option in its long and short forms, "-" for
// standard input and output, write errors, --help and --version, the
// progress shown on a terminal only, and pictures drawn without a display
// as PNG (at any resolution), SVG and PDF.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>

#include "csv_rows.h"

using testsupport::CSVROWS;

namespace {

const QString TOOL = QStringLiteral(VELMA_FIT_TOOL);
const QString EXAMPLES = QStringLiteral(VELMA_EXAMPLES_DIR);
const char* const HEADER =
    "file,model,state,message,n,ssr,s,r2,I0,I0_sigma,k1,k1_sigma,x0,x0_sigma,A,A_sigma,k2,k2_sigma,L1,L1_"
    "sigma,"
    "L2,L2_sigma,b_um,b_um_sigma,g_um,g_um_sigma,edge,edge_sigma,w,w_sigma,side,lambda_nm,lambda_nm_sigma,"
    "aperture_mm,warnings";

struct TRUN {
  int status = -1;
  QString out, err;
  std::vector<QStringList> rows;  // the CSV read back (header first)
  // The field of a column in row r (1 = first file).
  QString at(int r, const char* column) const {
    const int c = rows.front().indexOf(QLatin1String(column));
    return c < 0 || r >= static_cast<int>(rows.size()) ? QStringLiteral("<no such cell>") : rows[r][c];
  }
};

// How the tool is started besides its arguments.
struct TCALL {
  QByteArray input;     // its standard input (closed after these bytes)
  QString stdoutFile;   // standard output into this file instead of a pipe
  int stderrFd = -1;    // standard error into this descriptor (a terminal)
  bool display = true;  // false: no display variables in its environment
};

TRUN run(const QStringList& args, const TCALL& call) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!call.display)
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(v));
  p.setProcessEnvironment(env);
  if (!call.stdoutFile.isEmpty()) p.setStandardOutputFile(call.stdoutFile);
  if (call.stderrFd >= 0) {
    const int fd = call.stderrFd;
    p.setChildProcessModifier([fd] { ::dup2(fd, STDERR_FILENO); });
  }
  p.start(TOOL, args);
  TRUN r;
  if (!p.waitForStarted()) return r;
  p.write(call.input);
  p.closeWriteChannel();
  if (!p.waitForFinished(120000)) return r;
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  r.rows = CSVROWS(r.out);
  return r;
}

TRUN run(const QStringList& args, bool withDisplayVariables = true) {
  TCALL call;
  call.display = withDisplayVariables;
  return run(args, call);
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<could not be read>");
}

QString example(const char* name) { return EXAMPLES + QLatin1Char('/') + QLatin1String(name); }

void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class FitCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    broken = tmp.filePath(QStringLiteral("broken.txt"));
    write(broken, "Time X I Rate\r\n1 2 3 4\r\n2 3 4 5\r\n3 4 x 6\r\n");
  }
  QTemporaryDir tmp;
  QString broken;
};

// A folder (its *.txt by name, not its subfolders, not other files) and a
// file after it: the rows in that order, the model each profile shows, the
// quantities that apply filled and those that do not left empty.
TEST_F(FitCli, OneRowPerFileInArgumentOrder) {
  const QString folder = tmp.filePath(QStringLiteral("lab"));
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/older")));
  ASSERT_TRUE(QFile::copy(example("straight_edge.txt"), folder + QStringLiteral("/b edge.txt")));
  // A name with a comma and quotes comes back whole from a quoted field.
  const QString odd = folder + QStringLiteral("/a \"double\", 2.txt");
  ASSERT_TRUE(QFile::copy(example("double_slit.txt"), odd));
  ASSERT_TRUE(QFile::copy(example("single_slit.txt"), folder + QStringLiteral("/older/c.txt")));
  ASSERT_TRUE(QFile::copy(example("single_slit.txt"), folder + QStringLiteral("/notes.dat")));

  const TRUN r = run({QStringLiteral("--lambda"), QStringLiteral("632.8"), QStringLiteral("--distance"),
                      QStringLiteral("19753.5"), folder, example("single_slit_falling.txt")});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  ASSERT_TRUE(r.out.startsWith(QLatin1String(HEADER) + QStringLiteral("\r\n")));
  ASSERT_EQ(r.rows.size(), 4u) << r.out.toStdString();
  for (const QStringList& row : r.rows) EXPECT_EQ(row.size(), 35);
  EXPECT_EQ(r.at(1, "file"), odd);
  EXPECT_EQ(r.at(2, "file"), folder + QStringLiteral("/b edge.txt"));
  EXPECT_EQ(r.at(3, "file"), example("single_slit_falling.txt"));
  const char* models[] = {"double", "edge", "single"};
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.at(i, "model"), QLatin1String(models[i - 1]));
    EXPECT_EQ(r.at(i, "state"), QLatin1String("ok"));
    EXPECT_EQ(r.at(i, "message"), QString());
    // Full precision: 17 significant digits round-trip the double.
    EXPECT_GE(r.at(i, "I0").remove(QLatin1Char('-')).remove(QLatin1Char('.')).size(), 15);
  }
  // Slits: k1, x0, L1 and b; k2, L2 and g only for the double slit; no edge.
  for (const char* c : {"k1", "x0", "L1", "b_um", "b_um_sigma"}) {
    EXPECT_FALSE(r.at(1, c).isEmpty()) << c;
    EXPECT_FALSE(r.at(3, c).isEmpty()) << c;
    EXPECT_TRUE(r.at(2, c).isEmpty()) << c;
  }
  for (const char* c : {"k2", "L2", "g_um"}) {
    EXPECT_FALSE(r.at(1, c).isEmpty()) << c;
    EXPECT_TRUE(r.at(3, c).isEmpty()) << c;
  }
  for (const char* c : {"edge", "w", "side", "lambda_nm", "lambda_nm_sigma"}) {
    EXPECT_FALSE(r.at(2, c).isEmpty()) << c;
    EXPECT_TRUE(r.at(1, c).isEmpty()) << c;
  }
  // The straight edge was made with w = 2.5 mm, which λ = 632.8 nm gives at
  // this L: λ from w comes back within 4 σ.
  const double lambda = r.at(2, "lambda_nm").toDouble(), sigma = r.at(2, "lambda_nm_sigma").toDouble();
  EXPECT_GT(sigma, 0);
  EXPECT_LT(std::abs(lambda - 632.8), 4 * sigma) << lambda << " ± " << sigma;
  EXPECT_EQ(r.at(2, "side"), QLatin1String("1"));
}

// Exit statuses: 0 when every row is ok, 1 when one is not (its row says
// why; a file that cannot be read is also named on standard error), 2 for a
// usage error (one sentence on standard error, no CSV), in whichever form the
// option was written.
TEST_F(FitCli, ExitStatusesAndTheRowsThatAreNotOk) {
  const QString flat = tmp.filePath(QStringLiteral("flat.txt"));
  QByteArray text = "Time X I Rate\r\n";
  for (int i = 0; i < 300; ++i)
    text += QByteArray::number(i) + " " + QByteArray::number(i * 0.1) + " 2.5 0\r\n";
  write(flat, text);
  const QString missing = tmp.filePath(QStringLiteral("missing.txt"));
  const QString pictures = tmp.filePath(QStringLiteral("pictures"));
  struct TCASE {
    QStringList args;
    int status;
    const char* state;    // of the first row; nullptr: usage error, no CSV
    const char* message;  // contained in the row's message (or in stderr)
  };
  const TCASE cases[] = {
      {{example("single_slit.txt")}, 0, "ok", ""},
      {{broken}, 1, "unreadable", "2 samples loaded; line 4 could not be read."},
      {{missing}, 1, "unreadable", "could not be opened"},
      {{flat}, 1, "failed", "no diffraction pattern found"},
      {{}, 2, nullptr, "no measurement file or folder given"},
      {{QStringLiteral("--model"), QStringLiteral("triple"), flat}, 2, nullptr, "--model must be"},
      {{QStringLiteral("--jobs"), QStringLiteral("0"), flat}, 2, nullptr, "--jobs must be"},
      {{QStringLiteral("--lambda"), QStringLiteral("red"), flat}, 2, nullptr, "--lambda must be"},
      {{QStringLiteral("--colour"), flat}, 2, nullptr, "unknown option --colour"},
      {{flat, QStringLiteral("--output")}, 2, nullptr, "--output needs a value"},
      {{flat, QStringLiteral("-o")}, 2, nullptr, "-o needs a value"},
      {{QStringLiteral("--output="), flat}, 2, nullptr, "--output needs a value"},
      {{QStringLiteral("-x"), flat}, 2, nullptr, "unknown option -x"},
      {{QStringLiteral("-m"), QStringLiteral("triple"), flat}, 2, nullptr, "--model must be"},
      {{QStringLiteral("-j0"), flat}, 2, nullptr, "--jobs must be"},
      {{QStringLiteral("--distance=-1"), flat},
       2,
       nullptr,
       "--distance must be 0 (not set) or a number from 10 to 20000 mm, not \"-1\""},
      // The window's limits: a wavelength typed in Ångström is refused, not fitted.
      {{QStringLiteral("--lambda"), QStringLiteral("6328"), flat},
       2,
       nullptr,
       "--lambda must be 0 (not set) or a number from 200 to 2000 nm, not \"6328\""},
      {{QStringLiteral("--lambda=0"), example("single_slit.txt")}, 0, "ok", ""},
      {{QStringLiteral("-f"), QStringLiteral("svg"), flat}, 2, nullptr, "--format goes with --pictures"},
      {{QStringLiteral("--dpi=300"), flat}, 2, nullptr, "--dpi goes with --pictures"},
      {{QStringLiteral("-p"), pictures, QStringLiteral("-f"), QStringLiteral("gif"), flat},
       2,
       nullptr,
       "--format must be png, svg or pdf, not \"gif\""},
      {{QStringLiteral("-p"), pictures, QStringLiteral("--dpi"), QStringLiteral("20"), flat},
       2,
       nullptr,
       "--dpi must be a whole number from 30 to 600, not \"20\""},
      {{QStringLiteral("-p"), pictures, QStringLiteral("--dpi"), QStringLiteral("96.5"), flat},
       2,
       nullptr,
       "--dpi must be a whole number"},
      {{QStringLiteral("-p"), pictures, QStringLiteral("-f"), QStringLiteral("pdf"), QStringLiteral("--dpi"),
        QStringLiteral("300"), flat},
       2,
       nullptr,
       "--dpi sets the resolution of png pictures only"},
      {{QStringLiteral("-"), flat, QStringLiteral("-")},
       2,
       nullptr,
       "- (standard input) can be given only once"},
  };
  for (const TCASE& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    const TRUN r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err.toStdString();
    if (c.state == nullptr) {
      EXPECT_TRUE(r.out.isEmpty());
      EXPECT_TRUE(r.err.startsWith(QLatin1String("velmarisonde-fit: "))) << r.err.toStdString();
      EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
      EXPECT_TRUE(r.err.contains(QLatin1String("usage: velmarisonde-fit")));
      EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1);
      continue;
    }
    ASSERT_EQ(r.rows.size(), 2u);
    // The row of a file that cannot be read, on standard error as well.
    const bool unreadable = QLatin1String(c.state) == QLatin1String("unreadable");
    EXPECT_EQ(r.err,
              unreadable ? QStringLiteral("velmarisonde-fit: %1\n").arg(r.at(1, "message")) : QString());
    EXPECT_EQ(r.at(1, "state"), QLatin1String(c.state));
    EXPECT_TRUE(r.at(1, "message").contains(QLatin1String(c.message))) << r.at(1, "message").toStdString();
    if (QLatin1String(c.state) != QLatin1String("ok")) {
      EXPECT_EQ(r.at(1, "model"), QLatin1String("none"));
      EXPECT_TRUE(r.at(1, "k1").isEmpty());
    }
  }
}

// The same table whatever the number of jobs; --output writes it to a file
// and nothing to standard output.
TEST_F(FitCli, JobsDoNotChangeTheTable) {
  QStringList args;
  for (const char* n : {"double_slit.txt", "single_slit.txt", "straight_edge.txt", "single_slit_dark.txt",
                        "single_slit_falling.txt", "single_slit_negative_centre.txt"})
    args << example(n);
  args << broken;
  QByteArray tables[2];
  for (int jobs : {1, 2}) {
    const QString out = tmp.filePath(QStringLiteral("jobs%1.csv").arg(jobs));
    const TRUN r = run(
        QStringList{QStringLiteral("--jobs"), QString::number(jobs), QStringLiteral("--output"), out} + args);
    EXPECT_EQ(r.status, 1);  // the broken file
    EXPECT_TRUE(r.out.isEmpty());
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    tables[jobs - 1] = f.readAll();
  }
  EXPECT_EQ(CSVROWS(QString::fromUtf8(tables[0])).size(), 8u);
  EXPECT_EQ(tables[0], tables[1]);
}

// --model single on a double slit: the single slit is fitted, and its poor
// description of the fringes shows in R² and the warnings.
TEST_F(FitCli, AGivenModelIsFitted) {
  const TRUN r = run({QStringLiteral("--model"), QStringLiteral("single"), example("double_slit.txt")});
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.at(1, "model"), QLatin1String("single"));
  EXPECT_TRUE(r.at(1, "k2").isEmpty());
  EXPECT_LT(r.at(1, "r2").toDouble(), 0.9);
  EXPECT_TRUE(r.at(1, "warnings").contains(QLatin1String("R2 is below 0.9")))
      << r.at(1, "warnings").toStdString();
  EXPECT_FALSE(r.at(1, "warnings").contains(QLatin1Char('<')));  // no HTML left
}

// Pictures without any display: one PNG per file, named after it, the
// unreadable file's too.
TEST_F(FitCli, PicturesWithoutADisplay) {
  const QString dir = tmp.filePath(QStringLiteral("pictures"));
  const TRUN r = run({QStringLiteral("--pictures"), dir, example("double_slit.txt"), broken}, false);
  EXPECT_EQ(r.status, 1) << r.err.toStdString();
  EXPECT_EQ(r.rows.size(), 3u);
  for (const char* name : {"double_slit.png", "broken.png"}) {
    SCOPED_TRACE(name);
    const QImage image(dir + QLatin1Char('/') + QLatin1String(name));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1280, 800));
  }
  // The fitted curve is drawn in red.
  const QImage fitted(dir + QStringLiteral("/double_slit.png"));
  int red = 0;
  for (int y = 0; y < fitted.height(); y += 2)
    for (int x = 0; x < 900; x += 2) {
      const QColor c = fitted.pixelColor(x, y);
      if (c.red() > 180 && c.green() < 60 && c.blue() < 60) ++red;
    }
  EXPECT_GT(red, 100);
}

// Every option in each of its forms (long and short, the value after a blank
// or an "=", or glued to the short form) gives the same table as its first
// form; where the CSV lands: standard output, or the file of --output.
TEST_F(FitCli, EveryOptionInEachOfItsForms) {
  const QString single = example("single_slit.txt"), edge = example("straight_edge.txt");
  const QString csv = tmp.filePath(QStringLiteral("table.csv"));
  const QString pictures = tmp.filePath(QStringLiteral("forms"));
  struct TCASE {
    const char* option;
    std::vector<QStringList> forms;  // the file to fit follows each
    QString file;                    // fitted after the options
    bool toFile;                     // the CSV is in csv, standard output empty
    const char* model;               // of the row
    QString picture;                 // each form draws it (empty: none)
  };
  const auto s = [](const char* text) { return QString::fromUtf8(text); };
  // The double slit's own model is double: single is the option's doing.
  const TCASE cases[] = {
      {"model",
       {{s("--model"), s("single")}, {s("--model=single")}, {s("-m"), s("single")}, {s("-msingle")}},
       example("double_slit.txt"),
       false,
       "single",
       {}},
      {"jobs",
       {{}, {s("--jobs"), s("2")}, {s("--jobs=2")}, {s("-j"), s("2")}, {s("-j2")}},
       single,
       false,
       "single",
       {}},
      {"lambda and distance, either decimal separator",
       {{s("--lambda"), s("632.8"), s("--distance"), s("19753.5")},
        {s("--lambda=632.8"), s("--distance=19753.5")},
        {s("--lambda"), s("632,8"), s("--distance"), s("19753,5")}},
       edge,
       false,
       "edge",
       {}},
      {"output",
       {{s("--output"), csv}, {s("--output=") + csv}, {s("-o"), csv}, {s("-o") + csv}},
       single,
       true,
       "single",
       {}},
      {"output -",
       {{}, {s("--output"), s("-")}, {s("--output=-")}, {s("-o"), s("-")}},
       single,
       false,
       "single",
       {}},
      {"pictures and format",
       {{s("--pictures"), pictures, s("--format"), s("svg")},
        {s("--pictures=") + pictures, s("--format=svg")},
        {s("-p"), pictures, s("-f"), s("svg")},
        {s("-p") + pictures, s("-fsvg")}},
       single,
       false,
       "single",
       pictures + s("/single_slit.svg")},
  };
  for (const TCASE& c : cases) {
    SCOPED_TRACE(c.option);
    QString first;
    for (const QStringList& form : c.forms) {
      SCOPED_TRACE(form.join(QLatin1Char(' ')).toStdString());
      QFile::remove(csv);
      QDir(pictures).removeRecursively();
      const TRUN r = run(form + QStringList{c.file});
      EXPECT_EQ(r.status, 0) << r.err.toStdString();
      if (!c.picture.isEmpty()) {
        EXPECT_TRUE(QFile::exists(c.picture));
      }
      const QString table = c.toFile ? QString::fromUtf8(readAll(csv)) : r.out;
      if (c.toFile) {
        EXPECT_TRUE(r.out.isEmpty());
      }
      const std::vector<QStringList> rows = CSVROWS(table);
      ASSERT_EQ(rows.size(), 2u) << table.toStdString();
      EXPECT_EQ(rows[1][rows[0].indexOf(QLatin1String("model"))], QLatin1String(c.model));
      if (first.isEmpty()) first = table;
      EXPECT_EQ(table, first);
    }
  }
}

// "-" reads one profile from standard input: its row is the file's row under
// the name "(standard input)", in the place of the "-" among the paths; a
// profile that cannot be read is named on standard error by that name.
TEST_F(FitCli, StandardInputAsAPath) {
  const QString single = example("single_slit.txt"), edge = example("straight_edge.txt");
  const TRUN files = run({edge, single});
  TCALL call;
  call.input = readAll(single);
  const TRUN r = run({edge, QStringLiteral("-")}, call);
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[1], files.rows[1]);
  EXPECT_EQ(r.at(2, "file"), QLatin1String("(standard input)"));
  QStringList fromFile = files.rows[2], fromInput = r.rows[2];
  fromFile.removeFirst();
  fromInput.removeFirst();
  EXPECT_EQ(fromInput, fromFile);

  call.input = readAll(broken);
  const TRUN bad = run({QStringLiteral("-")}, call);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.at(1, "state"), QLatin1String("unreadable"));
  EXPECT_EQ(
      bad.err,
      QStringLiteral("velmarisonde-fit: (standard input): 2 samples loaded; line 4 could not be read.\n"));
}

// A CSV that cannot be written is said on standard error, with exit status
// 1: a file in a folder that does not exist, a full device as --output or as
// standard output. A device is written in place, never replaced by a file.
TEST_F(FitCli, WriteErrorsAreSaid) {
  const QString single = example("single_slit.txt");
  const QString nowhere = tmp.filePath(QStringLiteral("no folder/table.csv"));
  struct stat full {};
  const bool haveFull = ::stat("/dev/full", &full) == 0 && S_ISCHR(full.st_mode);
  struct TCASE {
    QStringList args;
    const char* stdoutFile;  // nullptr: a pipe
    QString said;            // standard error starts with it
    bool onFull;             // writes to /dev/full
  };
  const TCASE cases[] = {
      {{QStringLiteral("-o"), nowhere, single},
       nullptr,
       QStringLiteral("velmarisonde-fit: %1 could not be written: ").arg(nowhere),
       false},
      {{QStringLiteral("--output"), QStringLiteral("/dev/full"), single},
       nullptr,
       QStringLiteral("velmarisonde-fit: /dev/full could not be written: "),
       true},
      {{single},
       "/dev/full",
       QStringLiteral("velmarisonde-fit: the CSV could not be written to standard output: "),
       true},
  };
  for (const TCASE& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    // A missing or plain /dev/full would be made or overwritten.
    if (c.onFull && !haveFull) continue;
    TCALL call;
    if (c.stdoutFile != nullptr) call.stdoutFile = QLatin1String(c.stdoutFile);
    const TRUN r = run(c.args, call);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.startsWith(c.said)) << r.err.toStdString();
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
  }
  if (!haveFull) {
    std::printf("/dev/full is not a character device here: its cases were left out\n");
  } else {
    struct stat after {};
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
  }
}

// --help lists every option with its short form and what PATH may be, and
// tells the exit statuses; --version prints the version. On standard
// output, exit status 0.
TEST_F(FitCli, HelpAndVersion) {
  for (const char* form : {"--help", "-h"}) {
    SCOPED_TRACE(form);
    const TRUN r = run({QLatin1String(form)});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QLatin1String("Usage: velmarisonde-fit [options] PATH...\n")))
        << r.out.toStdString();
    for (const char* option :
         {"-m, --model", "--lambda", "--distance", "--aperture", "-p, --pictures", "-f, --format", "--dpi",
          "-j, --jobs", "-o, --output", "-h, --help", "-v, --version"})
      EXPECT_TRUE(r.out.contains(QLatin1String(option))) << option;
    for (const char* text : {"PATH", "standard input", "Exit status", "usage error"})
      EXPECT_TRUE(r.out.contains(QLatin1String(text))) << text;
  }
  for (const char* form : {"--version", "-v"}) {
    SCOPED_TRACE(form);
    const TRUN r = run({QLatin1String(form)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, QStringLiteral("velmarisonde-fit " VELMA_VERSION "\n"));
  }
}

// The count of files on standard error while they are fitted, for a run of
// 20 files or more on a terminal; never in a pipe, whose standard error has
// only the lines of the files that cannot be read.
TEST_F(FitCli, ProgressOnlyOnATerminal) {
  const QString folder = tmp.filePath(QStringLiteral("many"));
  ASSERT_TRUE(QDir().mkpath(folder));
  for (int i = 1; i <= 20; ++i)
    ASSERT_TRUE(QFile::copy(broken, folder + QStringLiteral("/b%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
  const QString lastLine =
      QStringLiteral("velmarisonde-fit: %1/b20.txt: 2 samples loaded; line 4 could not be read.").arg(folder);

  const TRUN piped = run({folder});
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err.count(QLatin1Char('\n')), 20);
  EXPECT_FALSE(piped.err.contains(QLatin1String("files")));
  EXPECT_TRUE(piped.err.endsWith(lastLine + QLatin1Char('\n')));

  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  TCALL call;
  call.stderrFd = slave;
  const TRUN onTerminal = run({folder}, call);
  // Once the tool and this end are closed, the terminal yields what was
  // written and then reports its end.
  ::close(slave);
  QByteArray said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<int>(n));
  ::close(master);
  EXPECT_EQ(onTerminal.status, 1);
  const QString text = QString::fromUtf8(said).remove(QLatin1Char('\r'));  // the terminal's CR LF
  EXPECT_TRUE(said.contains("\r20/20 files")) << said.toStdString();
  EXPECT_TRUE(text.contains(QLatin1String("20/20 files\n"))) << said.toStdString();
  EXPECT_TRUE(text.endsWith(lastLine + QLatin1Char('\n'))) << said.toStdString();
}

// PNG pictures: 1280 × 800 pixels at 96 dpi by default (as they always
// were), scaled to the resolution asked for, which the file states.
TEST_F(FitCli, PngAtTheAskedResolution) {
  const QString dir = tmp.filePath(QStringLiteral("png"));
  struct TCASE {
    QStringList options;
    QSize size;
    int dpi;
  };
  const TCASE cases[] = {
      {{}, QSize(1280, 800), 96},
      {{QStringLiteral("--dpi"), QStringLiteral("192")}, QSize(2560, 1600), 192},
      {{QStringLiteral("-f"), QStringLiteral("png"), QStringLiteral("--dpi=48")}, QSize(640, 400), 48},
      {{QStringLiteral("--dpi=100")}, QSize(1333, 833), 100},
  };
  for (const TCASE& c : cases) {
    SCOPED_TRACE(c.options.join(QLatin1Char(' ')).toStdString());
    QDir(dir).removeRecursively();
    const TRUN r =
        run(QStringList{QStringLiteral("-p"), dir} + c.options + QStringList{example("double_slit.txt")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QImage image(dir + QStringLiteral("/double_slit.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), c.size);
    EXPECT_EQ(qRound(image.dotsPerMeterX() * 0.0254), c.dpi);
    EXPECT_EQ(qRound(image.dotsPerMeterY() * 0.0254), c.dpi);
    // The fitted curve in red, in the same share of the picture at any size.
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width() * 900 / 1280; ++x) {
        const QColor px = image.pixelColor(x, y);
        if (px.red() > 180 && px.green() < 60 && px.blue() < 60) ++red;
      }
    EXPECT_GT(red, 400 * c.size.width() / 1280 * c.size.height() / 800) << red;
  }
}

// SVG pictures keep the texts as <text> elements and the curves as lines:
// the fitted model is one red polyline through the samples. The names follow
// the files (_2 for a second of the same name, stdin for standard input).
TEST_F(FitCli, SvgKeepsTextAndLines) {
  const QString dir = tmp.filePath(QStringLiteral("svg"));
  const QString doubleSlit = example("double_slit.txt");
  TCALL call;
  call.input = readAll(example("single_slit.txt"));
  const TRUN r = run({QStringLiteral("-p"), dir, QStringLiteral("-f"), QStringLiteral("svg"), doubleSlit,
                      doubleSlit, QStringLiteral("-")},
                     call);
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("double_slit.svg"), QStringLiteral("double_slit_2.svg"),
                         QStringLiteral("stdin.svg")}));

  QFile file(dir + QStringLiteral("/double_slit.svg"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  QStringList texts, strokes;  // strokes: of the groups around the element
  int longestRedLine = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isEndElement() && xml.name() == QLatin1String("g")) strokes.removeLast();
    if (!xml.isStartElement()) continue;
    const QXmlStreamAttributes at = xml.attributes();
    if (xml.name() == QLatin1String("g")) {
      strokes << (at.hasAttribute(QLatin1String("stroke"))
                      ? at.value(QLatin1String("stroke")).toString()
                      : (strokes.isEmpty() ? QString() : strokes.back()));
    } else if (xml.name() == QLatin1String("text")) {
      texts << xml.readElementText();
    } else if (xml.name() == QLatin1String("polyline") && !strokes.isEmpty() &&
               strokes.back() == QLatin1String("#d00000")) {
      const int points =
          at.value(QLatin1String("points")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
      longestRedLine = std::max(longestRedLine, points);
    }
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  for (const char* text :
       {"double_slit.txt", "Auto fit: double slit (chosen from the data)", "X [mm]", "I [mV]"})
    EXPECT_TRUE(texts.contains(QLatin1String(text)))
        << text << " in " << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_GT(longestRedLine, 500);
}

// PDF pictures: one page of 960 × 600 pt that a PDF reader opens, whose
// text can be extracted: the model chosen and the parameter lines.
TEST_F(FitCli, PdfWithText) {
  const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (pdfinfo.isEmpty() || pdftotext.isEmpty())
    GTEST_SKIP() << "pdfinfo or pdftotext (poppler-utils) is not installed";
  const QString dir = tmp.filePath(QStringLiteral("pdf"));
  const TRUN r = run({QStringLiteral("--pictures"), dir, QStringLiteral("--format=pdf"),
                      example("double_slit.txt"), broken});
  EXPECT_EQ(r.status, 1);  // the broken file
  const QString path = dir + QStringLiteral("/double_slit.pdf");
  ASSERT_TRUE(readAll(path).startsWith("%PDF-"));
  ASSERT_TRUE(readAll(dir + QStringLiteral("/broken.pdf")).startsWith("%PDF-"));

  QProcess info;
  info.start(pdfinfo, {path});
  ASSERT_TRUE(info.waitForFinished(60000));
  EXPECT_EQ(info.exitCode(), 0);
  const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(infoText.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
      << infoText.toStdString();
  EXPECT_TRUE(infoText.contains(QRegularExpression(QStringLiteral("Page size:\\s+960 x 600 pts"))))
      << infoText.toStdString();

  QProcess text;
  text.start(pdftotext, {path, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(60000));
  EXPECT_EQ(text.exitCode(), 0);
  const QString words = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(words.contains(QLatin1String("double slit (chosen from the data)"))) << words.toStdString();
  EXPECT_TRUE(words.contains(QRegularExpression(QStringLiteral("A = [0-9.]+ \u00B1 [0-9.]+ mV"))))
      << words.toStdString();
  EXPECT_TRUE(words.contains(QLatin1String("X [mm]")));
}

// --aperture: the width of the sensor's opening, read as --lambda is ("," or
// "." before the decimals), from 0 (a point sensor, the default) to 10 mm,
// or "fit"; anything else is a usage error naming the limits. The column
// aperture_mm gives it ("0" for a point sensor), and a picture of the fit
// names it under the formula. Fitted on the example's point-sensor profile,
// the aperture ends on its lower limit and the warnings say so.
TEST_F(FitCli, ApertureOptionAndColumn) {
  const QString single = example("single_slit.txt");
  const QString svg = tmp.filePath(QStringLiteral("aperture"));
  struct TCASE {
    QStringList args;
    const char* field;  // aperture_mm of the row; nullptr: a usage error
    bool fitted;        // the point-sensor profile is still described (10 mm smooths it away)
  };
  const auto s = [](const char* text) { return QString::fromUtf8(text); };
  const TCASE cases[] = {
      {{}, "0", true},
      {{s("--aperture"), s("0")}, "0", true},
      {{s("--aperture"), s("0.5")}, "0.5", true},
      {{s("--aperture=0,5")}, "0.5", true},
      {{s("--aperture"), s("10")}, "10", false},
      {{s("--aperture"), s("1e-3")}, "0.001", true},
      {{s("--aperture"), s("-0.1")}, nullptr, false},
      {{s("--aperture=10.5")}, nullptr, false},
      {{s("--aperture"), s("wide")}, nullptr, false},
      {{s("--aperture"), s("1.000,5")}, nullptr, false},
      {{s("--aperture=")}, nullptr, false},
  };
  for (const TCASE& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    const TRUN r = run(c.args + QStringList{single});
    if (c.field == nullptr) {
      EXPECT_EQ(r.status, 2);
      EXPECT_TRUE(r.out.isEmpty());
      EXPECT_TRUE(r.err.startsWith(QLatin1String(
          "velmarisonde-fit: --aperture must be a number from 0 (a point sensor) to 10 mm, or fit, not")))
          << r.err.toStdString();
      EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1);
      continue;
    }
    EXPECT_EQ(r.status, c.fitted ? 0 : 1) << r.err.toStdString();
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.at(1, "aperture_mm"), QLatin1String(c.field));
    EXPECT_EQ(r.at(1, "model"), QLatin1String(c.fitted ? "single" : "none"));
  }
  const TRUN r = run({s("--aperture"), s("0.5"), s("-p"), svg, s("-f"), s("svg"), single});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const QByteArray picture = readAll(svg + s("/single_slit.svg"));
  EXPECT_TRUE(picture.contains("Sensor aperture 0.50 mm (model averaged over it)"));
  const TRUN point = run({s("-p"), svg, s("-f"), s("svg"), single});
  EXPECT_FALSE(readAll(svg + s("/single_slit.svg")).contains("Sensor aperture"));

  const TRUN fitted = run({s("--aperture"), s("fit"), s("-p"), svg, s("-f"), s("svg"), single});
  ASSERT_EQ(fitted.status, 0) << fitted.err.toStdString();
  EXPECT_EQ(fitted.at(1, "aperture_mm"), QLatin1String("0"));
  EXPECT_TRUE(fitted.at(1, "warnings").contains(QLatin1String("the aperture ended on its lower limit")))
      << fitted.at(1, "warnings").toStdString();
  EXPECT_TRUE(readAll(svg + s("/single_slit.svg")).contains("Sensor aperture 0 mm (fitted, on its limit"));
}

}  // namespace
