#include "account/literal.h"
#include "account/operations.h"
#include "account/servers.h"
#include "app/date_time_text.h"
#include "app/main_window.h"
#include "app/settings_file.h"
#include "app/window_ops.h"
#include "http/http_fetch_object.h"
#include "json/json_document.h"

namespace tplpush::account {

Text FetchAccessToken(const Text& appId, const Text& appSecret) {
  const Servers servers = ReadServers();
  JsonDocument doc;
  const Bytes body = http::HttpFetchObject(TokenUrl(servers.relay, appId, appSecret),
                                           {.extraCaFile = servers.caFile});
  doc.Parse(Utf8BytesToGbk(body));
  const Text token = doc.GetText("access_token");

  using app::SettingsFile;
  SettingsFile::Write("Appid", "appid", appId + "\r\n");
  SettingsFile::Write("Secret", "secret", appSecret + "\r\n");
  SettingsFile::Write("Token", "token", token + "\r\n");
  SettingsFile::Write(Literal("token更新"), Literal("更新时间"),
                      app::FormatDateTimeText(app::LocalNow()) + "\r\n");
  doc.Clear();
  return token;
}

void OnGetTokenClicked(MainWindow& w, Session& session) {
  const Text appId = app::ReadEdit(w.编辑框_appid);
  const Text appSecret = app::ReadEdit(w.编辑框_AppSecret);
  const Text token = FetchAccessToken(appId, appSecret);
  app::WriteEdit(w.编辑框_token, token);
  RefreshTemplateList(w, session);
}

}  // namespace tplpush::account
