#include "app/request_pumps.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "http/message_pump.h"

namespace tplpush::app {

void InstallRequestPumps() {
  http::SetMessagePump([] { QCoreApplication::processEvents(); });
  // Held-back input stays queued and is delivered by the next full pump or
  // by the event loop once the handler returns.
  http::SetPaintPump([] {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
  });
}

}  // namespace tplpush::app
