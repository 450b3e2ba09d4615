#pragma once
// Where the platform's calls go.
//
// Each URL is a base URL followed by a fixed path and query, with the values
// appended exactly as given (no URL-encoding): the platform and the relay
// expect the values as the administrator typed them.
#include "text/types.h"

namespace tplpush::account {

inline constexpr char kDefaultApiBase[] = "https://api.weixin.qq.com";
inline constexpr char kDefaultRelayBase[] = "http://127.0.0.1:8765";

// The servers the tool talks to, from set.ini's "Server" section: "api" (the
// platform API), "relay" (the token relay) and "ca" (a PEM bundle of extra
// certificate authorities that HTTPS trusts besides the system store).
struct Servers {
  Text api = kDefaultApiBase;
  Text relay = kDefaultRelayBase;
  Text caFile;
};

// `refusedToken`, when not empty, is reported to the relay as
// "&invalid_token=" so that it stops handing out a token the platform no
// longer takes; relays that do not know the parameter ignore it.
Text TokenUrl(const Text& relayBase, const Text& appId, const Text& appSecret, const Text& refusedToken = {});
Text FollowerListUrl(const Text& apiBase, const Text& token);
// A later page of the follower list: FollowerListUrl and "&next_openid=" with
// `nextOpenid`, which comes from the platform's previous reply and so is
// percent-encoded (every byte but A-Z a-z 0-9 - _ . ~): whatever it holds, it
// stays the one value of next_openid.
Text FollowerListPageUrl(const Text& apiBase, const Text& token, const Text& nextOpenid);
Text FollowerInfoUrl(const Text& apiBase, const Text& token, const Text& openid);
Text TemplateListUrl(const Text& apiBase, const Text& token);
Text SendTemplateMessageUrl(const Text& apiBase, const Text& token);
Text TagListUrl(const Text& apiBase, const Text& token);
Text BatchFollowerInfoUrl(const Text& apiBase, const Text& token);
Text TagFollowersUrl(const Text& apiBase, const Text& token);

}  // namespace tplpush::account
