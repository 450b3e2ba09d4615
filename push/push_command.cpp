#include "push/push_command.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>

#include "account/platform_reads.h"
#include "account/problem_list.h"
#include "account/push_check.h"
#include "account/push_engine.h"
#include "account/push_record.h"
#include "account/push_settings.h"
#include "account/servers.h"
#include "account/token_fetch.h"
#include "push/composer.h"
#include "push/export_recipients.h"
#include "push/problem_output.h"
#include "push/progress.h"
#include "push/recipients.h"
#include "push/settings_refusal.h"
#include "push/summary.h"
#include "store/settings_file.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::push {

namespace {

// More recipients than this are sent to only with --yes or a person's yes.
constexpr std::size_t kAskAbove = 100;

struct Template {
  Text id;
  Text title;
  std::optional<std::vector<account::TemplateField>> fields;
};

int Fail(Console& console, const std::string& line, int status) {
  console.err << "tplpush-push: " << line << "\n";
  return status;
}

// The template --template or --template-title names, from the account's list.
std::optional<Template> FindTemplate(const Options& options, const account::TemplateList& list) {
  const Text wanted = text::Utf8ToGbk(options.templateId ? *options.templateId : *options.templateTitle);
  for (const account::TemplateInfo& info : list.templates)
    if ((options.templateId ? info.id : info.title) == wanted)
      return Template{info.id, info.title, info.fields};
  return std::nullopt;
}

int ExitStatus(const Summary& summary, std::size_t total) {
  switch (summary.stop) {
    case account::PushStop::kNoNewToken:
    case account::PushStop::kQuotaUsedUp:
    case account::PushStop::kNotStarted:
    case account::PushStop::kUnreachable:
      return kExitStopped;
    case account::PushStop::kNone:
    case account::PushStop::kByUser:
      break;
  }
  return summary.Accepted() == total ? kExitAllAccepted : kExitSomeFailed;
}

}  // namespace

