#include <string>

#include "account/operations.h"
#include "account/servers.h"
#include "app/main_window.h"
#include "app/window_ops.h"
#include "http/http_fetch.h"
#include "json/json_document.h"
#include "text/encoding.h"

namespace tplpush::account {

void LoadFollowerList(MainWindow& w) {
  JsonDocument doc;
  const Servers servers = ReadServers();
  const Text url = FollowerListUrl(servers.api, app::ReadEdit(w.编辑框_token));
  doc.Parse(Utf8ToGbk(http::HttpFetch(url, {.extraCaFile = servers.caFile})));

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
