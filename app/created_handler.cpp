/*
 * Runs the window's creation steps in order: theming first, then token restore.
 */
#include "app/created_handler.h"

#include "app/restore_token.h"
#include "app/theme.h"

namespace tplpush::app {

void OnMainWindowCreated(MainWindow& window) {
  SwitchOnTheming();
  RestoreSavedToken(window);
}

}  // namespace tplpush::app
