#include <string>

#include "account/message.h"
#include "account/operations.h"
#include "account/servers.h"
#include "account/template_fields.h"
#include "app/main_window.h"
#include "app/window_ops.h"
#include "http/http_fetch_object.h"
#include "json/json_document.h"
#include "text/encoding.h"

namespace tplpush::account {

void SendTemplateMessage(MainWindow& w, const Session& session, const Text& openid) {
  JsonDocument reply;
  const Servers servers = ReadServers();
  const Text url = SendTemplateMessageUrl(servers.api, app::ReadEdit(w.编辑框_token));
  const Text templateId = app::ReadEdit(w.编辑框_模板ID);
  const auto known = session.templateFields.find(templateId);
  const Text body = ComposeMessageForTemplate(known != session.templateFields.end() ? &known->second : nullptr, {
      .touser = openid,
      .template_id = templateId,
      .url = app::ReadEdit(w.编辑框_跳转URL),
      .first = app::ReadEdit(w.编辑框_主题),
      .keyword1 = app::ReadEdit(w.编辑框_变量1),
      .keyword2 = app::ReadEdit(w.编辑框_变量2),
      .keyword3 = app::ReadEdit(w.编辑框_变量3),
      .keyword4 = app::ReadEdit(w.编辑框_变量4),
      .remark = app::ReadEdit(w.编辑框_备注),
  });
  const Bytes answer = http::HttpFetchObject(
      url, {.method = 1, .bodyText = body, .extraCaFile = servers.caFile});
  // The reply is taken as text up to its first 0 byte.
  reply.Parse(Utf8ToGbk(ToString(answer).c_str()));
  app::SetCaption(w.标签_状态, reply.GetText("errmsg"));
  reply.Clear();
}

void OnPushOneClicked(MainWindow& w, const Session& session) {
  SendTemplateMessage(w, session, app::ReadEdit(w.编辑框_OPENID));
}

void OnSelectAllClicked(MainWindow& w) {
  auto* list = w.超级列表框1;
  if (app::IsChecked(w.选择框_全选)) {
    const int n = app::ListRowCount(list);
    for (int row = 0; row < n; ++row) app::ListSetCheck(list, row, 1);
    app::SetButtonVisible(w.按钮_全部推送, true);
    app::SetButtonVisible(w.按钮_推送单条模板消息, false);
  }
  if (!app::IsChecked(w.选择框_全选)) {
    const int n = app::ListRowCount(list);
    for (int row = 0; row < n; ++row) app::ListSetCheck(list, row, 0);
    app::SetButtonVisible(w.按钮_全部推送, false);
    app::SetButtonVisible(w.按钮_推送单条模板消息, true);
  }
}

// The loop holds the window's thread until the last send is back: the window
// takes no input meanwhile, but the status label is repainted after every send
// so the administrator sees the count advance.
void OnPushAllClicked(MainWindow& w, const Session& session) {
  if (!app::IsChecked(w.选择框_全选)) return;
  auto* list = w.超级列表框1;
  const int n = app::ListRowCount(list);
  for (int i = 1; i <= n; ++i) {
    const Text openid = app::ListCell(list, i - 1, 1);
    if (app::ListCheck(list, i - 1) == 1) {
      SendTemplateMessage(w, session, openid);
      app::SetCaption(w.标签_状态, std::to_string(i));
      app::RepaintNow(w.标签_状态);
    }
  }
}

}  // namespace tplpush::account
