#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "account/call_check.h"
#include "account/operations.h"
#include "account/servers.h"
#include "http/http_fetch.h"
#include "json/json_document.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

// Every openid of the account, page after page, in order and each once.
struct FollowerPages {
  std::vector<Text> openids;
  bool anyPage = false;                // at least one page was read
  std::optional<CallFailure> failure;  // why the pages stopped early
};

FollowerPages FetchFollowerPages(const Servers& servers, const Text& token) {
  FollowerPages pages;
  std::unordered_set<Text> seen;
  Text next;
  for (;;) {
    const Text url =
        next.empty() ? FollowerListUrl(servers.api, token) : FollowerListPageUrl(servers.api, token, next);
    // Each page has a deadline of its own.
    CallOutcome outcome;
    json::JsonDocument page;
    const bool parsed = page.Parse(text::Utf8ToGbk(http::HttpFetch(
        url,
        {.statusMessage = &outcome.status, .extraCaFile = servers.caFile, .failure = &outcome.failure})));
    // A reply that is neither a page nor an error is taken as no list at all.
    const bool usable = parsed && (page.Exists("count") || page.Exists("total") || page.Exists("data") ||
                                   page.Exists("errcode"));
    if (auto failure = CheckCall(url, outcome, usable, page)) {
      pages.failure = std::move(failure);
      break;
    }
    pages.anyPage = true;
    const int n = page.GetCount("data.openid");
    std::size_t added = 0;
    for (int i = 0; i < n; ++i) {
      Text openid = page.GetElementText(i, "data.openid");
      if (openid.empty() || !seen.insert(openid).second) continue;
      pages.openids.push_back(std::move(openid));
      ++added;
    }
    // A page that brings nothing new ends the list, so a platform that
    // repeats itself cannot keep the loop going.
    if (added == 0) break;
    const Text total = page.GetText("total");
    if (!total.empty() && pages.openids.size() >= std::strtoull(total.c_str(), nullptr, 10)) break;
    Text last = page.GetText("next_openid");
    if (last.empty() || last == next) break;
    next = std::move(last);
  }
  return pages;
}

}  // namespace

// The rows change only once every page is in (or a later page failed), so a
// click handled while a page is on its way sees the list as it was.
void LoadFollowerList(WindowPort& w, Session& session) {
  const Servers servers = ReadServers();
  const Text token = w.Token();
  const FollowerPages pages = FetchFollowerPages(servers, token);
  if (pages.anyPage) {
    w.ShowFollowers(pages.openids);
    w.SetRecipient(w.FollowerOpenid(0));
  }
  if (pages.failure) ReportFailure(w, CallPlace::kFollowerButton, session, *pages.failure, token);
}

}  // namespace tplpush::account
