// velmarisonde-fit as a user runs it: the CSV table (its header, one row per
// file in argument order, a folder's *.txt sorted by name), the exit
// statuses, the row of a file that cannot be read, the same table for any
// number of jobs, a model given on the command line, --output and pictures
// drawn without a display.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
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
    "warnings";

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

TRUN run(const QStringList& args, bool withDisplayVariables = true) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!withDisplayVariables)
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(v));
  p.setProcessEnvironment(env);
  p.start(TOOL, args);
  TRUN r;
  if (!p.waitForFinished(120000)) return r;
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  r.rows = CSVROWS(r.out);
  return r;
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
  for (const QStringList& row : r.rows) EXPECT_EQ(row.size(), 34);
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
// why), 2 for a usage error (one sentence on standard error, no CSV).
TEST_F(FitCli, ExitStatusesAndTheRowsThatAreNotOk) {
  const QString flat = tmp.filePath(QStringLiteral("flat.txt"));
  QByteArray text = "Time X I Rate\r\n";
  for (int i = 0; i < 300; ++i)
    text += QByteArray::number(i) + " " + QByteArray::number(i * 0.1) + " 2.5 0\r\n";
  write(flat, text);
  const QString missing = tmp.filePath(QStringLiteral("missing.txt"));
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
  };
  for (const TCASE& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    const TRUN r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err.toStdString();
    if (c.state == nullptr) {
      EXPECT_TRUE(r.out.isEmpty());
      EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
      EXPECT_TRUE(r.err.contains(QLatin1String("usage: velmarisonde-fit")));
      EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1);
      continue;
    }
    ASSERT_EQ(r.rows.size(), 2u);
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

}  // namespace
