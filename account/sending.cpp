#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "account/call_check.h"
#include "account/failure_text.h"
#include "account/message.h"
#include "account/operations.h"
#include "account/placeholders.h"
#include "account/push_check.h"
#include "account/push_engine.h"
#include "account/push_history.h"
#include "account/push_journal.h"
#include "account/push_preview.h"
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
  std::chrono::microseconds roundTrip{0};
  const Bytes answer = http::HttpFetchObject(url, {.method = http::Method::kPost,
                                                   .bodyText = body,
                                                   .status = &status,
                                                   .extraCaFile = servers.caFile,
                                                   .failure = &failure,
                                                   .roundTrip = &roundTrip});
  session.platformRoundTrips.Add(roundTrip);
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

// How long a message takes on one connection: as this run's last push
// measured it, else the platform's typical round trip; nullopt when neither
// is known yet (a file of followers, a template ID typed in).
std::optional<std::chrono::milliseconds> MessageTime(const Session& session) {
  if (session.messageTime) return session.messageTime;
  if (const std::optional<std::chrono::microseconds> roundTrip = session.platformRoundTrips.Typical())
    return std::chrono::ceil<std::chrono::milliseconds>(*roundTrip);
  return std::nullopt;
}
// How many template messages the platform takes from an account a day,
// unless it granted more.
constexpr std::size_t kDailyQuota = 100'000;
// The progress line is redrawn at most this often.
constexpr std::chrono::milliseconds kProgressEvery{100};
// The progress bar beside the window comes once a push has run this long: a
// push over before then has only the status line.
constexpr std::chrono::milliseconds kProgressBarAfter{500};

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

PushRecordLine RecordLineOf(const PushOutcome& outcome, const Text& templateId, const Text& time) {
  return {.time = time,
          .openid = outcome.openid,
          .templateId = templateId,
          .outcome = OutcomeWord(outcome.kind),
          .errcode = outcome.Replied() ? std::to_string(outcome.errcode) : Text(),
          .errmsg = outcome.errmsg,
          .msgid = outcome.msgid};
}

// Sends the message as the first follower gets it to each of `openids`,
// recording each in the day's record of single sends; a line for each
// saying what became of it.
std::vector<Text> SendPreview(WindowPort& w, Session& session, const PushJob& push,
                              const RecipientMessage& message, const RecipientValues* first,
                              const std::vector<Text>& openids, const Text& templateId) {
  PushJob job{.apiBase = push.apiBase, .caFile = push.caFile, .token = w.Token()};
  job.connections = std::min<int>(push.connections, static_cast<int>(openids.size()));
  for (std::size_t i = 0; i < openids.size(); ++i) job.recipients.push_back({i, openids[i]});
  PushRecord record =
      PushRecord::ForSingleSends(PushRecordFolder(store::SettingsFile::Path()), std::time(nullptr));
  std::vector<Text> lines(openids.size());
  const std::unique_ptr<PushInputHold> hold = w.HoldInputForPush();
  PushEvents events;
  events.body = [&](const PushRecipient& r) {
    return first != nullptr ? message.BodyFor(r.openid, *first) : message.BodyFor(r.openid);
  };
  events.recorded = [&](const PushOutcome& outcome) {
    record.Append(RecordLineOf(outcome, templateId, RecordTimeNow()));
  };
  events.outcome = [&](const PushOutcome& outcome) {
    lines[outcome.index] = outcome.openid + text::Literal("：") + OutcomeCell(outcome);
  };
  events.renewToken = [&](const Text& refused) -> Text {
    if (!RenewRefusedToken(w, session, refused)) return {};
    return w.Token();
  };
  events.keepGoing = [&] { return hold->Pump(); };
  RunPush(job, message, events);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].empty()) lines[i] = openids[i] + text::Literal("：未发送");
  if (!record.ok()) lines.push_back(text::Literal("无法写入推送记录 ") + text::Utf8ToGbk(record.path()));
  return lines;
}

