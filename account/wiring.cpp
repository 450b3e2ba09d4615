/*
 * Builds the window's handler table, each entry a lambda that forwards an event to its handler in
 * operations. Every lambda shares the port, and those that need the run's state also share one
 * Session. Before a push, an account change or the window's closing, KeepComposedMessage stores
 * the message being composed. windowCreated restores it.
 */
#include "account/wiring.h"

#include <memory>

#include "account/kept_message.h"
#include "account/operations.h"
#include "account/session.h"

namespace tplpush::account {

Handlers MakeHandlers(std::shared_ptr<WindowPort> port) {
  // The run's memory, shared by every handler and gone with the last of them.
  auto session = std::make_shared<Session>();
  // Designated initializers must follow the declaration order of Handlers' members.
  return {
      .getTokenClicked = [port, session] { OnGetTokenClicked(*port, *session); },
      .getFollowersClicked = [port, session] { LoadFollowerList(*port, *session); },
      .listCurrentRowChanged = [port, session] { OnListCurrentRowChanged(*port, *session); },
      .listDoubleClicked = [port] { OnListDoubleClicked(*port); },
      .pushOneClicked =
          [port, session] {
            // The message is kept before the push runs, so it stays as composed whatever the push
            // handler does.
            KeepComposedMessage(*port, *session);
            OnPushOneClicked(*port, *session);
          },
      .selectAllClicked = [port] { OnSelectAllClicked(*port); },
      .pushAllClicked =
          [port, session] {
            KeepComposedMessage(*port, *session);
            OnPushAllClicked(*port, *session);
          },
      .templatePicked = [port, session] { OnTemplatePicked(*port, *session); },
      .rowCheckToggled = [port, session](int row,
                                         int state) { OnListRowCheckToggled(*port, *session, row, state); },
      .tagChosen = [port, session] { OnFollowerFilterChanged(*port, *session); },
      .searchEdited = [port, session] { OnFollowerFilterChanged(*port, *session); },
      .importClicked = [port, session] { OnImportClicked(*port, *session); },
      .exportClicked = [port, session] { OnExportFollowersClicked(*port, *session); },
      // The message being composed stays with the account it was composed in.
      .accountChosen =
          [port, session] {
            KeepComposedMessage(*port, *session);
            OnAccountChosen(*port, *session);
          },
      .addAccountClicked =
          [port, session] {
            // As with choosing, the message is stored under the account that is current before the
            // handler runs.
            KeepComposedMessage(*port, *session);
            OnAddAccountClicked(*port, *session);
          },
      .renameAccountClicked = [port] { OnRenameAccountClicked(*port); },
      .removeAccountClicked =
          [port, session] {
            // Kept first, while the account it belongs to still exists.
            KeepComposedMessage(*port, *session);
            OnRemoveAccountClicked(*port, *session);
          },
      .saveMessageClicked = [port, session] { OnSaveMessageClicked(*port, *session); },
      .savedMessageChosen = [port, session] { OnSavedMessageChosen(*port, *session); },
      .renameMessageClicked = [port] { OnRenameMessageClicked(*port); },
      .deleteMessageClicked = [port] { OnDeleteMessageClicked(*port); },
      .windowCreated = [port, session] { RestoreComposedMessage(*port, *session); },
      .windowClosing = [port, session] { KeepComposedMessage(*port, *session); },
      .importFile = [port, session](const std::string& path) { ImportFollowers(*port, *session, path); },
      .testConnection =
          [port](const store::SettingsValues& values) { return OnTestConnection(*port, values); },
      .historyPageShown = [port, session] { ShowPushHistory(*port, *session); },
      .tickUnsuccessfulClicked = [port, session] { OnTickUnsuccessfulClicked(*port, *session); },
      .continuePushClicked = [port, session] { OnContinuePushClicked(*port, *session); },
      .exportPushClicked = [port, session] { OnExportPushClicked(*port, *session); },
      .openRecordFolderClicked = [port] { OnOpenRecordFolderClicked(*port); },
  };
}

}  // namespace tplpush::account
