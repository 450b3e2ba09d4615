#pragma once
// Tells the administrator, once per run, that set.ini cannot be written: the
// tool goes on working, but what it would have saved (the token, the template
// IDs) is gone at the next start. Also once per run, that set.ini, which holds
// the AppSecret and the token, could not be made private to its owner.

namespace tplpush::app {

class MainWindow;

// Installs the SettingsFile write-failure handler for `window`: the first
// failed write shows a balloon at the window's focused control (the button
// whose click wrote, as a click focuses it), or at the window when none has
// focus; later failures say nothing. The handler does nothing once `window`
// is gone.
void InstallSaveFailureNotice(MainWindow& window);

}  // namespace tplpush::app
