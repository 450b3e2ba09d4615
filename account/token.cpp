/*
 * Gets an access token from the relay and shows it in the window. FetchAccessTokenAt checks the
 * credentials, asks the relay, reads the reply, and saves to the settings file only when a token
 * came. The session holds a refused token until the relay answers, and remembers whether the relay
 * help was shown. A token got with the button then refreshes the template list.
 */
#include <string>

#include "account/call_check.h"
#include "account/failure_text.h"
#include "account/operations.h"
#include "account/relay_help.h"
#include "account/servers.h"
#include "http/http_fetch_object.h"
#include "json/json_document.h"
#include "store/date_time_text.h"
#include "store/settings_file.h"
#include "text/literal.h"
#include "text/text_ops.h"

namespace tplpush::account {

TokenResult FetchAccessToken(Session& session, const Text& appId, const Text& appSecret) {
  return FetchAccessTokenAt(store::SettingsFile::Path(), session.refusedToken, appId, appSecret);
}

TokenResult FetchAccessTokenAt(const std::string& settingsPath, std::optional<Text>& refusedToken,
                               const Text& appId, const Text& appSecret) {
  // Without them the relay could only pass on the platform's terse refusal
  // ("appid missing"): asked for here, before any call.
  TokenResult missing;
  // Blank or whitespace-only values count as missing. The AppId is checked first, so only one
  // message shows.
  if (text::TrimText(appId).empty())
    missing.failure = text::Literal("请先填写 AppId");
  else if (text::TrimText(appSecret).empty())
    missing.failure = text::Literal("请先填写 AppSecret");
  if (!missing.failure.empty()) return missing;

  const Servers servers = ReadServersAt(settingsPath);
  const Text url = TokenUrl(servers.relay, appId, appSecret, refusedToken.value_or(Text()));
  int status = 0;
  http::RequestFailure failure = http::RequestFailure::kNone;
  const Bytes body =
      http::HttpFetchObject(url, {.status = &status, .extraCaFile = servers.caFile, .failure = &failure});
  // The relay has heard the report once it answered at all.
  if (failure == http::RequestFailure::kNone) refusedToken.reset();

  json::JsonDocument doc;
  const bool parsed = !body.empty() && doc.Parse(text::Utf8BytesToGbk(body));
  TokenResult result;
  result.token = parsed ? doc.GetText("access_token") : Text();
  if (result.token.empty()) {
    const CallOutcome outcome{failure, std::to_string(status)};
    // CheckCall words a refusal that the reply or the transport shows; failing that, the URL and
    // the status text make the message.
    const std::optional<CallFailure> refused = CheckCall(url, outcome, parsed, doc);
    result.failure = refused ? refused->text : DescribeUnexpectedReply(url, outcome.status);
    result.relayUnreachable = failure == http::RequestFailure::kUnreachable;
    doc.Clear();
    return result;
  }

  using store::SettingsFile;
  // Reached only with a token, so a failed call leaves the settings file untouched. Each value is
  // written with a trailing CRLF.
  SettingsFile::WriteAt(settingsPath, "Appid", "appid", appId + "\r\n");
  SettingsFile::WriteSecretAt(settingsPath, "Secret", "secret", appSecret + "\r\n");
  SettingsFile::WriteSecretAt(settingsPath, "Token", "token", result.token + "\r\n");
  SettingsFile::WriteAt(settingsPath, text::Literal("token更新"), text::Literal("更新时间"),
                        store::FormatDateTimeText(store::LocalNow()) + "\r\n");
  doc.Clear();
  return result;
}

// The hint shows only while the box is empty, and a failure leaves any old token in place, so a
// balloon then gives the reason too. Returns true only with a token.
bool ShowTokenResult(WindowPort& w, const TokenResult& result) {
  if (result.token.empty()) {
    w.SetTokenHint(result.failure);
    if (!w.Token().empty()) w.ShowFailure(CallPlace::kTokenButton, result.failure);
    return false;
  }
  w.SetTokenHint("");
  w.SetToken(result.token);
  return true;
}

void OnGetTokenClicked(WindowPort& w, Session& session) {
  const Text appId = w.AppId();
  const Text appSecret = w.AppSecret();
  const TokenResult result = FetchAccessToken(session, appId, appSecret);
  if (!ShowTokenResult(w, result)) {
    const bool tokenEverSaved = !store::SettingsFile::Read("Token", "token").empty();
    // The session records that the help was given, so ShouldExplainRelay can hold it back next
    // time.
    if (ShouldExplainRelay(result.relayUnreachable, tokenEverSaved, session.relayExplained)) {
      session.relayExplained = true;
      w.ShowFailure(CallPlace::kTokenButton, RelayHelpText(result.failure));
    }
    return;
  }
  // RefreshTemplateList reads the token box, so it must run after SetToken.
  RefreshTemplateList(w, session);
}

// An empty text keeps any refused token the session already holds. Unlike the button, no relay
// help or template refresh follows.
bool RenewRefusedToken(WindowPort& w, Session& session, const Text& refusedToken) {
  if (!refusedToken.empty()) session.refusedToken = refusedToken;
  return ShowTokenResult(w, FetchAccessToken(session, w.AppId(), w.AppSecret()));
}

}  // namespace tplpush::account
