/*
 * Turns a recorded push into an export table. Each recipient's stored message JSON is read back
 * for its field values and jump URL, and these become columns beside the outcome. The field
 * columns are the union of every message's keys, so messages of different shapes share one table.
 * Values stay UTF-8 while they are read and are converted to GBK only when they are put into
 * cells.
 */
#include "account/push_export.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "account/push_engine.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

// A message's jump URL and its fields' values, UTF-8, in the message's order.
struct MessageValues {
  std::string url{};
  std::vector<std::pair<std::string, std::string>> fields{};
};

MessageValues ValuesOf(const std::string& message) {
  MessageValues values;
  // Parsed without exceptions: text that is not valid JSON gives a discarded value, which is not
  // an object, so the values stay empty. ordered_json keeps the keys in the message's own order.
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(message, nullptr, false);
  if (!json.is_object()) return values;
  if (const auto url = json.find("url"); url != json.end() && url->is_string()) values.url = *url;
  const auto data = json.find("data");
  if (data == json.end() || !data->is_object()) return values;
  for (const auto& [key, field] : data->items()) {
    std::string value;
    // A field without a string value keeps its key with an empty value, so its column still
    // appears.
    if (field.is_object())
      if (const auto v = field.find("value"); v != field.end() && v->is_string()) value = *v;
    values.fields.emplace_back(key, std::move(value));
  }
  return values;
}

}  // namespace

// No recorded outcome reads the same as kNotSent; kNoReply leaves the switch and gets the text
// after it.
Text OutcomeInWords(const std::optional<PushOutcomeKind>& outcome) {
  if (!outcome) return text::Literal("未发送");
  switch (*outcome) {
    case PushOutcomeKind::kAccepted:
      return text::Literal("成功");
    case PushOutcomeKind::kRefused:
      return text::Literal("被拒绝");
    case PushOutcomeKind::kNotSent:
      return text::Literal("未发送");
    case PushOutcomeKind::kNoReply:
      break;
  }
  return text::Literal("无应答，可能已送达");
}

ExportTable PushTable(const RecordedPush& push) {
  std::vector<MessageValues> messages;
  messages.reserve(push.recipients.size());
  std::vector<std::string> keys;  // every field's key, in the order first met
  bool anyUrl = false;
  for (const RecordedRecipient& recipient : push.recipients) {
    messages.push_back(ValuesOf(recipient.message));
    // The link column appears only when at least one message had a non-empty URL.
    anyUrl = anyUrl || !messages.back().url.empty();
    for (const auto& field : messages.back().fields)
      if (std::find(keys.begin(), keys.end(), field.first) == keys.end()) keys.push_back(field.first);
  }
  ExportTable table;
  table.sheetName = text::Literal("推送结果");
  table.headers = {text::Literal("序号"), "openid", text::Literal("备注")};
  for (const std::string& key : keys) table.headers.push_back(text::Utf8ToGbk(key));
  if (anyUrl) table.headers.push_back(text::Literal("跳转链接"));
  for (const char* name : {"结果", "errcode", "errmsg", "msgid", "时间"})
    table.headers.push_back(text::Literal(name));
  table.rows.reserve(push.recipients.size());
  for (std::size_t i = 0; i < push.recipients.size(); ++i) {
    const RecordedRecipient& recipient = push.recipients[i];
    std::vector<Text> row = {recipient.row, recipient.openid, recipient.remark};
    // Example: thing1 and thing2 from the first message and time3 from a later one give three
    // columns; a message without thing1 gets an empty cell in that column.
    for (const std::string& key : keys) {
      const auto& fields = messages[i].fields;
      const auto field =
          std::find_if(fields.begin(), fields.end(), [&key](const auto& f) { return f.first == key; });
      row.push_back(field == fields.end() ? Text() : text::Utf8ToGbk(field->second));
    }
    // Added under the same condition as its header, so the cells stay aligned with the headers.
    if (anyUrl) row.push_back(text::Utf8ToGbk(messages[i].url));
    row.push_back(OutcomeInWords(recipient.outcome));
    row.push_back(recipient.errcode);
    row.push_back(recipient.errmsg);
    row.push_back(recipient.msgid);
    row.push_back(recipient.time);
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace tplpush::account
