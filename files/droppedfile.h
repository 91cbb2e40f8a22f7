// A measurement file dropped on the window: what a drag carries.
#pragma once

#include <QString>

class QMimeData;

namespace files::droppedfile {

// The local file of a drag, or empty when it carries no single local file
// (nothing, several files, a remote address, text).
QString LOCALFILE(const QMimeData* data);

}  // namespace files::droppedfile
