#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "account/call_check.h"
#include "account/failure_text.h"
#include "account/field_check.h"
#include "account/message.h"
#include "account/operations.h"
#include "account/placeholders.h"
#include "account/push_engine.h"
#include "account/push_record.h"
#include "account/push_settings.h"
#include "account/push_tally.h"
#include "account/recipient_message.h"
#include "account/send_reply.h"
#include "account/servers.h"
#include "account/session.h"
#include "account/template_fields.h"
#include "http/http_fetch_object.h"
#include "json/json_document.h"
#include "store/settings_file.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {

namespace {

// A single send's line in the day's record: what became of the message
// posted to `url`. "" when it was written, else what to tell.
Text RecordSingleSend(const Text& url, const MessageFields& fields, http::RequestFailure failure, int status,
                      const Bytes& answer) {
  PushRecordLine line{.time = RecordTimeNow(), .openid = fields.touser, .templateId = fields.template_id};
  PushOutcomeKind kind = PushOutcomeKind::kNoReply;
  switch (failure) {
    case http::RequestFailure::kNone:
      if (const auto reply = ReadSendReply(text::ToString(answer))) {
        kind = reply->errcode == 0 ? PushOutcomeKind::kAccepted : PushOutcomeKind::kRefused;
        line.errcode = std::to_string(reply->errcode);
        line.errmsg = reply->errmsg;
        line.msgid = reply->msgid;
      } else {
        line.errmsg = DescribeUnexpectedReply(url, "HTTP " + std::to_string(status));
      }
      break;
    // Nothing reached the platform.
    case http::RequestFailure::kBadUrl:
    case http::RequestFailure::kSetup:
    case http::RequestFailure::kUnreachable:
    case http::RequestFailure::kCertificate:
      kind = PushOutcomeKind::kNotSent;
      line.errmsg = DescribeNoReply(url, failure);
      break;
    case http::RequestFailure::kTimedOut:
    case http::RequestFailure::kBroken:
      line.errmsg = DescribeNoReply(url, failure);
      break;
  }
  line.outcome = OutcomeWord(kind);
  PushRecord record =
      PushRecord::ForSingleSends(PushRecordFolder(store::SettingsFile::Path()), std::time(nullptr));
  if (record.Append(line)) return {};
  return text::Literal("无法写入推送记录 ") + text::Utf8ToGbk(record.path());
}

// The values a follower's placeholders draw on; its number is its place in
// the list.
RecipientValues ValuesOf(const Roster& roster, std::size_t follower) {
  const Follower& f = roster.at(follower);
  return {
      .number = follower + 1, .openid = f.openid, .remark = f.remark.value_or(Text()), .values = f.values};
}

bool HasPlaceholders(const MessageFields& fields) {
  for (const Text& box : PlaceholderBoxes(fields))
    if (box.find("${") != Text::npos) return true;
  return false;
}

// What stops a message before it is sent: said in 标签_状态, the first
// line in the caption and the others (up to a screenful) in its tooltip.
// True when there was anything.
bool SayStop(WindowPort& w, const std::vector<Text>& lines) {
  if (lines.empty()) return false;
  constexpr std::size_t kListed = 30;
  Text tip;
  for (std::size_t i = 0; i < lines.size() && i < kListed; ++i)
    tip += (i == 0 ? Text() : Text("\n")) + lines[i];
  if (lines.size() > kListed)
    tip += "\n" + text::Literal("……共") + std::to_string(lines.size()) + text::Literal("处");
  w.SetStatusWide(
      text::Literal("未推送：") + lines.front() +
          (lines.size() > 1 ? text::Literal(" 等") + std::to_string(lines.size()) + text::Literal("处")
                            : Text()),
      tip);
  return true;
}

bool SayPlaceholderProblems(WindowPort& w, const std::vector<PlaceholderProblem>& problems) {
  std::vector<Text> lines;
  lines.reserve(problems.size());
  for (const PlaceholderProblem& problem : problems) lines.push_back(DescribePlaceholderProblem(problem));
  return SayStop(w, lines);
}

// The values a template's field rules would refuse (47003), each field of
// `templateFields` checked with the box that fills it.
void CheckFields(const std::vector<TemplateField>& templateFields, const MessageFields& fields,
                 const Text& prefix, std::vector<Text>& problems) {
  const Text boxes[] = {fields.first,    fields.keyword1, fields.keyword2,
                        fields.keyword3, fields.keyword4, fields.remark};
  const std::vector<int> boxOf = BoxesOfFields(templateFields);
  for (std::size_t i = 0; i < templateFields.size(); ++i) {
    if (boxOf[i] < 0) continue;
    if (const std::optional<Text> problem = CheckFieldText(templateFields[i].key, boxes[boxOf[i]]))
      problems.push_back(prefix + *problem);
  }
}

}  // namespace

