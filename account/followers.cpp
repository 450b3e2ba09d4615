#include <string>

#include "account/call_check.h"
#include "account/operations.h"
#include "account/servers.h"
#include "app/main_window.h"
#include "app/window_ops.h"
#include "http/http_fetch.h"
#include "json/json_document.h"
#include "text/encoding.h"

namespace tplpush::account {

void LoadFollowerList(MainWindow& w, Session& session) {
  JsonDocument doc;
  const Servers servers = ReadServers();
  const Text token = app::ReadEdit(w.编辑框_token);
  const Text url = FollowerListUrl(servers.api, token);
  CallOutcome outcome;
  const bool parsed = doc.Parse(Utf8ToGbk(http::HttpFetch(
      url, {.statusMessage = &outcome.status, .extraCaFile = servers.caFile, .failure = &outcome.failure})));
  if (const auto failure = CheckCall(url, outcome, parsed, doc)) {
    ReportFailure(w.按钮_获取openid列表, session, *failure, token);
    return;
  }

  app::SetCaption(w.标签_粉丝总数, doc.GetText("count"));
  app::ListClear(w.超级列表框1);
  const int n = doc.GetCount("data.openid");
  for (int i = 1; i <= n; ++i) {
    const int row = app::ListAppendRow(w.超级列表框1);
    app::ListSetCell(w.超级列表框1, row, 0, std::to_string(i));
    app::ListSetCell(w.超级列表框1, row, 1, doc.GetElementText(i - 1, "data.openid"));
  }
  app::WriteEdit(w.编辑框_OPENID, app::ListCell(w.超级列表框1, 0, 1));
  doc.Clear();
}

}  // namespace tplpush::account
