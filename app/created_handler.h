#pragma once

namespace tplpush::app {

class MainWindow;

// The window's created event: switches on the look of every window, then
// restores a recent access token. Runs to the end before the window is shown.
void OnMainWindowCreated(MainWindow& window);

}  // namespace tplpush::app
