/*
 * Writes one push's record while it runs. WritePlan first writes every planned message as a
 * not-sent line and flushes it. Keep then hooks Sending, Recorded and the message body into the
 * push's events; it stores the address of the job's first recipient so that a recipient pointer
 * becomes a position in planned_. The job must therefore come from Recipients(), whose positions
 * match planned_, and Keep must run before any event fires. ok_ turns false for good once any
 * write fails. ToContinue rebuilds a plan from a recorded push, and FirstOfEachOpenid drops
 * repeated openids.
 */
#include "account/push_journal.h"

#include <unordered_set>
#include <utility>

namespace tplpush::account {

PushJournal::PushJournal(PushRecord& record, Text templateId, std::vector<PlannedMessage> planned)
    : record_(record), templateId_(std::move(templateId)), planned_(std::move(planned)) {}

PushRecordLine PushJournal::LineOf(const PlannedMessage& planned, const Text& outcome) {
  return {.time = clock_.Now(),
          .row = planned.row,
          .openid = planned.openid,
          .remark = planned.remark,
          .templateId = templateId_,
          .outcome = outcome};
}

bool PushJournal::WritePlan() {
  const Text notSent = OutcomeWord(PushOutcomeKind::kNotSent);
  for (const PlannedMessage& planned : planned_) record_.Add(LineOf(planned, notSent), planned.message);
  // Flush is called before ok_ is tested, so the plan is still written after an earlier failure;
  // only the result is kept.
  ok_ = record_.Flush(true) && ok_;
  return ok_;
}

std::vector<PushRecipient> PushJournal::Recipients() const {
  std::vector<PushRecipient> recipients;
  recipients.reserve(planned_.size());
  for (std::size_t i = 0; i < planned_.size(); ++i) recipients.push_back({i, planned_[i].openid});
  return recipients;
}

void PushJournal::Sending(const std::vector<const PushRecipient*>& starting) {
  const Text sending = SendingWord();
  for (const PushRecipient* recipient : starting)
    record_.Add(LineOf(planned_[static_cast<std::size_t>(recipient - first_)], sending));
  ok_ = record_.Flush(false) && ok_;
}

void PushJournal::Recorded(const PushOutcome& outcome) {
  PushRecordLine line = LineOf(planned_[outcome.position], OutcomeWord(outcome.kind));
  // With no reply, errcode stays empty rather than showing a code.
  if (outcome.Replied()) line.errcode = std::to_string(outcome.errcode);
  line.errmsg = outcome.errmsg;
  line.msgid = outcome.msgid;
  ok_ = record_.Append(line) && ok_;
}

void PushJournal::Keep(PushEvents& events, const PushJob& job) {
  first_ = job.recipients.data();
  events.sending = [this](const std::vector<const PushRecipient*>& starting) { Sending(starting); };
  events.recorded = [this](const PushOutcome& outcome) { Recorded(outcome); };
  events.body = [this](const PushRecipient& recipient) {
    // The body comes from the planned message at the same position, so a continued push resends
    // the exact JSON it planned.
    return MessageOf(static_cast<std::size_t>(&recipient - first_));
  };
}

std::vector<PlannedMessage> ToContinue(const RecordedPush& push, bool withNoReply) {
  std::vector<PlannedMessage> planned;
  for (const std::size_t i : push.ToContinue(withNoReply)) {
    const RecordedRecipient& r = push.recipients[i];
    planned.push_back({.row = r.row, .openid = r.openid, .remark = r.remark, .message = r.message});
  }
  return planned;
}

// `seen` holds views into `openids`, which must outlive the call. Example: {a, b, a, c} gives {0,
// 1, 3} with repeated 1.
std::vector<std::size_t> FirstOfEachOpenid(const std::vector<Text>& openids, std::size_t& repeated) {
  std::vector<std::size_t> first;
  first.reserve(openids.size());
  std::unordered_set<std::string_view> seen;
  seen.reserve(openids.size());
  repeated = 0;
  for (std::size_t i = 0; i < openids.size(); ++i) {
    if (seen.insert(openids[i]).second)
      first.push_back(i);
    else
      ++repeated;
  }
  return first;
}

}  // namespace tplpush::account
