#include "state/measurement.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace state {

TMeasurement::TMeasurement() : DATA_LIST(DATASIZE + 1) {}

void TMeasurement::RESETSTATE() {
  std::fill(DATA_LIST.begin(), DATA_LIST.end(), DATA_T{});
  DATANUM = 0;
  CURDATA = DATA_T{};
  CONNECTED = false;
  NOTCONNECTED = false;
  SAVEREQUEST = false;
  MAINPATH.clear();
  SAVEDIRECTORY = QStringLiteral("measures/");
  IMAGEDIRECTORY = QStringLiteral("prints/");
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

QString TMeasurement::GET_INSTDIR() const { return INSTDIR_OF(EXEPATH); }

void TMeasurement::INITFOLDERS() {
  MAINPATH = GET_INSTDIR();
  SAVEDIRECTORY = MAINPATH + SAVEDIRECTORY;
}

QString TMeasurement::QUESTIONFOLDER() const {
  QString examples = MAINPATH + QStringLiteral("measures") + QLatin1String(BBS);
  const QFileInfo info(examples);
  const bool installed = QFileInfo::exists(MAINPATH + QLatin1String(INSTALLEDMARK));
  if (!installed && (!info.exists() || info.isWritable())) return examples;
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

int32_t TMeasurement::GETPOS_AT(double P) const {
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

bool TMeasurement::APPENDSAMPLE(const DATA_T& d) {
  if (DATANUM >= RUNCAPACITY) return false;
  DATANUM = DATANUM + 1;
  DATA_LIST[DATANUM] = d;
  return true;
}

}  // namespace state
