// Startup: the command line, the window system, the main window and its
// created event, then the message loop until the window closes.
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "account/wiring.h"
#include "app/application.h"
#include "app/command_line.h"
#include "app/created_handler.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "app/qt_translations.h"
#include "app/request_pumps.h"
#include "app/save_failure_notice.h"
#include "app/settings_refusal.h"
#include "app/single_window.h"
#include "store/settings_file.h"

int main(int argc, char** argv) {
  // The command line first: --help and a usage error need no display.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const tplpush::app::CommandLineOutcome asked = tplpush::app::ReadCommandLine(arguments);
  if (!asked.openWindow) {
    std::fputs(asked.standardOutput.c_str(), stdout);
    std::fputs(asked.standardError.c_str(), stderr);
    return asked.exitCode;
  }

  tplpush::app::Application application(argc, argv);
  // Ties the window to its desktop entry (tplpush.desktop) and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("tplpush"));
  // Qt's own dialogs and buttons speak the user's language, Chinese by default.
  const auto qtTexts = tplpush::app::InstallQtTranslations(tplpush::app::QtTextLocale(QLocale::system()));

  // Requests let the window handle its pending events, and repaint while they wait.
  tplpush::app::InstallRequestPumps();

  // set.ini is read from the window's first moment: one that cannot be read
  // (a FIFO, a device, a folder, a huge file) is refused before that; so is
  // the account's own set.ini when another account is chosen.
  const std::string basePath = tplpush::store::SettingsFile::BasePath();
  if (!tplpush::app::SettingsFileUsable(basePath)) return 1;
  if (!tplpush::app::SettingsFileUsable(tplpush::store::SettingsFile::Path())) return 1;

  // One window per settings folder (the base set.ini's, whichever account
  // it is on): a window already on it takes the file (or only comes to the
  // front) and this start ends.
  tplpush::app::WindowClaim claim = tplpush::app::ClaimWindow(basePath, asked.followerFile);
  tplpush::app::SayClaim(claim);
  if (claim.exitCode) return *claim.exitCode;

  tplpush::app::MainWindow window;
  tplpush::app::InstallSaveFailureNotice(window);
  const tplpush::account::Handlers handlers =
      tplpush::account::MakeHandlers(std::make_shared<tplpush::app::MainWindowPort>(window));
  tplpush::app::WireHandlers(window, handlers);
  tplpush::app::OnMainWindowCreated(window);
  // The message composed when the window last closed.
  if (handlers.windowCreated) handlers.windowCreated();
  window.show();
  // Active from the start, as a window manager would make it: a balloon
  // steps aside while its window is inactive.
  window.activateWindow();
  // A file named on the command line is imported once the window shows.
  if (!asked.followerFile.empty() && handlers.importFile) {
    QTimer::singleShot(0, &window, [&handlers, file = asked.followerFile] { handlers.importFile(file); });
  }
  // Files handed over by later starts are imported as the one above is,
  // but only once no handler runs (a push, a dialog, a request): the list
  // never changes under one.
  if (claim.server) tplpush::app::ServeWindow(*claim.server, window, handlers.importFile, application);
  QApplication::exec();
  return 0;
}
