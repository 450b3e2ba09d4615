#include "account/wiring.h"

#include "account/operations.h"

namespace tplpush::account {

app::Handlers MakeHandlers(app::MainWindow& w) {
  return {
      .getTokenClicked = [&w] { OnGetTokenClicked(w); },
      .getFollowersClicked = [&w] { LoadFollowerList(w); },
      .listCurrentRowChanged = [&w] { OnListCurrentRowChanged(w); },
      .listDoubleClicked = [&w] { OnListDoubleClicked(w); },
      .pushOneClicked = [&w] { OnPushOneClicked(w); },
      .selectAllClicked = [&w] { OnSelectAllClicked(w); },
      .pushAllClicked = [&w] { OnPushAllClicked(w); },
      .templatePicked = [&w] { OnTemplatePicked(w); },
      .rowCheckToggled = [&w](int row, int state) { OnListRowCheckToggled(w, row, state); },
  };
}

}  // namespace tplpush::account
