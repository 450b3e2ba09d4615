/*
 * PushTally counts each outcome passed to Add, splitting failures into refusals by errcode,
 * messages not sent and messages without a reply. Label and Tip turn those counts, plus the reason
 * the push stopped, into a summary and its tooltip. OutcomeCell and OutcomeTip give the text for
 * one follower's result cell. OutcomeTip relies on NoReplyInWords to put an engine errmsg into
 * words, and StopReason supplies the short phrase Label appends.
 */
#include "account/push_tally.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "account/failure_text.h"
#include "text/literal.h"
#include "text/words_for.h"

namespace tplpush::account {
namespace {

// Maps a stop to its short phrase; a stop missing from the table, kNone among them, gets the
// fallback given as the last argument.
Text StopReason(PushStop stop) {
  static constexpr text::Worded<PushStop> kReasons[] = {{PushStop::kByUser, "已停止"},
                                                        {PushStop::kNoNewToken, "token无效，已停止"},
                                                        {PushStop::kQuotaUsedUp, "今日额度已用完"},
                                                        {PushStop::kNotStarted, "无法发送"},
                                                        {PushStop::kUnreachable, "平台无法连接，已停止"}};
  return text::Literal(text::WordsFor(kReasons, stop, ""));
}

}  // namespace

void PushTally::Add(const PushOutcome& outcome) {
  // Every outcome counts as sent, accepted or not; failed_ counts the rest, so accepted() is their
  // difference.
  ++sent_;
  if (outcome.Accepted()) return;
  ++failed_;
  // Each failure lands in exactly one of the three buckets; kAccepted is listed only so the switch
  // covers every kind, having returned above.
  switch (outcome.kind) {
    case PushOutcomeKind::kRefused:
      ++byErrcode_[outcome.errcode];
      break;
    case PushOutcomeKind::kNotSent:
      ++notSent_;
      break;
    case PushOutcomeKind::kNoReply:
      ++noReply_;
      break;
    case PushOutcomeKind::kAccepted:
      break;
  }
}

Text PushTally::Label(PushStop stop) const {
  // A push that never started sent nothing, so the count is left out and only the reason shows.
  if (stop == PushStop::kNotStarted) return StopReason(stop);
  Text label = std::to_string(sent_);
  if (failed_ > 0) label += text::Literal("（失败 ") + std::to_string(failed_) + text::Literal("）");
  // kNone means the push ran to its end, so no reason follows the count.
  if (stop != PushStop::kNone) label += text::Literal("，") + StopReason(stop);
  return label;
}

Text PushTally::Tip(PushStop stop, const PushOutcome& stopOutcome) const {
  std::vector<Text> lines;
  // The first lines say why the push stopped; stops caused by the platform's reply also quote its
  // error through DescribePlatformError.
  switch (stop) {
    case PushStop::kByUser:
      lines.push_back(text::Literal("推送已按要求停止，未发送的粉丝仍保持勾选"));
      break;
    case PushStop::kNoNewToken:
      lines.push_back(DescribePlatformError(stopOutcome.errcode, stopOutcome.errmsg));
      lines.push_back(text::Literal("未能取得新的token，推送已停止，未发送的粉丝仍保持勾选"));
      break;
    case PushStop::kQuotaUsedUp:
      lines.push_back(DescribePlatformError(stopOutcome.errcode, stopOutcome.errmsg));
      lines.push_back(text::Literal("推送已停止，未发送的粉丝仍保持勾选"));
      break;
    case PushStop::kNotStarted:
      lines.push_back(text::Literal("无法建立连接，没有发送任何消息"));
      break;
    case PushStop::kUnreachable:
      // The wording follows the last outcome: not sent means connection failures, anything else
      // means the platform went silent; its errmsg goes in the brackets.
      lines.push_back(text::Literal(stopOutcome.kind == PushOutcomeKind::kNotSent
                                        ? "平台无法连接，消息接连未能发出（"
                                        : "平台长时间无应答（") +
                      stopOutcome.errmsg + text::Literal("）"));
      lines.push_back(text::Literal("推送已停止，未发送的粉丝仍保持勾选"));
      break;
    case PushStop::kNone:
      break;
  }
  // Each count is paired with its label so refusals, not-sent and no-reply can be ranked together.
  std::vector<std::pair<int, Text>> counts;
  for (const auto& [errcode, count] : byErrcode_) counts.emplace_back(count, std::to_string(errcode));
  if (notSent_ > 0) counts.emplace_back(notSent_, text::Literal("未发送"));
  if (noReply_ > 0) counts.emplace_back(noReply_, text::Literal("无应答，可能已送达"));
  // stable_sort keeps ties in insertion order: errcodes ascending (map order), then 未发送, then 无应答.
  // Example: {40001:17, 43004:3} with notSent_ 3 gives 40001 × 17, 43004 × 3, 未发送 × 3.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // Only the kTipLines (5) commonest remain; the others are dropped without mention.
  if (counts.size() > static_cast<std::size_t>(kTipLines)) counts.resize(kTipLines);
  for (const auto& [count, what] : counts)
    lines.push_back(what + text::Literal(" × ") + std::to_string(count));
  Text tip;
  for (const Text& line : lines) {
    // Lines are joined with newlines between them only; with no stop and no failures the tip is
    // empty.
    if (!tip.empty()) tip += '\n';
    tip += line;
  }
  return tip;
}

Text OutcomeCell(const PushOutcome& outcome) {
  switch (outcome.kind) {
    case PushOutcomeKind::kAccepted:
      return "ok";
    case PushOutcomeKind::kRefused:
      return ShortPlatformError(outcome.errcode);
    case PushOutcomeKind::kNotSent:
      return text::Literal("未发送");
    case PushOutcomeKind::kNoReply:
      break;
  }
  // kNoReply breaks out of the switch and ends here.
  return text::Literal("无应答，可能已送达");
}

Text OutcomeTip(const PushOutcome& outcome, const Text& apiBase) {
  // The cell is narrow: a failure's tip starts with the cell's text in full.
  const Text cell = OutcomeCell(outcome) + "\n";
  switch (outcome.kind) {
    case PushOutcomeKind::kAccepted:
      // An accepted outcome's tip is its errmsg alone, without the cell text.
      return outcome.errmsg;
    case PushOutcomeKind::kRefused:
      return cell + outcome.errmsg;
    case PushOutcomeKind::kNotSent:
      // The message never reached the platform, so DescribeNoReply is asked about an unreachable
      // platform at apiBase.
      return cell + DescribeNoReply(apiBase, http::RequestFailure::kUnreachable) + "\n" + outcome.errmsg;
    case PushOutcomeKind::kNoReply:
      break;
  }
  // The words for what happened, then what DescribeNoReply says of apiBase, then the raw errmsg.
  return cell + NoReplyInWords(outcome.errmsg) + "\n" + DescribeNoReply(apiBase) + "\n" + outcome.errmsg;
}

Text NoReplyInWords(const Text& errmsg) {
  struct Reason {
    const char* starts;
    const char* words;
  };
  static constexpr Reason kReasons[] = {
      {"the connection closed before any reply", "消息发出后连接断开，没有收到回复"},
      {"stopped: the platform is unreachable", "消息发出后平台无法连接，推送停止，没有等到回复"},
      {"stopped: no reply from the platform", "消息发出后平台长时间没有回复，推送停止"},
      {"no reply for ", "消息发出后平台长时间没有回复"},
      {"Timeout was reached", "消息发出后等待回复超时"},
      {"HTTP ", "收到的不是平台的回复"},
  };
  // Prefixes are tried in table order and the first match wins, so a more specific prefix must sit
  // above any shorter one it begins with; no match gives the generic line.
  for (const Reason& reason : kReasons)
    if (errmsg.starts_with(reason.starts)) return text::Literal(reason.words);
  return text::Literal("消息已发出，传输中断，没有收到回复");
}

}  // namespace tplpush::account
