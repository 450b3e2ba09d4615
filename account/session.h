#pragma once
// What the handlers keep for the length of one run of the window: nothing
// here is stored, and every member starts empty at startup.
#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "account/push_history.h"
#include "account/round_trips.h"
#include "text/types.h"

namespace tplpush::account {

// One field of a template, as its "content" names it: "{{thing1.DATA}}" on a
// line "商品名称：{{thing1.DATA}}" has the key "thing1" and the label "商品名称".
struct TemplateField {
  Text key;
  Text label;
};

struct Session {
  // The template list's title -> template ID, as the last refresh gave it.
  std::map<Text, Text> templateIdByTitle;
  // Template ID -> its fields in the order the template's content names them.
  std::map<Text, std::vector<TemplateField>> templateFields;
  // The token the platform last refused (40001, 40014, 42001): the next
  // token request reports it to the relay, once.
  std::optional<Text> refusedToken;
  // The account's tags as the last tag list gave them: id -> name.
  std::map<long, Text> tagNames;
  // Whether this run has explained what the token relay is.
  bool relayExplained = false;
  // How long one message took on one connection in this run's last push;
  // nullopt before the first push, when a push is estimated from the
  // platform's round trips.
  std::optional<std::chrono::milliseconds> messageTime;
  // The round trips of this run's last calls to the platform.
  RoundTrips platformRoundTrips;

  // The records page 推送记录 lists, in its order (read again only when
  // their file changed).
  std::vector<PushRecordSummary> pushRecords;
};

}  // namespace tplpush::account
