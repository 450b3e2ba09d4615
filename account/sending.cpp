#include <string>

#include "account/call_check.h"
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

void SendTemplateMessage(MainWindow& w, Session& session, const Text& openid) {
  JsonDocument reply;
  const Servers servers = ReadServers();
  const Text token = app::ReadEdit(w.编辑框_token);
  const Text url = SendTemplateMessageUrl(servers.api, token);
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
  int status = 0;
  http::RequestFailure failure = http::RequestFailure::kNone;
  const Bytes answer = http::HttpFetchObject(url, {.method = 1,
                                                   .bodyText = body,
                                                   .status = &status,
                                                   .extraCaFile = servers.caFile,
                                                   .failure = &failure});
  // The reply is taken as text up to its first 0 byte.
  const Text replyText = Utf8ToGbk(ToString(answer).c_str());
  const bool parsed = !replyText.empty() && reply.Parse(replyText);
  if (const auto refused = CheckCall(url, {failure, std::to_string(status)}, parsed, reply)) {
    NoteRefusedToken(session, *refused, token);
    app::SetCaption(w.标签_状态, refused->text);
    app::SetToolTip(w.标签_状态, refused->errmsg.empty() ? refused->text : refused->errmsg);
  } else {
    app::SetCaption(w.标签_状态, reply.GetText("errmsg"));
    app::SetToolTip(w.标签_状态, "");
  }
  reply.Clear();
}

void OnPushOneClicked(MainWindow& w, Session& session) {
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
void OnPushAllClicked(MainWindow& w, Session& session) {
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
