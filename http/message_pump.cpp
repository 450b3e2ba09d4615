#include "http/message_pump.h"

#include <utility>

namespace tplpush::http {
namespace {

// The pumps of the process, installed by the window layer at startup.
std::function<void()>& InstalledPump() {
  static std::function<void()> pump;
  return pump;
}

std::function<void()>& InstalledPaintPump() {
  static std::function<void()> pump;
  return pump;
}

}  // namespace

void SetMessagePump(std::function<void()> pump) { InstalledPump() = std::move(pump); }

void PumpMessages() {
  // A copy: the pump may run a handler that installs another pump.
  std::function<void()> pump = InstalledPump();
  if (pump) pump();
}

void SetPaintPump(std::function<void()> pump) { InstalledPaintPump() = std::move(pump); }

void PumpPaint() {
  std::function<void()> pump = InstalledPaintPump();
  if (pump) pump();
}

}  // namespace tplpush::http
