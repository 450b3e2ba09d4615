#include "account/wiring.h"

#include <memory>

#include "account/operations.h"
#include "account/session.h"

namespace tplpush::account {

app::Handlers MakeHandlers(app::MainWindow& w) {
  // The run's memory, shared by the handlers and alive as long as any of them.
  auto session = std::make_shared<Session>();
  return {
      .getTokenClicked = [&w, session] { OnGetTokenClicked(w, *session); },
      .getFollowersClicked = [&w, session] { LoadFollowerList(w, *session); },
      .listCurrentRowChanged = [&w] { OnListCurrentRowChanged(w); },
      .listDoubleClicked = [&w] { OnListDoubleClicked(w); },
      .pushOneClicked = [&w, session] { OnPushOneClicked(w, *session); },
      .selectAllClicked = [&w] { OnSelectAllClicked(w); },
      .pushAllClicked = [&w, session] { OnPushAllClicked(w, *session); },
      .templatePicked = [&w, session] { OnTemplatePicked(w, *session); },
      .rowCheckToggled = [&w](int row, int state) { OnListRowCheckToggled(w, row, state); },
  };
}

}  // namespace tplpush::account
