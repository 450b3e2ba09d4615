#include <ctime>
#include <string>

#include "account/call_check.h"
#include "account/failure_text.h"
#include "account/message.h"
#include "account/operations.h"
#include "account/push_engine.h"
#include "account/push_record.h"
#include "account/push_settings.h"
#include "account/push_tally.h"
#include "account/recipient_message.h"
#include "account/send_reply.h"
#include "account/servers.h"
#include "account/session.h"
#include "account/template_fields.h"
#include "app/main_window.h"
#include "app/push_input_gate.h"
#include "app/settings_file.h"
#include "app/window_ops.h"
#include "http/http_fetch_object.h"
#include "json/json_document.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {

MessageFields ReadMessageFields(MainWindow& w) {
  return {
      .template_id = app::ReadEdit(w.编辑框_模板ID),
      .url = app::ReadEdit(w.编辑框_跳转URL),
      .first = app::ReadEdit(w.编辑框_主题),
      .keyword1 = app::ReadEdit(w.编辑框_变量1),
      .keyword2 = app::ReadEdit(w.编辑框_变量2),
      .keyword3 = app::ReadEdit(w.编辑框_变量3),
      .keyword4 = app::ReadEdit(w.编辑框_变量4),
      .remark = app::ReadEdit(w.编辑框_备注),
  };
}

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
      PushRecord::ForSingleSends(PushRecordFolder(app::SettingsFile::Path()), std::time(nullptr));
  if (record.Append(line)) return {};
  return text::Literal("无法写入推送记录 ") + text::Utf8ToGbk(record.path());
}

}  // namespace

void SendTemplateMessage(MainWindow& w, Session& session, const Text& openid) {
  json::JsonDocument reply;
  const Servers servers = ReadServers();
  const Text token = app::ReadEdit(w.编辑框_token);
  const Text url = SendTemplateMessageUrl(servers.api, token);
  MessageFields fields = ReadMessageFields(w);
  fields.touser = openid;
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
    app::SetCaption(w.标签_状态, refused->text);
    app::SetToolTip(w.标签_状态, (refused->errmsg.empty() ? refused->text : refused->errmsg) +
                                     (unrecorded.empty() ? Text() : "\n" + unrecorded));
  } else {
    app::SetCaption(w.标签_状态, reply.GetText("errmsg"));
    app::SetToolTip(w.标签_状态, unrecorded);
  }
  reply.Clear();
}

void OnPushOneClicked(MainWindow& w, Session& session) {
  SendTemplateMessage(w, session, app::ReadEdit(w.编辑框_OPENID));
}

void OnSelectAllClicked(MainWindow& w) {
  auto* list = w.超级列表框1;
  if (app::IsChecked(w.选择框_全选)) {
    const int n = app::ListRowCount(list);
    for (int row = 0; row < n; ++row) app::ListSetCheck(list, row, 1);
    app::SetButtonVisible(w.按钮_全部推送, true);
    app::SetButtonVisible(w.按钮_推送单条模板消息, false);
  }
  if (!app::IsChecked(w.选择框_全选)) {
    const int n = app::ListRowCount(list);
    for (int row = 0; row < n; ++row) app::ListSetCheck(list, row, 0);
    app::SetButtonVisible(w.按钮_全部推送, false);
    app::SetButtonVisible(w.按钮_推送单条模板消息, true);
  }
}

namespace {

// The list's column that shows each row's outcome.
constexpr int kResultColumn = 3;

// The recipients are the ticked rows; each one's index is its row.
PushJob ReadPushJob(MainWindow& w, const Servers& servers) {
  PushJob job{.apiBase = servers.api, .caFile = servers.caFile, .token = app::ReadEdit(w.编辑框_token)};
  job.connections = ReadPushConnections();
  auto* list = w.超级列表框1;
  const int n = app::ListRowCount(list);
  for (int row = 0; row < n; ++row) {
    if (app::ListCheck(list, row) == 1)
      job.recipients.push_back({static_cast<std::size_t>(row), app::ListCell(list, row, 1)});
  }
  return job;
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
void OnPushAllClicked(MainWindow& w, Session& session) {
  if (!app::IsChecked(w.选择框_全选)) return;
  const Servers servers = ReadServers();
  const PushJob job = ReadPushJob(w, servers);
  if (job.recipients.empty()) {
    app::SetCaption(w.标签_状态, text::Literal("没有勾选的粉丝，未推送"));
    app::SetToolTip(w.标签_状态, "");
    return;
  }
  const MessageFields fields = ReadMessageFields(w);
  const auto known = session.templateFields.find(fields.template_id);
  const RecipientMessage message(fields, known != session.templateFields.end() ? &known->second : nullptr);
  PushRecord record = PushRecord::ForPush(PushRecordFolder(app::SettingsFile::Path()), std::time(nullptr),
                                          TemplateTitle(session, fields.template_id), fields.template_id,
                                          job.recipients.size());
  PushTally tally;
  auto* list = w.超级列表框1;
  app::PushInputGate gate(&w);

  PushEvents events;
  events.outcome = [&](const PushOutcome& outcome) {
    const int row = static_cast<int>(outcome.index);
    tally.Add(outcome);
    record.Append({.time = RecordTimeNow(),
                   .row = app::ListCell(list, row, 0),
                   .openid = outcome.openid,
                   .remark = app::ListCell(list, row, 2),
                   .templateId = fields.template_id,
                   .outcome = OutcomeWord(outcome.kind),
                   .errcode = outcome.Replied() ? std::to_string(outcome.errcode) : Text(),
                   .errmsg = outcome.errmsg,
                   .msgid = outcome.msgid});
    app::ListSetCell(list, row, kResultColumn, OutcomeCell(outcome));
    app::ListSetCellTip(list, row, kResultColumn, OutcomeTip(outcome, servers.api));
    // A message without a reply may have arrived: a second click must not
    // send it again unless the row is ticked on purpose.
    if (outcome.Accepted() || outcome.kind == PushOutcomeKind::kNoReply) app::ListSetCheck(list, row, 0);
    app::SetCaption(w.标签_状态, std::to_string(tally.sent()));
  };
  // The relay is told which token died; a new one goes into the box and
  // set.ini as a refresh puts it there.
  events.renewToken = [&](const Text& refused) -> Text {
    if (!RenewRefusedToken(w, session, refused)) return {};
    return app::ReadEdit(w.编辑框_token);
  };
  events.keepGoing = [&] { return gate.Pump(); };

  const PushResult result = RunPush(job, message, events);
  Text tip = tally.Tip(result.stop, result.stopOutcome);
  if (!record.ok())
    tip += (tip.empty() ? "" : "\n") + text::Literal("无法写入推送记录 ") + text::Utf8ToGbk(record.path());
  app::SetCaption(w.标签_状态, tally.Label(result.stop));
  app::SetToolTip(w.标签_状态, tip);
}

}  // namespace tplpush::account