// Placeholders take the values of the follower with that openid in the list
// (only the built-in ones for an openid the list does not hold).
void SendTemplateMessage(WindowPort& w, Session& session, const Text& openid) {
  json::JsonDocument reply;
  const Servers servers = ReadServers();
  const Text token = w.Token();
  const Text url = SendTemplateMessageUrl(servers.api, token);
  MessageFields fields = w.MessageBoxes();
  fields.touser = openid;
  if (HasPlaceholders(fields)) {
    const Roster& roster = w.Followers();
    const std::optional<std::size_t> follower = roster.Find(openid);
    const RecipientValues values = follower ? ValuesOf(roster, *follower) : RecipientValues{.openid = openid};
    const std::vector<Text> columns = follower ? roster.ValueNames() : std::vector<Text>();
    if (SayPlaceholderProblems(w, CheckPlaceholders(PlaceholderBoxes(fields), columns, {values}))) return;
    fields = FillPlaceholders(std::move(fields), columns, values);
  }
  const auto known = session.templateFields.find(fields.template_id);
  const Text body =
      ComposeMessageForTemplate(known != session.templateFields.end() ? &known->second : nullptr, fields);
  int status = 0;
  http::RequestFailure failure = http::RequestFailure::kNone;
  const Bytes answer = http::HttpFetchObject(url, {.method = http::Method::kPost,
                                                   .bodyText = body,
                                                   .status = &status,
                                                   .extraCaFile = servers.caFile,
                                                   .failure = &failure});
  const Text unrecorded = RecordSingleSend(url, fields, failure, status, answer);
  // The reply is taken as text up to its first 0 byte.
  const Text replyText = text::Utf8ToGbk(text::ToString(answer).c_str());
  const bool parsed = !replyText.empty() && reply.Parse(replyText);
  if (const auto refused = CheckCall(url, {failure, std::to_string(status)}, parsed, reply)) {
    NoteRefusedToken(session, *refused, token);
    w.SetStatus(refused->text, (refused->errmsg.empty() ? refused->text : refused->errmsg) +
                                   (unrecorded.empty() ? Text() : "\n" + unrecorded));
  } else {
    w.SetStatus(reply.GetText("errmsg"), unrecorded);
  }
  reply.Clear();
}

void OnPushOneClicked(WindowPort& w, Session& session) { SendTemplateMessage(w, session, w.Recipient()); }

namespace {

// The recipients are the ticked rows; each one's index is its row.
PushJob ReadPushJob(WindowPort& w, const Servers& servers) {
  PushJob job{.apiBase = servers.api, .caFile = servers.caFile, .token = w.Token()};
  job.connections = ReadPushConnections();
  const Roster& roster = w.Followers();
  for (const std::size_t follower : roster.Ticked())
    job.recipients.push_back({follower, roster.at(follower).openid});
  return job;
}

// The follower a message went to: the one the job named, unless the roster
// changed meanwhile; then the one with its openid.
std::optional<std::size_t> FollowerOf(const Roster& roster, const PushOutcome& outcome) {
  if (outcome.index < roster.size() && roster.at(outcome.index).openid == outcome.openid)
    return outcome.index;
  return roster.Find(outcome.openid);
}

// The title the last template list gave `templateId`; "" when none did.
Text TemplateTitle(const Session& session, const Text& templateId) {
  for (const auto& [title, id] : session.templateIdByTitle)
    if (id == templateId) return title;
  return {};
}

}  // namespace

