#pragma once
// The push engine: sends one composed message to each of a list of
// followers and reports every outcome, with no window involved.
//
// It runs on the calling thread. With `connections` N > 1 it keeps up to N
// messages in flight over N kept-alive connections; outcomes are reported in
// the order of the list all the same. Certificates are verified as in every
// other request. A message is sent once: no reply, a dropped connection and
// every refusal are final, except a refused token (40001, 40014, 42001),
// after which a new token is asked for once and that message sent again once.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "account/recipient_message.h"
#include "text/types.h"

namespace tplpush::account {

struct PushRecipient {
  int row = 0;
  Text openid;
};

struct PushOutcome {
  int row = 0;
  Text openid{};
  bool replied = false;  // false: no reply came; the message may have arrived or not
  long errcode = 0;      // the platform's errcode (replied only)
  Text errmsg{};         // the platform's errmsg; without a reply, what went wrong
  Text msgid{};          // "" when the platform gave none
  bool Accepted() const { return replied && errcode == 0; }
};

// Why a push ended before the end of its list.
enum class PushStop {
  kNone,         // every recipient was sent to
  kByUser,       // keepGoing said no
  kNoNewToken,   // the token was refused and no new one came (or it was refused too)
  kQuotaUsedUp,  // 45009: the day's quota of messages is used up
  kNotStarted,   // libcurl could not be set up: nothing was sent
};

inline constexpr int kMaxPushConnections = 32;

struct PushJob {
  Text apiBase{};        // the platform's base URL
  std::string caFile{};  // extra CA bundle; empty: the system store only
  Text token{};
  std::vector<PushRecipient> recipients{};
  int connections = 1;                         // clamped to 1 .. kMaxPushConnections
  std::chrono::milliseconds deadline{60'000};  // for each message, from its start
};

struct PushEvents {
  // Each outcome, in the order of the recipients; recipients never sent to
  // (after a stop) get none.
  std::function<void(const PushOutcome&)> outcome;
  // Asked once for each refused token: a new token, or "" when none came.
  std::function<Text(const Text& refusedToken)> renewToken;
  // Asked between replies, at least every few milliseconds while waiting
  // (the window repaints and reads its input here); false starts no more
  // messages: the push ends once the messages in flight are back.
  std::function<bool()> keepGoing;
};

struct PushResult {
  PushStop stop = PushStop::kNone;
  std::size_t reported = 0;   // outcomes reported
  Text token{};               // the token in force at the end
  PushOutcome stopOutcome{};  // the reply that stopped the push (kNoNewToken, kQuotaUsedUp)
};

PushResult RunPush(const PushJob& job, const RecipientMessage& message, const PushEvents& events);

}  // namespace tplpush::account
