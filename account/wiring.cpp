#include "account/wiring.h"

#include <memory>

#include "account/operations.h"
#include "account/session.h"

namespace tplpush::account {

app::Handlers MakeHandlers(app::MainWindow& w) {
  auto session = std::make_shared<Session>();
  return {
      .getTokenClicked = [&w] { OnGetTokenClicked(w); },
      .getFollowersClicked = [&w] { LoadFollowerList(w); },
      .listCurrentRowChanged = [&w] { OnListCurrentRowChanged(w); },
      .listDoubleClicked = [&w] { OnListDoubleClicked(w); },
      .pushOneClicked = [&w] { OnPushOneClicked(w); },
      .selectAllClicked = [&w] { OnSelectAllClicked(w); },
      .pushAllClicked = [&w, session] { OnPushAllClicked(w, *session); },
      .templatePicked = [&w] { OnTemplatePicked(w); },
      .rowCheckToggled = [&w](int row, int state) { OnListRowCheckToggled(w, row, state); },
  };
}

}  // namespace tplpush::account
