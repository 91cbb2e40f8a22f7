// Velmarisonde: records, plots and fits light-diffraction profiles.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>
#include <cstdio>
#include <cstring>

#include "app/dialogs.h"
#include "app/exitsignals.h"
#include "app/memory.h"
#include "app/menubar.h"
#include "app/tmain.h"
#include "link/comusb.h"
#include "state/measurement.h"

namespace {

// The program's options: --help, --version and the profile to open.
void describe(QCommandLineParser& p) {
  p.setApplicationDescription(QStringLiteral(
      "Records, plots and fits light-diffraction profiles: single and double slits (Fraunhofer) and the "
      "straight edge (Fresnel)."));
  p.addHelpOption();
  p.addVersionOption();
  p.addPositionalArgument(
      QStringLiteral("file"),
      QStringLiteral("A measurement profile to open once the start-up (the folder question) "
                     "is done."),
      QStringLiteral("[FILE]"));
}

bool asksForHelpOrVersion(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    for (const char* o : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
      if (std::strcmp(argv[i], o) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication::setApplicationName(QStringLiteral("velmarisonde"));
  QCoreApplication::setApplicationVersion(app::menubar::VERSION());
  // --help and --version answer on the terminal, without a window (and
  // without a display).
  if (asksForHelpOrVersion(argc, argv)) {
    QCoreApplication core(argc, argv);
    QCommandLineParser parser;
    describe(parser);
    parser.process(core);  // prints the help or the version and ends the process
    return 0;
  }

  // SIGTERM, SIGHUP and SIGINT are taken by the event loop (below), so they
  // are blocked before the application starts any thread.
  app::exitsignals::blockExitSignals();
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Velmarisonde"));
  // The rest of the command line (Qt has taken its own options, such as
  // -platform, out of it): an unknown option is a usage error.
  QCommandLineParser parser;
  describe(parser);
  if (!parser.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "velmarisonde: %s\n%s", parser.errorText().toLocal8Bit().constData(),
                 parser.helpText().toLocal8Bit().constData());
    return 2;
  }
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmarisonde-128.png")));

  // The measurement, the instrument link and the dialogs live as long as the
  // program; the window works on them.
  state::TMeasurement measurement;
  velma::link::comusb::TComUsb link;
  measurement.EVAULB = VELMA_EVAULB != 0;  // the mode is fixed when the program is built
  measurement.EXEPATH = QCoreApplication::applicationFilePath();
  app::dialogs::TQtDialogs dialogs;

  // Logout, shutdown, a closed terminal or Ctrl+C end the program through
  // its shutdown, not where it stood. One that comes during the instrument
  // search (which handles events) ends the search and then the program.
  app::exitsignals::TExitSignals exitSignals;
  if (!exitSignals.watching()) app::exitsignals::unblockExitSignals();  // then the system's own way
  Tmain* window = nullptr;
  int signalled = 0;

  // The Connecting window comes first and stays alone on screen while the
  // main window is built (in acquisition mode: during the instrument search).
  auto* connecting = new Tconnectform;
  QObject::connect(&exitSignals, &app::exitsignals::TExitSignals::received, &exitSignals,
                   [&window, &signalled, connecting](int signo) {
                     if (window != nullptr) {
                       window->endOnSignal(signo);
                       return;
                     }
                     signalled = signo;
                     connecting->cancelRequested = true;
                   });
  connecting->show();
  QCoreApplication::processEvents();

  window = new Tmain(measurement, dialogs, connecting, &link);
  if (signalled != 0) window->endOnSignal(signalled);
  // "velmarisonde PATH" (also how a desktop's "Open with" passes a file):
  // the measurement file is opened once the start-up is done.
  const QStringList args = parser.positionalArguments();
  if (!args.isEmpty()) window->startupFile = QFileInfo(args.at(0)).absoluteFilePath();
  // A lost display ends the process through exit() inside the event loop
  // (Qt's X11 layer does so): the objects of main() stay where they are then,
  // and this guard of static storage, destroyed by exit(), takes the same
  // way out.
  static app::exitsignals::TExitGuard lostDisplay;
  lostDisplay.arm([window] { window->endFromOutside(); });
  // The size, place and maximised state of the last session.
  app::memory::RESTOREWINDOW(*window);
  window->show();
  const int code = application.exec();
  lostDisplay.disarm();
  return code;
}