// Redraws the progress line, at most every kProgressEvery and once at the
// end, and the bar once the push has run kProgressBarAfter.
class ProgressShown {
 public:
  ProgressShown(WindowPort& w, PushInputHold& hold, std::size_t total) : w_(w), hold_(hold), total_(total) {}

  // After each outcome.
  void Show(const PushTally& tally) {
    pending_ = true;
    Redraw(tally);
  }
  // While waiting: what the last outcomes left undrawn, or the bar once
  // its time has come.
  void Catch(const PushTally& tally) {
    if (pending_ || BarDue(tally, std::chrono::steady_clock::now())) Redraw(tally);
  }

  std::chrono::steady_clock::duration Elapsed() const { return std::chrono::steady_clock::now() - start_; }

 private:
  // The bar has yet to come, and its time has.
  bool BarDue(const PushTally& tally, std::chrono::steady_clock::time_point now) const {
    return !barShown_ && static_cast<std::size_t>(tally.sent()) < total_ && now - start_ >= kProgressBarAfter;
  }

  // The bar, when due, comes at once.
  void Redraw(const PushTally& tally) {
    const auto now = std::chrono::steady_clock::now();
    const auto done = static_cast<std::size_t>(tally.sent());
    const bool barDue = BarDue(tally, now);
    if (done < total_ && now - shown_ < kProgressEvery && !barDue) return;
    shown_ = now;
    pending_ = false;
    const Text line = PushProgressText(done, total_, static_cast<std::size_t>(tally.failed()),
                                       TimeLeft(done, total_, now - start_));
    w_.SetStatusWide(line, text::Literal("按 Esc 停止推送：已发出的消息等到回复后停止"));
    if (barShown_ || barDue) {
      barShown_ = true;
      hold_.ShowProgress(done, total_, line);
    }
  }

  WindowPort& w_;
  PushInputHold& hold_;
  std::size_t total_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point shown_{};
  bool pending_ = false;
  bool barShown_ = false;
};

// Runs the push of `job` with its journal kept: the window's input held,
// each follower's outcome shown in the list as its reply comes (unticked
// when accepted or perhaps arrived), the progress line, and at the end the
// tally in 标签_状态.
void RunShownPush(WindowPort& w, Session& session, const Servers& servers, PushJob& job,
                  PushJournal& journal) {
  PushTally tally;
  const std::unique_ptr<PushInputHold> hold = w.HoldInputForPush();
  ProgressShown progress(w, *hold, job.recipients.size());

  PushEvents events;
  journal.Keep(events, job);
  Roster& roster = w.Followers();
  events.outcome = [&](const PushOutcome& outcome) {
    const std::optional<std::size_t> follower = FollowerOf(roster, outcome);
    tally.Add(outcome);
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
    progress.Show(tally);
  };
  // The relay is told which token died; a new one goes into the box and
  // set.ini as a refresh puts it there.
  events.renewToken = [&](const Text& refused) -> Text {
    if (!RenewRefusedToken(w, session, refused)) return {};
    return w.Token();
  };
  // The list hears of the outcomes in one notice each time the window gets
  // to repaint, not once a message.
  std::optional<HeldRosterChanges> held(std::in_place, roster);
  events.keepGoing = [&] {
    progress.Catch(tally);
    held->Tell();
    return hold->Pump();
  };

  // Every message comes from the journal's plan.
  const PushResult result = RunPush(job, RecipientMessage({}), events);
  held.reset();
  if (tally.sent() > 0) {
    const int lanes = std::min<int>(job.connections, tally.sent());
    session.messageTime =
        std::chrono::duration_cast<std::chrono::milliseconds>(progress.Elapsed() * lanes / tally.sent());
  }
  Text tip = tally.Tip(result.stop, result.stopOutcome);
  if (!journal.ok())
    tip += (tip.empty() ? "" : "\n") + text::Literal("推送记录未能写全 ") +
           text::Utf8ToGbk(journal.record().path() + ": " + journal.record().error());
  w.SetStatus(tally.Label(result.stop), tip);
}

