#pragma once
// The outcomes of a push counted, and told in one line or as a JSON object.
#include <cstddef>
#include <map>
#include <string>

#include "account/push_engine.h"
#include "push/words.h"

namespace tplpush::push {

struct Summary {
  std::size_t sent = 0;  // outcomes reported
  std::size_t accepted = 0;
  std::map<long, std::size_t> refused;  // by errcode
  std::size_t notSent = 0;              // includes the recipients never sent to
  std::size_t noReply = 0;
  account::PushStop stop = account::PushStop::kNone;
  std::string record;  // the record's path, UTF-8; "" without one

  void Add(const account::PushOutcome& outcome);
  std::size_t Refused() const;
};

// Why a push stopped, for the administrator; "" for kNone.
std::string StopText(account::PushStop stop, const Words& words);

// "sent 10: accepted 8, refused 1 (43004 × 1), not sent 1, no reply 0; record PATH".
std::string SummaryLine(const Summary& summary, const Words& words);

// {"sent":10,"accepted":8,"refused":{"43004":1},"not_sent":1,"no_reply":0,
//  "stopped":"","record":"PATH"}
std::string SummaryJson(const Summary& summary);

}  // namespace tplpush::push
