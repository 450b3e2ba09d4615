#include "account/wiring.h"

#include <memory>

#include "account/connection_test.h"
#include "account/operations.h"
#include "account/session.h"

namespace tplpush::account {

app::Handlers MakeHandlers(app::MainWindow& w) {
  // The run's memory, shared by every handler and gone with the last of them.
  auto session = std::make_shared<Session>();
  return {
      .getTokenClicked = [&w, session] { OnGetTokenClicked(w, *session); },
      .getFollowersClicked = [&w, session] { LoadFollowerList(w, *session); },
      .listCurrentRowChanged = [&w, session] { OnListCurrentRowChanged(w, *session); },
      .listDoubleClicked = [&w] { OnListDoubleClicked(w); },
      .pushOneClicked = [&w, session] { OnPushOneClicked(w, *session); },
      .selectAllClicked = [&w] { OnSelectAllClicked(w); },
      .pushAllClicked = [&w, session] { OnPushAllClicked(w, *session); },
      .templatePicked = [&w, session] { OnTemplatePicked(w, *session); },
      .rowCheckToggled = [&w, session](int row,
                                       int state) { OnListRowCheckToggled(w, *session, row, state); },
      .testConnection = [&w](const app::SettingsValues& values) { return OnTestConnection(w, values); },
  };
}

}  // namespace tplpush::account