// Says that the record of a push could not be written, so nothing was sent.
void SayUnrecorded(WindowPort& w, const PushRecord& record) {
  const Text text = text::Literal("无法写入推送记录，没有发送任何消息：\n") +
                    text::Utf8ToGbk(record.path() + "\n" + record.error());
  w.SetStatus(text::Literal("未推送：无法写入推送记录"), text);
  w.ShowWarning(text::Literal("推送记录"), text);
}

}  // namespace

// Every ticked row gets one message, once the user has seen what will be
// sent and said yes. While the push runs the window lets the user look
// around but takes no input that would change the message or the ticks or
// start a call (Esc and the close box stop it after the messages in flight);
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
  const std::vector<TemplateField>* templateFields =
      known != session.templateFields.end() ? &known->second : nullptr;
  const Roster& followers = w.Followers();
  const RecipientMessage message(fields, templateFields, followers.ValueNames());
  // Each follower's own values, all checked before anything is sent.
  if (message.Personal()) {
    job.values.reserve(job.recipients.size());
    for (const PushRecipient& recipient : job.recipients)
      job.values.push_back(ValuesOf(followers, recipient.index));
  }
  const RecipientValues* first = message.Personal() ? &job.values.front() : nullptr;

  PushConfirmation confirmation{.count = job.recipients.size(),
                                .templateTitle = TemplateTitle(session, fields.template_id),
                                .templateId = fields.template_id,
                                .firstOpenid = job.recipients.front().openid,
                                .connections = job.connections,
                                .previewOpenids = ReadPreviewOpenids()};
  const MessageFields filled =
      first != nullptr ? FillPlaceholders(fields, followers.ValueNames(), *first) : fields;
  confirmation.url = filled.url;
  confirmation.fields = PreviewFields(templateFields, filled);
  // The one check tplpush-push makes too.
  const MessageCheck check(fields, templateFields, followers.ValueNames());
  PushCheck checked = check.Check(job.values);
  confirmation.warnings = std::move(checked.warnings);
  if (job.recipients.size() > kDailyQuota)
    confirmation.warnings.push_back(
        text::Literal("人数超过平台默认每天 100000 条的额度：用完后的消息会被拒绝（45009），推送随即停止"));
  if (const std::optional<std::chrono::milliseconds> perMessage = MessageTime(session))
    confirmation.estimate = EstimatePush(job.recipients.size(), job.connections, *perMessage);
  confirmation.problems = checked.problems;
  confirmation.followerProblems.reserve(checked.followerProblems.size());
  for (const FollowerProblem& problem : checked.followerProblems)
    confirmation.followerProblems.push_back(DescribeFollowerProblem(problem));
  confirmation.held = checked.held.size();
  confirmation.rowAt = [&](std::size_t place) {
    return check.RowOf(ValuesOf(followers, job.recipients[place].index));
  };
  std::vector<Text> stops = confirmation.problems;
  stops.insert(stops.end(), confirmation.followerProblems.begin(), confirmation.followerProblems.end());
  SayStop(w, stops);
  const PushAnswer answer = w.ConfirmPush(confirmation, [&] {
    return SendPreview(w, session, job, message, first, confirmation.previewOpenids, fields.template_id);
  });
  if (answer == PushAnswer::kCancel || !confirmation.problems.empty()) return;
  if (!checked.Clear()) {
    if (answer != PushAnswer::kPushOthers || checked.held.size() >= job.recipients.size()) return;
    // The followers with a problem stay ticked and are not sent to.
    PushJob others = job;
    others.recipients.clear();
    others.values.clear();
    std::size_t next = 0;
    for (std::size_t place = 0; place < job.recipients.size(); ++place) {
      if (next < checked.held.size() && checked.held[next] == place) {
        ++next;
        continue;
      }
      others.recipients.push_back(job.recipients[place]);
      if (!job.values.empty()) others.values.push_back(job.values[place]);
    }
    job = std::move(others);
  }
  // A preview may have renewed the token.
  job.token = w.Token();

  // The plan: every message composed and written to the record, flushed to
  // the disk, before the first one goes.
  std::vector<PlannedMessage> planned;
  planned.reserve(job.recipients.size());
  for (std::size_t i = 0; i < job.recipients.size(); ++i) {
    const PushRecipient& r = job.recipients[i];
    planned.push_back({.row = std::to_string(r.index + 1),
                       .openid = r.openid,
                       .remark = followers.at(r.index).remark.value_or(Text()),
                       .message = message.Personal() ? message.BodyFor(r.openid, job.values[i])
                                                     : message.BodyFor(r.openid)});
  }
  PushRecord record =
      PushRecord::ForPush(PushRecordFolder(store::SettingsFile::Path()), std::time(nullptr),
                          confirmation.templateTitle, fields.template_id, job.recipients.size());
  PushJournal journal(record, fields.template_id, std::move(planned));
  if (!record.ok() || !journal.WritePlan()) return SayUnrecorded(w, record);
  RunShownPush(w, session, servers, job, journal);
}

