#pragma once
#include <memory>

#include "account/handlers.h"
#include "account/window_port.h"

namespace tplpush::account {

// The window's event handlers, bound to `window`: each keeps its share of
// it, so that an event the window raises while it goes still finds it.
Handlers MakeHandlers(std::shared_ptr<WindowPort> window);

}  // namespace tplpush::account
