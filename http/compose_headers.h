#pragma once
// The request header lines the two request routines compose from the
// caller's header text, their default lines and the cookie string.
#include <string>
#include <utility>
#include <vector>

#include "http/request_method.h"
#include "text/types.h"

namespace tplpush::http {

// HttpFetch's header text: the caller's lines, the default lines the text
// lacks (User-Agent, Accept, Accept-Encoding, Accept-Language, Content-Type
// for a POST, Cache-Control), names re-cased when `normalize`, a
// "Connection: keep-alive" line dropped where the text asks for keep-alive,
// and a Cookie line from `cookies` unless the text has one. Lines are joined
// by CR LF and may include empty ones.
Text ComposeFetchHeaders(const Text& requestHeaders, Method method, const Text& cookies, bool defaultHeaders,
                         bool normalize);

// HttpFetchObject's working copy of the header text: the caller's lines, the
// default lines it lacks (Accept, Referer with `url`, Accept-Language,
// User-Agent, Content-Type for a POST), names re-cased when `normalize`.
Text ComposeObjectHeaderText(const Text& requestHeaders, Method method, const Text& url, bool defaultHeaders,
                             bool normalize);

// The lines of such a working copy as (name, value) pairs, in order: the
// whole copy as one line when it holds no CR LF; otherwise each line, except
// empty ones and one that is exactly "Connection" / "keep-alive".
std::vector<std::pair<Text, Text>> ObjectHeaderLines(const Text& headerText);

// Request headers set one by one by name, as on a request object: setting a
// name that is already there (in any letter case) replaces its value in its
// place. A name that is empty or not an HTTP token, or a value with a CR, LF
// or 0 byte, is refused and changes nothing.
class RequestHeaderSet {
 public:
  bool Set(const Text& name, const Text& value);
  const std::vector<std::pair<Text, Text>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<Text, Text>> entries_;
};

}  // namespace tplpush::http
