#pragma once
// The push engine: sends one composed message to each of a list of
// recipients and reports every outcome as it comes, with no window involved.
//
// It runs on the calling thread. With `connections` N > 1 it keeps up to N
// messages in flight over N kept-alive connections, and reports each outcome
// as its reply arrives, in whatever order that is. Certificates are verified
// as in every other request. A message is sent once: no reply, a dropped
// connection and every refusal are final, except a refused token (40001,
// 40014, 42001), after which a new token is asked for once and that message
// sent again once.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "account/recipient_message.h"
#include "text/types.h"

namespace tplpush::account {

struct PushRecipient {
  std::size_t index = 0;  // the caller's number for the recipient; handed back with its outcome
  Text openid;
};

// What became of one message.
enum class PushOutcomeKind {
  kAccepted,  // the platform took it (errcode 0)
  kRefused,   // the platform answered with an errcode other than 0
  kNotSent,   // nothing reached the platform: no connection, refused, DNS or TLS failed
  kNoReply,   // it was sent and no usable answer came: it may have arrived or not
};

struct PushOutcome {
  std::size_t index = 0;     // the recipient's, as the job gave it
  std::size_t position = 0;  // the recipient's place in the job's list
  Text openid{};
  PushOutcomeKind kind = PushOutcomeKind::kNoReply;
  long errcode = 0;  // the platform's errcode (a reply only)
  Text errmsg{};     // the platform's errmsg; without a reply, what went wrong
  Text msgid{};      // "" when the platform gave none
  bool Accepted() const { return kind == PushOutcomeKind::kAccepted; }
  // The platform answered (accepted or refused).
  bool Replied() const { return kind == PushOutcomeKind::kAccepted || kind == PushOutcomeKind::kRefused; }
};

// Why a push ended before the end of its list.
enum class PushStop {
  kNone,         // every recipient was sent to
  kByUser,       // keepGoing said no
  kNoNewToken,   // the token was refused and no new one came (or it was refused too)
  kQuotaUsedUp,  // 45009: the day's quota of messages is used up
  kNotStarted,   // libcurl could not be set up: nothing was sent
  kUnreachable,  // the platform could not be reached (messages not sent in a row, or silence)
};

inline constexpr int kMaxPushConnections = 32;

struct PushJob {
  Text apiBase{};        // the platform's base URL
  std::string caFile{};  // extra CA bundle; empty: the system store only
  Text token{};
  std::vector<PushRecipient> recipients{};
  // Each recipient's values, in the order of `recipients`, for a message
  // with placeholders (RecipientMessage::Personal); empty for none.
  std::vector<RecipientValues> values{};
  int connections = 1;                         // clamped to 1 .. kMaxPushConnections
  std::chrono::milliseconds deadline{60'000};  // for each message, from its start
  // The platform counts as unreachable, and the push stops, after this many
  // messages in a row were not sent, or when no reply came for `silence`
  // while messages were in flight.
  int notSentInARow = 5;
  std::chrono::milliseconds silence{30'000};
};

struct PushEvents {
  // The recipients whose messages are about to go out, before they are
  // handed to the connections: those that fill the free connections at once
  // come together. For the push's record: a message marked as going out
  // that never gets an outcome may have arrived.
  std::function<void(const std::vector<const PushRecipient*>&)> sending{};
  // Each outcome as its reply arrives (or the message fails), before another
  // message is started: for what must outlive the program being killed (the
  // push's record). Recipients never sent to (after a stop) get none.
  std::function<void(const PushOutcome&)> recorded{};
  // Each outcome again, in the same order, once the free connections carry
  // their next messages: for what the user sees, so that showing it does not
  // hold back the next send.
  std::function<void(const PushOutcome&)> outcome;
  // Asked once for each refused token: a new token, or "" when none came.
  std::function<Text(const Text& refusedToken)> renewToken;
  // Asked between replies, at least every few milliseconds while waiting
  // (the window repaints and reads its input here); false starts no more
  // messages: the push ends once the messages in flight are back.
  std::function<bool()> keepGoing;
  // When set, the message for each recipient as UTF-8 JSON text (messages
  // that differ from one recipient to the next); otherwise the message's
  // BodyFor with the recipient's openid and, when the job has them, its
  // values.
  std::function<std::string(const PushRecipient&)> body{};
};

struct PushResult {
  PushStop stop = PushStop::kNone;
  std::size_t reported = 0;   // outcomes reported
  Text token{};               // the token in force at the end
  PushOutcome stopOutcome{};  // the outcome that stopped the push (kNoNewToken, kQuotaUsedUp, kUnreachable)
};

PushResult RunPush(const PushJob& job, const RecipientMessage& message, const PushEvents& events);

}  // namespace tplpush::account
