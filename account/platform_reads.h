#pragma once
// What the account holds on the platform, read with one access token: every
// page of the follower list, the template list with each template's fields,
// one follower's remark. Data in, data out: no window, no set.ini; a failure
// comes back worded for the administrator.
#include <chrono>
#include <optional>
#include <vector>

#include "account/call_check.h"
#include "account/endpoints.h"
#include "account/session.h"
#include "text/types.h"

namespace tplpush::account {

// Every openid of the account, page after page, in order and each once.
struct FollowerPages {
  std::vector<Text> openids;
  bool anyPage = false;                    // at least one page was read
  std::optional<CallFailure> failure;      // why the pages stopped early
  std::chrono::microseconds roundTrip{0};  // the last page's (CallOutcome::roundTrip)
};
// A page that brings nothing new, a count that reaches "total" or a page
// without a new "next_openid" ends the list; each page has a deadline of
// its own.
FollowerPages FetchFollowerPages(const Servers& servers, const Text& token);

struct TemplateInfo {
  Text title;
  Text id;
  std::vector<TemplateField> fields;  // as the template's content names them
};
struct TemplateList {
  std::vector<TemplateInfo> templates;     // in the platform's order
  std::optional<CallFailure> failure;      // set: no list came, `templates` is empty
  std::chrono::microseconds roundTrip{0};  // CallOutcome::roundTrip
};
TemplateList FetchTemplateList(const Servers& servers, const Text& token);

struct RemarkReply {
  std::optional<Text> remark;              // the follower's remark ("" for none); nullopt on failure
  std::optional<CallFailure> failure;      // why there is no remark
  std::chrono::microseconds roundTrip{0};  // CallOutcome::roundTrip
};
RemarkReply FetchFollowerRemark(const Servers& servers, const Text& token, const Text& openid);

}  // namespace tplpush::account
