#include <string>

#include "account/call_check.h"
#include "account/failure_text.h"
#include "account/operations.h"
#include "account/relay_help.h"
#include "account/servers.h"
#include "app/date_time_text.h"
#include "app/main_window.h"
#include "app/settings_file.h"
#include "app/window_ops.h"
#include "http/http_fetch_object.h"
#include "json/json_document.h"
#include "text/literal.h"

namespace tplpush::account {

TokenResult FetchAccessToken(Session& session, const Text& appId, const Text& appSecret) {
  const Servers servers = ReadServers();
  const Text url = TokenUrl(servers.relay, appId, appSecret, session.refusedToken.value_or(Text()));
  int status = 0;
  http::RequestFailure failure = http::RequestFailure::kNone;
  const Bytes body =
      http::HttpFetchObject(url, {.status = &status, .extraCaFile = servers.caFile, .failure = &failure});
  // The relay has heard the report once it answered at all.
  if (failure == http::RequestFailure::kNone) session.refusedToken.reset();

  json::JsonDocument doc;
  const bool parsed = !body.empty() && doc.Parse(text::Utf8BytesToGbk(body));
  TokenResult result;
  result.token = parsed ? doc.GetText("access_token") : Text();
  if (result.token.empty()) {
    const CallOutcome outcome{failure, std::to_string(status)};
    const std::optional<CallFailure> refused = CheckCall(url, outcome, parsed, doc);
    result.failure = refused ? refused->text : DescribeUnexpectedReply(url, outcome.status);
    result.relayUnreachable = failure == http::RequestFailure::kUnreachable;
    doc.Clear();
    return result;
  }

  using app::SettingsFile;
  SettingsFile::Write("Appid", "appid", appId + "\r\n");
  SettingsFile::WriteSecret("Secret", "secret", appSecret + "\r\n");
  SettingsFile::WriteSecret("Token", "token", result.token + "\r\n");
  SettingsFile::Write(text::Literal("token更新"), text::Literal("更新时间"),
                      app::FormatDateTimeText(app::LocalNow()) + "\r\n");
  doc.Clear();
  return result;
}

bool ShowTokenResult(MainWindow& w, const TokenResult& result) {
  if (result.token.empty()) {
    app::SetPlaceholder(w.编辑框_token, result.failure);
    if (!app::ReadEdit(w.编辑框_token).empty()) app::ShowBalloon(w.按钮_获取token, result.failure);
    return false;
  }
  app::SetPlaceholder(w.编辑框_token, "");
  app::WriteEdit(w.编辑框_token, result.token);
  return true;
}

void OnGetTokenClicked(MainWindow& w, Session& session) {
  const Text appId = app::ReadEdit(w.编辑框_appid);
  const Text appSecret = app::ReadEdit(w.编辑框_AppSecret);
  const TokenResult result = FetchAccessToken(session, appId, appSecret);
  if (!ShowTokenResult(w, result)) {
    const bool tokenEverSaved = !app::SettingsFile::Read("Token", "token").empty();
    if (ShouldExplainRelay(result.relayUnreachable, tokenEverSaved, session.relayExplained)) {
      session.relayExplained = true;
      app::ShowBalloon(w.按钮_获取token, RelayHelpText(result.failure));
    }
    return;
  }
  RefreshTemplateList(w, session);
}

bool RenewRefusedToken(MainWindow& w, Session& session, const Text& refusedToken) {
  if (!refusedToken.empty()) session.refusedToken = refusedToken;
  const Text appId = app::ReadEdit(w.编辑框_appid);
  const Text appSecret = app::ReadEdit(w.编辑框_AppSecret);
  return ShowTokenResult(w, FetchAccessToken(session, appId, appSecret));
}

}  // namespace tplpush::account
