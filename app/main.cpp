// Velmarisonde: records, plots and fits light-diffraction profiles.
#include <QApplication>

#include "mainunit.h"
#include "tmain.h"

int main(int argc, char* argv[]) {
  // The mode is fixed when the program is built.
  mainunit::EVAULB = VELMA_EVAULB != 0;

  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Velmarisonde"));
  mainunit::EXEPATH = QCoreApplication::applicationFilePath();

  // The Connecting window comes first and stays alone on screen while the
  // main window is built (in acquisition mode: during the instrument search).
  auto* connecting = new Tconnectform;
  app::connectform = connecting;
  connecting->show();
  QCoreApplication::processEvents();

  auto* window = new Tmain;
  window->show();
  return application.exec();
}