// Every ticked row gets one message. The window takes no input while the
// push runs (Esc and the close box stop it after the messages in flight);
// each row shows its outcome as its reply comes. A row whose message was
// accepted, or got no reply and so may have arrived, is unticked, so the
// ticks left are the followers still to send to.
void OnPushAllClicked(WindowPort& w, Session& session) {
  if (!w.TickAll()) return;
  const Servers servers = ReadServers();
  PushJob job = ReadPushJob(w, servers);
  if (job.recipients.empty()) {
    w.SetStatus(text::Literal("没有勾选的粉丝，未推送"), "");
    return;
  }
  const MessageFields fields = w.MessageBoxes();
  const auto known = session.templateFields.find(fields.template_id);
  const Roster& followers = w.Followers();
  const RecipientMessage message(fields, known != session.templateFields.end() ? &known->second : nullptr,
                                 followers.ValueNames());
  // Each follower's own values, all checked before anything is sent.
  if (message.Personal()) {
    job.values.reserve(job.recipients.size());
    for (const PushRecipient& recipient : job.recipients)
      job.values.push_back(ValuesOf(followers, recipient.index));
    if (SayPlaceholderProblems(
            w, CheckPlaceholders(PlaceholderBoxes(fields), followers.ValueNames(), job.values)))
      return;
  }
  // Values the template's fields refuse: each follower's when the message is
  // personal, the boxes' once otherwise.
  if (known != session.templateFields.end()) {
    std::vector<Text> problems;
    if (message.Personal()) {
      for (const RecipientValues& values : job.values) {
        const Text prefix = text::Literal("第") + std::to_string(values.number) + text::Literal("个粉丝（") +
                            values.openid + text::Literal("）");
        CheckFields(known->second, FillPlaceholders(fields, followers.ValueNames(), values), prefix,
                    problems);
      }
    } else {
      CheckFields(known->second, fields, Text(), problems);
    }
    if (SayStop(w, problems)) return;
  }
  PushRecord record = PushRecord::ForPush(PushRecordFolder(store::SettingsFile::Path()), std::time(nullptr),
                                          TemplateTitle(session, fields.template_id), fields.template_id,
                                          job.recipients.size());
  PushTally tally;
  const std::unique_ptr<PushInputHold> hold = w.HoldInputForPush();

  PushEvents events;
  Roster& roster = w.Followers();
  events.outcome = [&](const PushOutcome& outcome) {
    const std::optional<std::size_t> follower = FollowerOf(roster, outcome);
    tally.Add(outcome);
    record.Append({.time = RecordTimeNow(),
                   .row = follower ? std::to_string(*follower + 1) : Text(),
                   .openid = outcome.openid,
                   .remark = follower ? roster.at(*follower).remark.value_or(Text()) : Text(),
                   .templateId = fields.template_id,
                   .outcome = OutcomeWord(outcome.kind),
                   .errcode = outcome.Replied() ? std::to_string(outcome.errcode) : Text(),
                   .errmsg = outcome.errmsg,
                   .msgid = outcome.msgid});
    if (follower) {
      roster.SetOutcome(*follower, {.kind = outcome.kind,
                                    .errcode = outcome.errcode,
                                    .errmsg = outcome.errmsg,
                                    .msgid = outcome.msgid,
                                    .time = std::time(nullptr),
                                    .text = OutcomeCell(outcome),
                                    .tip = OutcomeTip(outcome, servers.api)});
      // A message without a reply may have arrived: a second click must not
      // send it again unless the follower is ticked on purpose.
      if (outcome.Accepted() || outcome.kind == PushOutcomeKind::kNoReply) roster.SetTicked(*follower, false);
    }
    w.SetStatus(std::to_string(tally.sent()), {});
  };
  // The relay is told which token died; a new one goes into the box and
  // set.ini as a refresh puts it there.
  events.renewToken = [&](const Text& refused) -> Text {
    if (!RenewRefusedToken(w, session, refused)) return {};
    return w.Token();
  };
  events.keepGoing = [&] { return hold->Pump(); };

  const PushResult result = RunPush(job, message, events);
  Text tip = tally.Tip(result.stop, result.stopOutcome);
  if (!record.ok())
    tip += (tip.empty() ? "" : "\n") + text::Literal("无法写入推送记录 ") + text::Utf8ToGbk(record.path());
  w.SetStatus(tally.Label(result.stop), tip);
}

}  // namespace tplpush::account
