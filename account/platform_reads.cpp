/*
 * Reads follower pages, the template list and one follower's remark through GET requests. Each
 * UTF-8 reply is converted to program text and parsed into a JsonDocument. Each reader decides
 * what a usable reply looks like and passes that to CheckCall, and fields are read only when
 * CheckCall returns no failure.
 */
#include "account/platform_reads.h"

#include <cstdlib>
#include <string>
#include <unordered_set>

#include "account/template_fields.h"
#include "http/http_fetch.h"
#include "json/json_document.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

// GET `url`; the reply parsed into `doc`. True when it parsed.
bool Get(const Servers& servers, const Text& url, CallOutcome& outcome, json::JsonDocument& doc) {
  return doc.Parse(text::Utf8ToGbk(http::HttpFetch(url, {.method = http::Method::kGet,
                                                         .statusMessage = &outcome.status,
                                                         .extraCaFile = servers.caFile,
                                                         .failure = &outcome.failure,
                                                         .roundTrip = &outcome.roundTrip})));
}

}  // namespace

FollowerPages FetchFollowerPages(const Servers& servers, const Text& token) {
  FollowerPages pages;
  // seen spans all pages, so an openid repeated on a later page is kept only at its first
  // position.
  std::unordered_set<Text> seen;
  Text next;
  for (;;) {
    const Text url =
        next.empty() ? FollowerListUrl(servers.api, token) : FollowerListPageUrl(servers.api, token, next);
    CallOutcome outcome;
    json::JsonDocument page;
    const bool parsed = Get(servers, url, outcome, page);
    // This is overwritten on every page, so only the last page's round trip remains.
    pages.roundTrip = outcome.roundTrip;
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
    // Example: with "total" set to 250, the loop stops once 250 distinct openids are held, even if
    // a next_openid is given.
    if (!total.empty() && pages.openids.size() >= std::strtoull(total.c_str(), nullptr, 10)) break;
    Text last = page.GetText("next_openid");
    // A missing next_openid, or one equal to the cursor just used, means there is no further page.
    if (last.empty() || last == next) break;
    next = std::move(last);
  }
  return pages;
}

TemplateList FetchTemplateList(const Servers& servers, const Text& token) {
  TemplateList result;
  json::JsonDocument list;
  const Text url = TemplateListUrl(servers.api, token);
  CallOutcome outcome;
  const bool parsed = Get(servers, url, outcome, list);
  result.roundTrip = outcome.roundTrip;
  // A reply without the list and without an error is taken as no list at all.
  const bool usable = parsed && (list.TypeOf("template_list") == json::kJsonArray || list.Exists("errcode"));
  if ((result.failure = CheckCall(url, outcome, usable, list))) return result;
  json::JsonDocument item;
  const int n = list.GetCount("template_list");
  for (int i = 0; i < n; ++i) {
    // Each template is re-parsed on its own from its JSON text, and item is cleared after use
    // because it is reused for the next index.
    item.Parse(list.GetJson("template_list[" + std::to_string(i) + "]"));
    result.templates.push_back({.title = item.GetText("title"),
                                .id = item.GetText("template_id"),
                                .fields = ParseTemplateFields(item.GetText("content"))});
    item.Clear();
  }
  return result;
}

RemarkReply FetchFollowerRemark(const Servers& servers, const Text& token, const Text& openid) {
  json::JsonDocument doc;
  const Text url = FollowerInfoUrl(servers.api, token, openid);
  CallOutcome outcome;
  const bool parsed = Get(servers, url, outcome, doc);
  RemarkReply reply;
  reply.roundTrip = outcome.roundTrip;
  // Here any reply that parsed counts as usable, and the remark is read only when CheckCall finds
  // no failure.
  if ((reply.failure = CheckCall(url, outcome, parsed, doc))) return reply;
  reply.remark = doc.GetText("remark");
  return reply;
}

}  // namespace tplpush::account
