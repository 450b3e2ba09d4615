#pragma once
// The response side of HttpFetch: turns a received answer into the
// out-arguments and the result text.
#include <optional>

#include "text/types.h"

namespace tplpush::http {

// Out-arguments are the caller's variables (nullptr: not wanted); the merge
// flag is true unless given.
struct CollectResponseOptions {
  Text* cookies = nullptr;             // in/out: the cookie string that was sent
  Text* responseCookies = nullptr;     // out: the cookies the answer sets
  Text* responseHeaders = nullptr;     // out: status line and header lines
  Text* redirectLocation = nullptr;    // out: the last Location value; unchanged without one
  Text* statusMessage = nullptr;       // out: status code and reason phrase
  Bytes* responseBody = nullptr;       // out: the raw body
  std::optional<bool> mergeCookies{};  // merge the answer's cookies into `cookies`
};

// `head` is the answer's status line and header lines, each ending in CR LF,
// as received (nullopt when there is none to read: then the result is empty
// and nothing is written). `body` is the body as read, possibly cut short.
//
// The response cookies receive the items of the answer's "Set-Cookie: "
// lines, merged with a non-empty cookie string when merging is on (which
// then holds the merged string too). The result is the body up to its first
// 0 byte, as it stands; a page that names a character set other than "gbk"
// or "gb2312" in a meta tag within its first 1024 bytes is decoded from
// that set instead (from all of its bytes). The window's messages are
// processed after each header line, after the character-set step, and once
// more before returning.
Text CollectResponse(const std::optional<Text>& head, const Bytes& body,
                     const CollectResponseOptions& options = {});

}  // namespace tplpush::http
