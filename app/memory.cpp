/*
 * Keeps a few values in the settings store between sessions, each under its own key. Each call
 * opens its own TStore and holds nothing in memory, so the store is the only state the functions
 * share. Writers call sync() before they return, so a value is written out without waiting for the
 * event loop.
 */
#include "app/memory.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace app::memory {

void STOREWINDOW(const QWidget& window) {
  TStore s;
  s.setValue(QLatin1String(GEOMETRYKEY), window.saveGeometry());
  s.sync();
}

bool RESTOREWINDOW(QWidget& window) {
  TStore s;
  const QByteArray g = s.value(QLatin1String(GEOMETRYKEY)).toByteArray();
  return !g.isEmpty() && window.restoreGeometry(g);
}

QString LASTFOLDER() {
  TStore s;
  const QString folder = s.value(QLatin1String(FOLDERKEY)).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void STOREFOLDER(const QString& folder) {
  TStore s;
  s.setValue(QLatin1String(FOLDERKEY), QDir::cleanPath(folder));
  s.sync();
}

void ADDRECENT(const QString& file) {
  TStore s;
  const QString path = QFileInfo(file).absoluteFilePath();
  QStringList list = s.value(QLatin1String(RECENTKEY)).toStringList();
  // Removing before prepending moves a known file up instead of listing it twice: adding C to A,
  // B, C gives C, A, B.
  list.removeAll(path);
  list.prepend(path);
  while (list.size() > RECENTMAX) list.removeLast();
  s.setValue(QLatin1String(RECENTKEY), list);
  s.sync();
}

QStringList RECENT() {
  TStore s;
  const QStringList stored = s.value(QLatin1String(RECENTKEY)).toStringList();
  QStringList list;
  for (const QString& f : stored)
    if (QFileInfo(f).isFile()) list << f;
  if (list != stored) {
    s.setValue(QLatin1String(RECENTKEY), list);
    s.sync();
  }
  return list;
}

int EXPORTDPI() {
  TStore s;
  const int dpi = s.value(QLatin1String(DPIKEY), 300).toInt();
  // Stored text that is no number reads as 0 and so falls back to 300 too.
  return dpi > 0 ? dpi : 300;
}

void STOREEXPORTDPI(int dpi) {
  TStore s;
  s.setValue(QLatin1String(DPIKEY), dpi);
  s.sync();
}

void FORGET() {
  TStore s;
  for (const char* key : {GEOMETRYKEY, FOLDERKEY, RECENTKEY, DPIKEY}) s.remove(QLatin1String(key));
  s.sync();
}

}  // namespace app::memory
