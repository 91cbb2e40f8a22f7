// Velmarisonde: records, plots and fits light-diffraction profiles.
#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include "app/tmain.h"
#include "state/mainunit.h"

int main(int argc, char* argv[]) {
  // The mode is fixed when the program is built.
  mainunit::EVAULB = VELMA_EVAULB != 0;

  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Velmarisonde"));
  mainunit::EXEPATH = QCoreApplication::applicationFilePath();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmarisonde-128.png")));

  // The Connecting window comes first and stays alone on screen while the
  // main window is built (in acquisition mode: during the instrument search).
  auto* connecting = new Tconnectform;
  app::connectform = connecting;
  connecting->show();
  QCoreApplication::processEvents();

  auto* window = new Tmain;
  // "velmarisonde PATH" (also how a desktop's "Open with" passes a file):
  // the measurement file is opened once the start-up is done.
  const QStringList args = QCoreApplication::arguments();
  if (args.size() > 1) window->StartupFile = QFileInfo(args.at(1)).absoluteFilePath();
  window->show();
  return application.exec();
}
