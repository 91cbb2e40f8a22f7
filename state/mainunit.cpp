#include "state/mainunit.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace mainunit {

DATA_T DATA_LIST[DATASIZE + 1];
int32_t DATANUM = 0;
DATA_T CURDATA;

bool EVAULB = true;
bool CONNECTED = false;
bool NOTCONNECTED = false;
bool RUNNING = false;
bool SAVEREQUEST = false;
bool RESETB = false;

QString MAINPATH;
QString SAVEDIRECTORY = QStringLiteral("measures/");
QString IMAGEDIRECTORY = QStringLiteral("prints/");
QString BBS = QStringLiteral("/");
QString SAVEFILE;
int32_t IMAGENUM = 0;

const char* const EXENAME = "velmarisonde";
QString EXEPATH;

void RESETSTATE() {
  for (auto& d : DATA_LIST) d = DATA_T{};
  DATANUM = 0;
  CURDATA = DATA_T{};
  CONNECTED = false;
  NOTCONNECTED = false;
  RUNNING = false;
  SAVEREQUEST = false;
  RESETB = false;
  MAINPATH.clear();
  SAVEDIRECTORY = QStringLiteral("measures/");
  IMAGEDIRECTORY = QStringLiteral("prints/");
  BBS = QStringLiteral("/");
  SAVEFILE.clear();
  IMAGENUM = 0;
}

QString INSTDIR_OF(const QString& exePath) {
  // Only the file name itself counts, compared exactly (case-sensitive): a
  // folder whose name merely contains the program name is not a match.
  const int slash = exePath.lastIndexOf(QLatin1Char('/'));
  const QString name = exePath.mid(slash + 1);
  if (name != QLatin1String(EXENAME)) return QString();
  return exePath.left(slash + 1);
}

QString GET_INSTDIR() { return INSTDIR_OF(EXEPATH); }

void INITFOLDERS() {
  MAINPATH = GET_INSTDIR();
  SAVEDIRECTORY = MAINPATH + SAVEDIRECTORY;
}

const char* const INSTALLEDMARK = "velmarisonde-installed";

QString QUESTIONFOLDER() {
  QString examples = MAINPATH + QStringLiteral("measures") + BBS;
  const QFileInfo info(examples);
  const bool installed = QFileInfo::exists(MAINPATH + QLatin1String(INSTALLEDMARK));
  if (!installed && (!info.exists() || info.isWritable())) return examples;
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

int32_t GETPOS_AT(double P) {
  if (DATANUM <= 0) return 0;  // nothing to look at
  int32_t k;
  // The record rises when its newest sample lies right of its first one (every
  // stored sample counts, the newest included). Both walks move towards larger
  // X and stop at the first sample not below P.
  if (DATA_LIST[DATANUM].X > DATA_LIST[1].X) {
    k = 1;
    while (k < DATANUM && P > DATA_LIST[k].X) ++k;
  } else {
    k = DATANUM;
    while (k > 1 && P > DATA_LIST[k].X) --k;
  }
  return k;
}

bool APPENDSAMPLE(const DATA_T& d) {
  if (DATANUM >= RUNCAPACITY) return false;
  DATANUM = DATANUM + 1;
  DATA_LIST[DATANUM] = d;
  return true;
}

}  // namespace mainunit
