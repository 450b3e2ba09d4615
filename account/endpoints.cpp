#include "account/endpoints.h"

namespace tplpush::account {
namespace {

// A base written with a trailing slash must not double the path's own slash.
Text Join(const Text& base, const char* pathAndQuery) {
  Text url = base;
  if (!url.empty() && url.back() == '/') url.pop_back();
  return url + pathAndQuery;
}

}  // namespace

Text TokenUrl(const Text& relayBase, const Text& appId, const Text& appSecret,
              const Text& refusedToken) {
  Text url = Join(relayBase, "/gettoken.asp?APPID=") + appId + "&APPSECRET=" + appSecret;
  if (!refusedToken.empty()) url += "&invalid_token=" + refusedToken;
  return url;
}

Text FollowerListUrl(const Text& apiBase, const Text& token) {
  return Join(apiBase, "/cgi-bin/user/get?access_token=") + token;
}

Text FollowerInfoUrl(const Text& apiBase, const Text& token, const Text& openid) {
  return Join(apiBase, "/cgi-bin/user/info?access_token=") + token + "&openid=" + openid +
         "&lang=zh_CN";
}

Text TemplateListUrl(const Text& apiBase, const Text& token) {
  return Join(apiBase, "/cgi-bin/template/get_all_private_template?access_token=") + token;
}

Text SendTemplateMessageUrl(const Text& apiBase, const Text& token) {
  return Join(apiBase, "/cgi-bin/message/template/send?access_token=") + token;
}

}  // namespace tplpush::account