// Continues the push of the record chosen on page 推送记录: its messages,
// as recorded, to its followers with no outcome or not sent, and to those
// with no reply when 选择框_无应答 is ticked; never to the accepted or
// refused. The outcomes are appended to the same record.
void OnContinuePushClicked(WindowPort& w, Session& session) {
  const int chosen = w.ChosenPushRecord();
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= session.pushRecords.size()) {
    w.ShowHistoryNote(text::Literal("请先在列表里选一次推送"));
    return;
  }
  const std::string path = session.pushRecords[static_cast<std::size_t>(chosen)].path;
  const std::optional<RecordedPush> recorded = ReadRecordedPush(path);
  if (!recorded) {
    w.ShowHistoryNote(text::Literal("无法继续：这不是一次推送的记录 ") + text::Utf8ToGbk(path));
    return;
  }
  if (!recorded->summary.journal) {
    w.ShowHistoryNote(text::Literal("无法继续：这份记录没有消息内容（由较早的版本写下）"));
    return;
  }
  const std::vector<PushOutcomeKind> kinds = w.WantedOutcomes();
  const bool withNoReply = std::find(kinds.begin(), kinds.end(), PushOutcomeKind::kNoReply) != kinds.end();
  std::vector<PlannedMessage> planned = ToContinue(*recorded, withNoReply);
  if (planned.empty()) {
    w.ShowHistoryNote(
        withNoReply
            ? text::Literal("这次推送的每个粉丝都已有结果，没有需要继续发送的")
            : text::Literal("没有需要继续发送的粉丝（无应答的消息可能已送达：要重发请勾选“无应答”）"));
    return;
  }
  const Text question =
      text::Literal("把这次推送原来的消息发给其中") + std::to_string(planned.size()) +
      text::Literal("个还没有送达的粉丝？") +
      (withNoReply ? text::Literal("\n其中包括无应答的粉丝：他们可能已经收到过。") : Text());
  if (!w.Ask(text::Literal("继续推送"), question)) return;

  const Servers servers = ReadServers();
  PushJob job{.apiBase = servers.api, .caFile = servers.caFile, .token = w.Token()};
  job.connections = ReadPushConnections();
  // Each recipient as the roster holds it now, found by openid.
  const Roster& roster = w.Followers();
  job.recipients.reserve(planned.size());
  for (std::size_t i = 0; i < planned.size(); ++i)
    job.recipients.push_back({roster.Find(planned[i].openid).value_or(roster.size()), planned[i].openid});
  PushRecord record = PushRecord::ForContinue(path);
  PushJournal journal(record, recorded->summary.templateId, std::move(planned));
  if (!record.ok()) return SayUnrecorded(w, record);
  w.ShowHistoryNote(text::Literal("继续推送：") + std::to_string(job.recipients.size()) +
                    text::Literal("个粉丝"));
  RunShownPush(w, session, servers, job, journal);
  ShowPushHistory(w, session);
}

}  // namespace tplpush::account
