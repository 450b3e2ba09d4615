#pragma once
#include "app/handlers.h"

namespace tplpush::account {

// The window's event handlers, bound to `window`.
app::Handlers MakeHandlers(app::MainWindow& window);

}  // namespace tplpush::account
