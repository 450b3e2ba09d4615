#pragma once
// The outcomes of a push counted, and told in one line or as a JSON object.
#include <cstddef>
#include <string>

#include "account/push_engine.h"
#include "account/push_tally.h"
#include "push/words.h"

namespace tplpush::push {

struct Summary {
  account::PushTally tally;    // the outcomes reported
  std::size_t notReached = 0;  // recipients never sent to once the push stopped
  account::PushStop stop = account::PushStop::kNone;
  std::string record;  // the record's path, UTF-8; "" without one

  void Add(const account::PushOutcome& outcome) { tally.Add(outcome); }
  std::size_t Sent() const { return static_cast<std::size_t>(tally.sent()); }
  std::size_t Accepted() const { return static_cast<std::size_t>(tally.accepted()); }
  std::size_t Refused() const;
  // Not sent: the outcomes of that kind and the recipients never reached.
  std::size_t NotSent() const { return static_cast<std::size_t>(tally.notSent()) + notReached; }
  std::size_t NoReply() const { return static_cast<std::size_t>(tally.noReply()); }
};

// Why a push stopped, for the administrator; "" for kNone.
std::string StopText(account::PushStop stop, const Words& words);

// "sent 10: accepted 8, refused 1 (43004 × 1), not sent 1, no reply 0; record PATH".
std::string SummaryLine(const Summary& summary, const Words& words);

// {"sent":10,"accepted":8,"refused":{"43004":1},"not_sent":1,"no_reply":0,
//  "stopped":"","record":"PATH"}
std::string SummaryJson(const Summary& summary);

}  // namespace tplpush::push