int RunPushCommand(const Options& options, const Words& words, Console& console) {
  const std::string settingsPath = options.config ? *options.config : store::SettingsFile::Path();
  if (const std::optional<std::string> refused = SettingsRefusal(settingsPath, words))
    return Fail(console, *refused, kExitStopped);
  const account::Servers servers = account::ReadServersAt(settingsPath);
  const Text appId = store::SettingsFile::ReadAt(settingsPath, "Appid", "appid");
  const Text appSecret = store::SettingsFile::ReadAt(settingsPath, "Secret", "secret");
  if (appId.empty() || appSecret.empty())
    return Fail(console,
                words("no AppId and AppSecret in ", "设置文件中没有 AppId 和 AppSecret：") + settingsPath,
                kExitStopped);

  std::optional<Text> refusedToken;
  const account::TokenResult token =
      account::FetchAccessTokenAt(settingsPath, refusedToken, appId, appSecret);
  if (token.token.empty())
    return Fail(console, words("no token: ", "未能获取 token：") + text::GbkToUtf8(token.failure),
                kExitStopped);

  if (options.exportPath)
    return ExportRecipients(
        options, servers, token.token,
        options.connections ? *options.connections : account::ReadPushConnectionsAt(settingsPath), words,
        console);

  const account::TemplateList list = account::FetchTemplateList(servers, token.token);
  if (list.failure)
    return Fail(
        console,
        words("cannot read the templates: ", "无法读取模板列表：") + text::GbkToUtf8(list.failure->text),
        kExitStopped);
  const std::optional<Template> found = FindTemplate(options, list);
  if (!found)
    return Fail(console,
                words("the account has no template ", "账号没有此模板：") +
                    (options.templateId ? *options.templateId : *options.templateTitle),
                kExitSomeFailed);
  const std::vector<account::TemplateField>* fields = found->fields ? &*found->fields : nullptr;
  std::string error;
  const std::optional<Boxes> boxes = BoxesOfValues(options.values, fields, words, error);
  if (!boxes) return Fail(console, error, kExitUsage);

  Recipients recipients = ResolveRecipients(options, servers, token.token, words);
  PrintProblems(console.err, recipients.warnings, 0, options.problems, words, "");
  if (recipients.error)
    return Fail(console, *recipients.error, recipients.platformFailed ? kExitStopped : kExitSomeFailed);

  const Composer composer(found->id, *boxes, fields, recipients.columns);
  const int connections =
      options.connections ? *options.connections : account::ReadPushConnectionsAt(settingsPath);
  const Text remarkName = text::Literal("备注");
  const bool remarkIsColumn =
      std::find(recipients.columns.begin(), recipients.columns.end(), remarkName) != recipients.columns.end();
  if (composer.UsesName(remarkName) && !remarkIsColumn) {
    if (const std::optional<std::string> failed =
            FetchRemarks(recipients, servers, token.token, connections, words))
      return Fail(console, *failed, kExitStopped);
  }
  const account::PushCheck check = composer.Check(recipients.followers);
  const std::size_t total = recipients.followers.size();
  // With --skip-problems, the followers whose messages have a problem stay
  // out, unless the message itself has one.
  const bool skipping = options.skipProblems && check.problems.empty() && !check.held.empty();
  std::vector<std::size_t> going;
  going.reserve(total);
  for (std::size_t place = 0, next = 0; place < total; ++place) {
    if (skipping && next < check.held.size() && check.held[next] == place) {
      ++next;
      continue;
    }
    going.push_back(place);
  }
  const std::size_t sending = going.size();

  if (options.dryRun) {
    console.out << words("would send ", "将发送 ") << sending;
    if (sending > 0)
      console.out << words(" messages; the first:\n", " 条消息；第一条：\n")
                  << composer.BodyFor(recipients.followers[going.front()]);
    else
      console.out << words(" messages", " 条消息");
    console.out << "\n";
  }
  std::vector<std::string> warnings;
  for (const Text& warning : check.warnings)
    warnings.push_back(words("warning: ", "提醒：") + text::GbkToUtf8(warning));
  for (const std::string& warning : warnings) console.err << warning << "\n";
  std::vector<std::string> problems;
  for (const Text& problem : check.problems) problems.push_back(text::GbkToUtf8(problem));
  for (const account::FollowerProblem& problem : check.followerProblems)
    problems.push_back(text::GbkToUtf8(account::DescribeFollowerProblem(problem)));
  if (options.problems) {
    std::vector<std::string> all = recipients.warnings;
    all.insert(all.end(), warnings.begin(), warnings.end());
    all.insert(all.end(), problems.begin(), problems.end());
    if (!WriteProblems(*options.problems, all))
      return Fail(console, words("cannot write ", "无法写入 ") + *options.problems, kExitSomeFailed);
  }
  if (!problems.empty()) {
    if (skipping)
      console.err << words("skipping ", "跳过 ") << check.held.size()
                  << words(" followers whose messages have a problem:\n", " 位消息有问题的粉丝：\n");
    else
      console.err << words("problems found, nothing sent:\n", "发现问题，未发送：\n");
    PrintProblems(console.err, problems, 0, options.problems, words);
    if (!skipping) {
      if (check.problems.empty() && check.held.size() < total)
        console.err << words("--skip-problems sends to the other ", "加 --skip-problems 可发给其余 ")
                    << total - check.held.size() << words("\n", " 位\n");
      return kExitSomeFailed;
    }
    if (sending == 0)
      return Fail(console, words("nothing left to send", "没有可发送的消息"), kExitSomeFailed);
  }
  if (options.dryRun) {
    if (!problems.empty())
      console.out << words("nothing sent\n", "未发送\n");
    else if (!check.warnings.empty())
      console.out << check.warnings.size() << words(" warnings; nothing sent\n", " 条提醒；未发送\n");
    else
      console.out << words("no problems found; nothing sent\n", "未发现问题；未发送\n");
    return skipping ? kExitSomeFailed : kExitAllAccepted;
  }
  if (sending > kAskAbove && !options.yes) {
    const std::string question =
        words("Send ", "发送 ") + std::to_string(sending) + words(" messages? [y/N] ", " 条消息？[y/N] ");
    if (!console.canAsk)
      return Fail(console,
                  std::to_string(sending) +
                      words(" recipients: give --yes to send to more than 100 without a terminal",
                            " 个接收者：没有终端时向 100 个以上粉丝发送需要 --yes"),
                  kExitUsage);
    if (!console.confirm(question)) return Fail(console, words("nothing sent", "未发送"), kExitSomeFailed);
  }

  account::PushJob job{.apiBase = servers.api, .caFile = servers.caFile, .token = token.token};
  job.connections = connections;
  job.recipients.reserve(sending);
  for (const std::size_t place : going) job.recipients.push_back({place, recipients.followers[place].openid});

  console.sending();
  const std::string folder = options.record ? *options.record : account::PushRecordFolder(settingsPath);
  account::PushRecord record =
      account::PushRecord::ForPush(folder, std::time(nullptr), found->title, found->id, sending);
  if (!record.ok())
    console.err << "tplpush-push: " << words("cannot write the record ", "无法写入推送记录 ") << record.path()
                << "\n";

  Summary summary;
  Progress progress(console.err, console.terminal, sending, words);
  account::PushEvents events;
  events.recorded = [&](const account::PushOutcome& outcome) {
    const account::RecipientValues& follower = recipients.followers[outcome.index];
    record.Append({.time = account::RecordTimeNow(),
                   .row = std::to_string(follower.number),
                   .openid = outcome.openid,
                   .remark = follower.remark,
                   .templateId = found->id,
                   .outcome = account::OutcomeWord(outcome.kind),
                   .errcode = outcome.Replied() ? std::to_string(outcome.errcode) : Text(),
                   .errmsg = outcome.errmsg,
                   .msgid = outcome.msgid});
  };
  events.outcome = [&](const account::PushOutcome& outcome) {
    summary.Add(outcome);
    progress.Update(summary.Sent());
  };
  events.renewToken = [&](const Text& refused) -> Text {
    refusedToken = refused;
    return account::FetchAccessTokenAt(settingsPath, refusedToken, appId, appSecret).token;
  };
  events.keepGoing = [&] { return !console.stopRequested(); };
  events.body = [&](const account::PushRecipient& recipient) {
    return composer.BodyFor(recipients.followers[recipient.index]);
  };
  // Every message comes from events.body; the engine's shared message stays unused.
  const account::RecipientMessage shared({});
  const account::PushResult result = account::RunPush(job, shared, events);
  progress.Finish();

  summary.stop = result.stop;
  summary.notReached = sending - summary.Sent();
  if (record.ok()) summary.record = record.path();
  if (result.stop != account::PushStop::kNone && !result.stopOutcome.errmsg.empty())
    console.err << "tplpush-push: " << StopText(result.stop, words) << words(": ", "：")
                << text::GbkToUtf8(result.stopOutcome.errmsg) << "\n";
  console.out << (options.json ? SummaryJson(summary) : SummaryLine(summary, words)) << "\n";
  const int status = ExitStatus(summary, sending);
  return status == kExitAllAccepted && sending < total ? kExitSomeFailed : status;
}

}  // namespace tplpush::push
