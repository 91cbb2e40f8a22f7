/*
 * Turns a drag into a path only when it holds exactly one URL and that URL is local; null gives
 * empty.
 */
#include "files/droppedfile.h"

#include <QList>
#include <QMimeData>
#include <QUrl>

namespace files::droppedfile {

QString LOCALFILE(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  return urls.front().toLocalFile();
}

}  // namespace files::droppedfile
