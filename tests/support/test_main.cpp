// Test entry for widget tests: one QApplication for the whole binary.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings go to a folder of this run, never to the user's own.
  QTemporaryDir settingsDir;
  if (!settingsDir.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", settingsDir.path().toLocal8Bit());
  // So do the journals of live runs.
  qputenv("XDG_STATE_HOME", (settingsDir.path() + "/state").toLocal8Bit());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
