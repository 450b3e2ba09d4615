// A small blocking HTTP(S) client for tests (libcurl, one connection per
// call, certificates verified).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tplpush::test {

struct HttpOptions {
  std::string caFile;                // extra CA bundle to trust; empty: system store only
  std::vector<std::string> headers;  // extra "Name: value" lines
  long timeoutMs = 10000;
};

struct HttpReply {
  long status = 0;  // 0 when no response came
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // response header lines in order
  std::string error;                                         // libcurl's error text; empty on success

  bool ok() const { return error.empty(); }
  // The first response header of that name (any case); "" when absent.
  std::string Header(const std::string& name) const;
};

HttpReply HttpGet(const std::string& url, const HttpOptions& options = {});

// POSTs `body`; "Content-Type: application/json" unless options.headers name one.
HttpReply HttpPost(const std::string& url, const std::string& body, const HttpOptions& options = {});

}  // namespace tplpush::test
