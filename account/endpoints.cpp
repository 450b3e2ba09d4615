/*
 * Builds the addresses of the platform's and the relay's calls: each is a base URL, with at most
 * one trailing slash dropped, followed by a fixed path and query, with values appended as given.
 * Only the next_openid value of a follower-list page is percent-encoded.
 */
#include "account/endpoints.h"

namespace tplpush::account {
namespace {

// A base written with a trailing slash must not double the path's own slash.
Text Join(const Text& base, const char* pathAndQuery) {
  Text url = base;
  if (!url.empty() && url.back() == '/') url.pop_back();
  return url + pathAndQuery;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Encodes byte by byte, so each byte of a multi-byte character becomes its own escape.
Text PercentEncoded(const Text& value) {
  static const char kHex[] = "0123456789ABCDEF";
  Text encoded;
  encoded.reserve(value.size());
  for (const unsigned char c : value) {
    if (IsUnreserved(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      // The high nibble goes first: a space (0x20) becomes "%20", and byte 0xE4 becomes "%E4".
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  return encoded;
}

}  // namespace

Text TokenUrl(const Text& relayBase, const Text& appId, const Text& appSecret, const Text& refusedToken) {
  Text url = Join(relayBase, "/gettoken.asp?APPID=") + appId + "&APPSECRET=" + appSecret;
  // An empty `refusedToken` leaves the invalid_token parameter out entirely.
  if (!refusedToken.empty()) url += "&invalid_token=" + refusedToken;
  return url;
}

Text FollowerListUrl(const Text& apiBase, const Text& token) {
  return Join(apiBase, "/cgi-bin/user/get?access_token=") + token;
}

Text FollowerListPageUrl(const Text& apiBase, const Text& token, const Text& nextOpenid) {
  // The encoding keeps a next_openid holding '&' or '=' from splitting into further query
  // parameters.
  return FollowerListUrl(apiBase, token) + "&next_openid=" + PercentEncoded(nextOpenid);
}

Text FollowerInfoUrl(const Text& apiBase, const Text& token, const Text& openid) {
  return Join(apiBase, "/cgi-bin/user/info?access_token=") + token + "&openid=" + openid + "&lang=zh_CN";
}

Text TemplateListUrl(const Text& apiBase, const Text& token) {
  return Join(apiBase, "/cgi-bin/template/get_all_private_template?access_token=") + token;
}

Text SendTemplateMessageUrl(const Text& apiBase, const Text& token) {
  return Join(apiBase, "/cgi-bin/message/template/send?access_token=") + token;
}

Text TagListUrl(const Text& apiBase, const Text& token) {
  return Join(apiBase, "/cgi-bin/tags/get?access_token=") + token;
}

Text BatchFollowerInfoUrl(const Text& apiBase, const Text& token) {
  return Join(apiBase, "/cgi-bin/user/info/batchget?access_token=") + token;
}

Text TagFollowersUrl(const Text& apiBase, const Text& token) {
  return Join(apiBase, "/cgi-bin/user/tag/get?access_token=") + token;
}

}  // namespace tplpush::account
