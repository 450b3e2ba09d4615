/*
 * Renders a Summary as one human-readable line or as one JSON object. Stop reasons come from the
 * table kStops, which pairs each PushStop it lists with a JSON key and English and Chinese words.
 * NamesOf scans the table in order; kNone has no entry, so it yields empty text and an empty key.
 * Both renderers walk refusedByErrcode in the tally's own order.
 */
#include "push/summary.h"

#include "account/recipient_message.h"

namespace tplpush::push {

using account::PushStop;

// The total is the sum of the per-errcode counts: {43004: 1, 40003: 2} gives 3.
std::size_t Summary::Refused() const {
  std::size_t n = 0;
  for (const auto& [errcode, count] : tally.refusedByErrcode()) n += static_cast<std::size_t>(count);
  return n;
}

namespace {

// Why a push stopped: the key of the JSON summary and the words of the line.
// kNone has neither ("").
struct StopNames {
  PushStop stop;
  const char* key;
  const char* english;
  const char* chinese;
};

constexpr StopNames kStops[] = {
    {PushStop::kByUser, "interrupted", "stopped on request", "已按要求停止"},
    {PushStop::kNoNewToken, "token", "stopped: the token was refused and no new one came",
     "已停止：token 失效且未能获取新的"},
    {PushStop::kQuotaUsedUp, "quota", "stopped: the day's quota is used up", "已停止：今日额度已用完"},
    {PushStop::kNotStarted, "not_started", "stopped: the push could not be started", "已停止：推送无法开始"},
    {PushStop::kUnreachable, "unreachable", "stopped: the platform cannot be reached",
     "已停止：无法连接平台"},
};

const StopNames* NamesOf(PushStop stop) {
  for (const StopNames& names : kStops)
    if (names.stop == stop) return &names;
  // nullptr for a stop with no entry, kNone among them.
  return nullptr;
}

const char* StopKey(PushStop stop) {
  const StopNames* names = NamesOf(stop);
  return names != nullptr ? names->key : "";
}

}  // namespace

std::string StopText(PushStop stop, const Words& words) {
  const StopNames* names = NamesOf(stop);
  return names != nullptr ? words(names->english, names->chinese) : "";
}

std::string SummaryLine(const Summary& summary, const Words& words) {
  std::string line = words("sent ", "已发送 ") + std::to_string(summary.Sent()) +
                     words(": accepted ", "：成功 ") + std::to_string(summary.Accepted()) +
                     words(", refused ", "，被拒绝 ") + std::to_string(summary.Refused());
  // The breakdown is added only when something was refused; two codes give " (43004 × 1, 40003 ×
  // 2)".
  if (!summary.tally.refusedByErrcode().empty()) {
    line += words(" (", "（");
    bool first = true;
    for (const auto& [errcode, count] : summary.tally.refusedByErrcode()) {
      line += (first ? "" : words(", ", "，")) + std::to_string(errcode) + " × " + std::to_string(count);
      first = false;
    }
    line += words(")", "）");
  }
  line += words(", not sent ", "，未发送 ") + std::to_string(summary.NotSent()) +
          words(", no reply (may have arrived) ", "，无应答（可能已送达） ") +
          std::to_string(summary.NoReply());
  if (summary.stop != PushStop::kNone) line += words("; ", "；") + StopText(summary.stop, words);
  if (!summary.record.empty()) line += words("; record ", "；记录 ") + summary.record;
  return line;
}

std::string SummaryJson(const Summary& summary) {
  std::string json = "{\"sent\":" + std::to_string(summary.Sent()) +
                     ",\"accepted\":" + std::to_string(summary.Accepted()) + ",\"refused\":{";
  bool first = true;
  for (const auto& [errcode, count] : summary.tally.refusedByErrcode()) {
    // Errcodes become quoted keys because JSON object keys are strings; only the first pair has no
    // leading comma.
    json += (first ? "\"" : ",\"") + std::to_string(errcode) + "\":" + std::to_string(count);
    first = false;
  }
  // "stopped" is "" for kNone. Only the record path goes through account::JsonStringContent; the
  // other values are plain numbers and fixed keys.
  json += "},\"not_sent\":" + std::to_string(summary.NotSent()) +
          ",\"no_reply\":" + std::to_string(summary.NoReply()) + ",\"stopped\":\"" + StopKey(summary.stop) +
          "\",\"record\":\"" + account::JsonStringContent(summary.record) + "\"}";
  return json;
}

}  // namespace tplpush::push
