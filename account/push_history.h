#pragma once
// The records of past pushes (push_record.h) read back: what each file in
// the folder "推送记录" was for and how its messages fared, and for one of
// them the followers whose message was not accepted.
//
// A file is a record when its name and its first two lines are what
// PushRecord writes; anything else in the folder (other files, files that
// cannot be read) is passed over. A last line cut short, as a kill during a
// push leaves it, is not counted; every whole line before it is.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/types.h"

namespace tplpush::account {

// What became of a message, as push_engine.h declares it: that header's own
// includes lead back to session.h, which includes this one.
enum class PushOutcomeKind;

// One record file in short. Texts are program text.
struct PushRecordSummary {
  std::string path{};  // as the file system names it
  // The file's size and time of last change when it was read.
  std::uint64_t size = 0;
  std::int64_t changed = 0;  // nanoseconds since the epoch
  bool singleSends = false;  // the day's file of single sends
  // A push: when it started, "2026-12-13 09:30:05"; single sends: the day,
  // "2026-12-13".
  Text time{};
  // The time of the last line, "" when there is none: what orders the list.
  Text lastTime{};
  Text templateTitle{};   // a push's ("" when the template list did not name it)
  Text templateId{};      // a push's
  std::size_t count = 0;  // the followers a push was for; single sends: 0
  // Lines, one per message, and how many of them say each outcome.
  std::size_t sent = 0;
  std::size_t accepted = 0;
  std::size_t refused = 0;
  std::size_t notSent = 0;
  std::size_t noReply = 0;
  // A record with a plan (every recipient and its message written before
  // the first was sent) counts each follower once, by its last line, and
  // can be continued; `open` are the followers with no outcome yet. One
  // written by an earlier version counts its lines.
  bool journal = false;
  std::size_t open = 0;
};

// The followers of one record whose message was not accepted, by the kind
// of their outcome, each once and in the order of their last line. A
// follower with more than one line counts by its last.
struct UnsuccessfulFollowers {
  std::vector<Text> refused{};
  std::vector<Text> notSent{};
  std::vector<Text> noReply{};

  // Those of `kind` (none for kAccepted).
  const std::vector<Text>& Of(PushOutcomeKind kind) const;
};

// One follower of a push's plan, as the record holds it.
struct RecordedRecipient {
  Text row{};  // its number in the push's list
  Text openid{};
  Text remark{};
  std::string message{};  // the message sent to it, UTF-8 JSON
  // Its last outcome; nullopt while it has none. A message marked as going
  // out and never answered counts as kNoReply.
  std::optional<PushOutcomeKind> outcome{};
  // Its last line after the plan: when it was written, and the platform's
  // errcode, errmsg (or what went wrong without a reply) and msgid.
  Text time{};
  Text errcode{};
  Text errmsg{};
  Text msgid{};
};

// A push's record read back with its plan, to continue it.
struct RecordedPush {
  PushRecordSummary summary{};
  std::vector<RecordedRecipient> recipients{};  // in the plan's order, each openid once

  // The recipients a continued push sends to, by position: those without an
  // outcome and those not sent, and with `withNoReply` those that got no
  // reply; never the accepted or refused.
  std::vector<std::size_t> ToContinue(bool withNoReply) const;
};

// A record's name and bytes read: nullopt when they are not a record.
std::optional<PushRecordSummary> SummarizePushRecord(std::string_view fileName, std::string_view bytes);
std::optional<UnsuccessfulFollowers> UnsuccessfulOfPushRecord(std::string_view fileName,
                                                              std::string_view bytes);

// A push's record with its plan; nullopt when they are not a push's record
// (its recipients are empty for one written before records had plans).
std::optional<RecordedPush> RecordedPushOf(std::string_view fileName, std::string_view bytes);

// Every record in `folder`, newest first: a push by its start, the day's
// single sends by their last line; none when the folder is missing. A file
// whose size and time of change are those of its summary in `known` (an
// earlier listing) is not read again.
std::vector<PushRecordSummary> ListPushRecords(const std::string& folder,
                                               const std::vector<PushRecordSummary>& known = {});

// The record at `path`; nullopt when it cannot be read or is no record.
std::optional<UnsuccessfulFollowers> ReadUnsuccessful(const std::string& path);
std::optional<RecordedPush> ReadRecordedPush(const std::string& path);

}  // namespace tplpush::account
