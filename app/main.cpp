// Startup: the window system, the main window and its created event, then the
// message loop until the window closes.
#include <QApplication>

#include "app/created_handler.h"
#include "app/handlers.h"
#include "app/main_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);

  // ACCOUNT: install the message pump for the request routines here once
  // http/message_pump.h exists, e.g.
  //   tplpush::http::SetMessagePump([] { QCoreApplication::processEvents(); });

  tplpush::app::MainWindow window;
  // ACCOUNT: fill in the handlers from account/operations.h.
  tplpush::app::WireHandlers(window, tplpush::app::Handlers{});
  tplpush::app::OnMainWindowCreated(window);
  window.show();
  QApplication::exec();
  return 0;
}
