// What the window remembers across program starts, in the user's settings
// store (the same store as the experiment settings): its size, place and
// maximised state, the last measurement folder, and the last profiles
// opened or saved.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

class QWidget;

namespace app::memory {

// The program's settings store (per user): organisation and program name.
inline constexpr char SETTINGSORG[] = "Velmarisonde";
inline constexpr char SETTINGSAPP[] = "Velmarisonde";

// The store, opened for one read or write (QSettings writes it back when the
// object goes).
class TStore : public QSettings {
 public:
  TStore() : QSettings(QString::fromLatin1(SETTINGSORG), QString::fromLatin1(SETTINGSAPP)) {}
};

// Keys in the store.
inline constexpr char GEOMETRYKEY[] = "window/geometry";
inline constexpr char FOLDERKEY[] = "folders/measurements";
inline constexpr char RECENTKEY[] = "files/recent";
inline constexpr char DPIKEY[] = "export/png_dpi";

// The number of profiles the recent list keeps.
inline constexpr int RECENTMAX = 10;

// The window's size, place and maximised state: stored, and given back to
// a window before it is shown (nothing when none is stored; a place off
// every screen is brought back onto one).
void STOREWINDOW(const QWidget& window);
bool RESTOREWINDOW(QWidget& window);

// The measurement folder chosen last (without a trailing separator); empty
// when none is stored or it no longer exists.
QString LASTFOLDER();
void STOREFOLDER(const QString& folder);

// The recent profiles, newest first: a profile opened or saved goes to the
// top (once), the list keeps RECENTMAX. RECENT() leaves out (and forgets)
// files that are gone.
void ADDRECENT(const QString& file);
QStringList RECENT();

// The resolution chosen last for an exported PNG (300 dpi at first).
int EXPORTDPI();
void STOREEXPORTDPI(int dpi);

// Forgets the window's place, the folder, the recent list and the export
// resolution (the experiment settings stay).
void FORGET();

}  // namespace app::memory
