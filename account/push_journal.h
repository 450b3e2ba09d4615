#pragma once
// A push's record kept as its journal (push_record.h): the plan written and
// flushed before the first message, each message marked as it goes out,
// each outcome as its reply arrives. The window's push and tplpush-push both
// run through it, and both continue a push from its record with it.
#include <cstddef>
#include <string>
#include <vector>

#include "account/push_engine.h"
#include "account/push_history.h"
#include "account/push_record.h"
#include "text/types.h"

namespace tplpush::account {

// One recipient of a push as its record names it, with its message.
struct PlannedMessage {
  Text row{};  // its number in the list the push was made from
  Text openid{};
  Text remark{};
  std::string message{};  // UTF-8 JSON, as it is sent
};

class PushJournal {
 public:
  // The journal of a push of `planned` (in the order of the job's
  // recipients) with the template `templateId`, kept in `record`.
  PushJournal(PushRecord& record, Text templateId, std::vector<PlannedMessage> planned);

  // Every planned recipient's line, "未发送" with its message, flushed to
  // the disk. False when that failed: nothing may be sent then.
  bool WritePlan();

  // The recipients a push of the journal sends to, in order, each numbered
  // by its place (a job may number them otherwise).
  std::vector<PushRecipient> Recipients() const;
  const std::string& MessageOf(std::size_t position) const { return planned_[position].message; }

  // The events the journal keeps: the marks as messages go out, the
  // outcomes as they arrive; the engine's body is each planned message.
  void Sending(const std::vector<const PushRecipient*>& starting);
  void Recorded(const PushOutcome& outcome);
  // Sets `sending`, `recorded` and `body` of `events` for a push of `job`,
  // whose recipients are the planned ones in the same order.
  void Keep(PushEvents& events, const PushJob& job);

  // True while every line went out.
  bool ok() const { return ok_; }
  const PushRecord& record() const { return record_; }

 private:
  PushRecordLine LineOf(const PlannedMessage& planned, const Text& outcome);

  PushRecord& record_;
  Text templateId_;
  std::vector<PlannedMessage> planned_;
  const PushRecipient* first_ = nullptr;  // the job's list: a recipient's place is its offset
  RecordClock clock_;
  bool ok_ = true;
};

// What a continued push sends, from its record: the recipients without an
// outcome and those not sent (with `withNoReply` those with no reply too),
// each with its message and its line's number and remark as recorded.
std::vector<PlannedMessage> ToContinue(const RecordedPush& push, bool withNoReply);

// The recipients listed once each, in their first place: those given again
// are left out, and counted in `repeated`.
std::vector<std::size_t> FirstOfEachOpenid(const std::vector<Text>& openids, std::size_t& repeated);

}  // namespace tplpush::account
