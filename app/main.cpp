// Startup: the window system, the main window and its created event, then the
// message loop until the window closes.
#include <QApplication>

#include "account/wiring.h"
#include "app/created_handler.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/save_failure_notice.h"
#include "http/message_pump.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Ties the window to its desktop entry (tplpush.desktop) and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("tplpush"));

  // Requests let the window handle its pending events while they wait.
  tplpush::http::SetMessagePump([] { QCoreApplication::processEvents(); });

  tplpush::app::MainWindow window;
  tplpush::app::InstallSaveFailureNotice(window);
  tplpush::app::WireHandlers(window, tplpush::account::MakeHandlers(window));
  tplpush::app::OnMainWindowCreated(window);
  window.show();
  QApplication::exec();
  return 0;
}
