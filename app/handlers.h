#pragma once
// Connects the window's controls to the event handlers.
#include "account/handlers.h"

namespace tplpush::app {

class MainWindow;

// Connects each control's event to its handler.
void WireHandlers(MainWindow& window, const account::Handlers& handlers);

}  // namespace tplpush::app
