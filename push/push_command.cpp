/*
 * Runs a push from the command line. RunPushCommand first checks that the account exists and hands
 * message commands and --resume elsewhere. It then opens the settings and a token, finds the
 * template, resolves and de-duplicates the recipients, and composes and checks every message. Only
 * after the plan is written to the record does SendJournaled run the engine, feeding outcomes to a
 * Summary and a Progress and renewing the token on request. Account carries the settings path,
 * servers, credentials and current token between these steps, and ExitStatus turns the summary
 * into 0, 1 or 2.
 */
#include "push/push_command.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>

#include "account/platform_reads.h"
#include "account/problem_list.h"
#include "account/push_check.h"
#include "account/push_engine.h"
#include "account/push_history.h"
#include "account/push_journal.h"
#include "account/push_record.h"
#include "account/push_settings.h"
#include "account/servers.h"
#include "account/token_fetch.h"
#include "push/account_command.h"
#include "push/composer.h"
#include "push/export_recipients.h"
#include "push/problem_output.h"
#include "push/progress.h"
#include "push/recipients.h"
#include "push/saved_message.h"
#include "push/settings_refusal.h"
#include "push/summary.h"
#include "store/settings_file.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::push {

namespace {

// More recipients than this are sent to only with --yes or a person's yes.
constexpr std::size_t kAskAbove = 100;

// The chosen template's id and title as the list holds them, plus its fields when the list gave
// any; without fields it is later passed on as a null pointer.
struct Template {
  Text id;
  Text title;
  std::optional<std::vector<account::TemplateField>> fields;
};

// Prints one prefixed line to the error stream and returns `status`, so callers can fail in one
// return statement.
int Fail(Console& console, const std::string& line, int status) {
  console.err << "tplpush-push: " << line << "\n";
  return status;
}

// The template --template or --template-title names, from the account's list.
std::optional<Template> FindTemplate(const Options& options, const account::TemplateList& list) {
  // Needs one of --template or --template-title set, and --template wins when both are. The option
  // is converted from UTF-8 before it is compared with the list's ids or titles, and the first
  // match in list order is returned.
  const Text wanted = text::Utf8ToGbk(options.templateId ? *options.templateId : *options.templateTitle);
  for (const account::TemplateInfo& info : list.templates)
    if ((options.templateId ? info.id : info.title) == wanted)
      return Template{info.id, info.title, info.fields};
  return std::nullopt;
}

int ExitStatus(const Summary& summary, std::size_t total) {
  // A stop for lack of a token, used-up quota, an unreachable platform or no start yields 2,
  // however many were accepted. With no stop, or a stop by the user, the status is 0 only when all
  // `total` were accepted, else 1.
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

// Each openid is sent to once: a list that gives one again keeps its first
// place, and says so.
void KeepFirstOfEachOpenid(Recipients& recipients, const Words& words, Console& console) {
  std::vector<Text> openids;
  openids.reserve(recipients.followers.size());
  for (const account::RecipientValues& follower : recipients.followers) openids.push_back(follower.openid);
  std::size_t repeated = 0;
  // FirstOfEachOpenid returns the indexes to keep and counts the repeats; with no repeats the list
  // is left untouched.
  const std::vector<std::size_t> first = account::FirstOfEachOpenid(openids, repeated);
  if (repeated == 0) return;
  std::vector<account::RecipientValues> once;
  once.reserve(first.size());
  // Followers are moved in the order of the kept indexes, and each keeps the number it was given,
  // so numbers can skip where repeats were dropped.
  for (const std::size_t i : first) once.push_back(std::move(recipients.followers[i]));
  recipients.followers = std::move(once);
  console.err << "tplpush-push: " << repeated
              << words(" recipients given again are left out: each openid gets one message",
                       " 个重复的接收者已略去：每个 openid 只发送一次")
              << "\n";
}

// Asks before sending to more than kAskAbove; nullopt to go on, else the
// exit status.
std::optional<int> AskToSend(const Options& options, const Words& words, Console& console,
                             std::size_t total) {
  // Nothing is asked for 100 recipients or fewer, or with --yes. At 101 without --yes, a terminal
  // gets the question and anything else fails with 64.
  if (total <= kAskAbove || options.yes) return std::nullopt;
  const std::string question =
      words("Send ", "发送 ") + std::to_string(total) + words(" messages? [y/N] ", " 条消息？[y/N] ");
  if (!console.canAsk)
    return Fail(
        console,
        std::to_string(total) + words(" recipients: give --yes to send to more than 100 without a terminal",
                                      " 个接收者：没有终端时向 100 个以上粉丝发送需要 --yes"),
        kExitUsage);
  // An answer other than yes sends nothing and gives status 1.
  if (!console.confirm(question)) return Fail(console, words("nothing sent", "未发送"), kExitSomeFailed);
  return std::nullopt;
}

// What a push needs of the settings and the relay once it has its token.
struct Account {
  std::string settingsPath;
  account::Servers servers;
  Text appId;
  Text appSecret;
  Text token;
  // Set to the token the engine reported as refused and passed to every later fetch; it stays
  // empty for the first fetch.
  std::optional<Text> refusedToken;
};

// The settings, and a token from the relay; nullopt with `status` set when
// there is none.
std::optional<Account> OpenAccount(const Options& options, const Words& words, Console& console,
                                   int& status) {
  Account a;
  std::string unknown;
  // An account that does not exist gives no path, with the message in `unknown`, and status 64.
  const std::optional<std::string> path = PushSettingsPath(options, words, unknown);
  if (!path) {
    status = Fail(console, unknown, kExitUsage);
    return std::nullopt;
  }
  a.settingsPath = *path;
  // A refusal from SettingsRefusal stops before any setting is read, with status 2.
  if (const std::optional<std::string> refused = SettingsRefusal(a.settingsPath, words)) {
    status = Fail(console, *refused, kExitStopped);
    return std::nullopt;
  }
  a.servers = account::ReadServersAt(a.settingsPath);
  a.appId = store::SettingsFile::ReadAt(a.settingsPath, "Appid", "appid");
  a.appSecret = store::SettingsFile::ReadAt(a.settingsPath, "Secret", "secret");
  // Both credentials must be present before a token is fetched; missing either gives status 2.
  if (a.appId.empty() || a.appSecret.empty()) {
    status = Fail(console,
                  words("no AppId and AppSecret in ", "设置文件中没有 AppId 和 AppSecret：") + a.settingsPath,
                  kExitStopped);
    return std::nullopt;
  }
  const account::TokenResult token =
      account::FetchAccessTokenAt(a.settingsPath, a.refusedToken, a.appId, a.appSecret);
  // An empty token means the fetch failed, and its failure text is converted to UTF-8 for the
  // message.
  if (token.token.empty()) {
    status =
        Fail(console, words("no token: ", "未能获取 token：") + text::GbkToUtf8(token.failure), kExitStopped);
    return std::nullopt;
  }
  a.token = token.token;
  return a;
}

// Sends each planned message with the push engine, the journal in `record`
// kept as it goes; the summary, and the exit status.
int SendJournaled(const Options& options, const Words& words, Console& console, Account& a,
                  account::PushRecord& record, account::PushJournal& journal, int connections) {
  account::PushJob job{.apiBase = a.servers.api, .caFile = a.servers.caFile, .token = a.token};
  job.connections = connections;
  // The recipients come from the journal and not from the caller, so a new push and a resumed one
  // are sent the same way.
  job.recipients = journal.Recipients();
  const std::size_t total = job.recipients.size();

  Summary summary;
  Progress progress(console.err, console.terminal, total, words);
  account::PushEvents events;
  journal.Keep(events, job);
  events.outcome = [&](const account::PushOutcome& outcome) {
    summary.Add(outcome);
    // Each outcome is added to the summary first, and the progress then shows the summary's sent
    // count.
    progress.Update(summary.Sent());
  };
  // When the platform refuses the token, the refused one is stored in the Account and a new token
  // is fetched with it; the engine gets whatever comes back, even an empty token.
  events.renewToken = [&](const Text& refused) -> Text {
    a.refusedToken = refused;
    return account::FetchAccessTokenAt(a.settingsPath, a.refusedToken, a.appId, a.appSecret).token;
  };
  // Turns false once the console reports a stop request.
  events.keepGoing = [&] { return !console.stopRequested(); };
  // Every message comes from the journal; the engine's shared message stays unused.
  const account::RecipientMessage shared({});
  const account::PushResult result = account::RunPush(job, shared, events);
  progress.Finish();

  summary.stop = result.stop;
  // Messages with no outcome count as not reached: 500 planned and 320 sent before a stop gives
  // 180.
  summary.notReached = total - summary.Sent();
  summary.record = record.path();
  // A journal that fell behind is only reported; the summary is still printed and the exit status
  // is unchanged.
  if (!journal.ok())
    console.err << "tplpush-push: " << words("the record could not be kept up: ", "推送记录未能写全：")
                << record.path() << ": " << record.error() << "\n";
  // The platform's error message is added only for a stop that carries one.
  if (result.stop != account::PushStop::kNone && !result.stopOutcome.errmsg.empty())
    console.err << "tplpush-push: " << StopText(result.stop, words) << words(": ", "：")
                << text::GbkToUtf8(result.stopOutcome.errmsg) << "\n";
  console.out << (options.json ? SummaryJson(summary) : SummaryLine(summary, words)) << "\n";
  return ExitStatus(summary, total);
}

// --resume: the same messages again, to the recipients of the record that
// have no outcome or were not sent (and with --include-no-reply those that
// got no reply), appended to the same record.
int ContinuePush(const Options& options, const Words& words, Console& console) {
  const std::string& path = *options.resume;
  // A file that cannot be read as a push's record gives status 1.
  const std::optional<account::RecordedPush> recorded = account::ReadRecordedPush(path);
  if (!recorded)
    return Fail(console, words("not a push's record: ", "不是推送记录：") + path, kExitSomeFailed);
  // Only a record that has a journal holds the message bodies needed to send again.
  if (!recorded->summary.journal)
    return Fail(console,
                words("the record holds no messages (an earlier version wrote it), it cannot be continued: ",
                      "记录里没有消息内容（由较早的版本写下），无法继续：") +
                    path,
                kExitSomeFailed);
  std::vector<account::PlannedMessage> planned = account::ToContinue(*recorded, options.includeNoReply);
  // With nothing left the status is 0, and the account is never opened.
  if (planned.empty()) {
    console.out << words("nothing left to send in ", "没有需要继续发送的消息：") << path << "\n";
    return kExitAllAccepted;
  }
  int status = 0;
  // The settings and a token are fetched only once there is something to send.
  std::optional<Account> a = OpenAccount(options, words, console, status);
  if (!a) return status;
  if (const std::optional<int> declined = AskToSend(options, words, console, planned.size()))
    return *declined;
  // --connections overrides the count stored in the settings.
  const int connections =
      options.connections ? *options.connections : account::ReadPushConnectionsAt(a->settingsPath);
  // Reopens the same record so that new outcomes are appended to it.
  account::PushRecord record = account::PushRecord::ForContinue(path);
  if (!record.ok())
    return Fail(console,
                words("cannot write the record ", "无法写入推送记录 ") + path + ": " + record.error() +
                    words("; nothing sent", "；未发送"),
                kExitSomeFailed);
  // Reuses the recorded template id; unlike a new push, WritePlan is not called here.
  account::PushJournal journal(record, recorded->summary.templateId, std::move(planned));
  console.sending();
  return SendJournaled(options, words, console, *a, record, journal, connections);
}

}  // namespace

std::string CommandSettingsPath(const Options& options) {
  std::string unknown;
  // Default Words are enough because the error text is dropped; an account that does not exist
  // becomes "".
  return PushSettingsPath(options, Words{}, unknown).value_or(std::string());
}

int RunPushCommand(const Options& given, const Words& words, Console& console) {
  // An account that does not exist stops every form of the command first.
  std::string unknown;
  // Checked here so that message commands, --resume and a push all fail with 64 for an unknown
  // account.
  if (!PushSettingsPath(given, words, unknown)) return Fail(console, unknown, kExitUsage);
  if (given.messageAction != MessageAction::kNone)
    return RunMessageCommand(given, CommandSettingsPath(given), words, console);
  if (given.resume) return ContinuePush(given, words, console);
  int status = 0;
  // A saved message: its template and values, before anything is asked of
  // the platform.
  std::optional<Options> withMessage;
  if (given.message) {
    // Returns the options with the saved template and values filled in, or nullopt with `status`
    // set.
    withMessage = WithSavedMessage(given, CommandSettingsPath(given), words, console, status);
    if (!withMessage) return status;
  }
  // From here `options` may hold the saved message's template, while `given` still tells whether
  // the command line named one.
  const Options& options = withMessage ? *withMessage : given;
  std::optional<Account> opened = OpenAccount(options, words, console, status);
  if (!opened) return status;
  Account& a = *opened;
  const std::string& settingsPath = a.settingsPath;
  const account::Servers& servers = a.servers;

  // --export writes the recipients out and returns without reading any template.
  if (options.exportPath)
    return ExportRecipients(
        options, servers, a.token,
        options.connections ? *options.connections : account::ReadPushConnectionsAt(settingsPath), words,
        console);

  const account::TemplateList list = account::FetchTemplateList(servers, a.token);
  // A failure to read the template list gives status 2.
  if (list.failure)
    return Fail(
        console,
        words("cannot read the templates: ", "无法读取模板列表：") + text::GbkToUtf8(list.failure->text),
        kExitStopped);
  const std::optional<Template> found = FindTemplate(options, list);
  // A template that comes only from the saved message gets a message naming that saved message. A
  // template named on the command line gets the plain message. Both give status 1.
  if (!found && given.message && !given.templateId && !given.templateTitle)
    return Fail(console,
                words("the account no longer has the template of the saved message ",
                      "账号已没有这条保存的消息所用的模板：") +
                    *given.message + " (" +
                    (options.templateId ? *options.templateId : *options.templateTitle) + ")",
                kExitSomeFailed);
  if (!found)
    return Fail(console,
                words("the account has no template ", "账号没有此模板：") +
                    (options.templateId ? *options.templateId : *options.templateTitle),
                kExitSomeFailed);
  // Null when the list gave no fields for the template.
  const std::vector<account::TemplateField>* fields = found->fields ? &*found->fields : nullptr;
  std::string error;
  // Values that BoxesOfValues rejects are a usage error, 64.
  const std::optional<Boxes> boxes = BoxesOfValues(options.values, fields, words, error);
  if (!boxes) return Fail(console, error, kExitUsage);

  Recipients recipients = ResolveRecipients(options, servers, a.token, words);
  // Warnings from reading the recipients are printed unindented, even when an error follows.
  PrintProblems(console.err, recipients.warnings, 0, options.problems, words, "");
  // A platform failure gives 2; a bad file, tag choice or empty list gives 1.
  if (recipients.error)
    return Fail(console, *recipients.error, recipients.platformFailed ? kExitStopped : kExitSomeFailed);
  KeepFirstOfEachOpenid(recipients, words, console);

  const Composer composer(found->id, *boxes, fields, recipients.columns);
  const int connections =
      options.connections ? *options.connections : account::ReadPushConnectionsAt(settingsPath);
  // The remark field's name in the account's encoding; a file column with this name already
  // supplies remarks.
  const Text remarkName = text::Literal("备注");
  const bool remarkIsColumn =
      std::find(recipients.columns.begin(), recipients.columns.end(), remarkName) != recipients.columns.end();
  // Remarks are fetched from the platform only when the message uses them and the file has no such
  // column.
  if (composer.UsesName(remarkName) && !remarkIsColumn) {
    if (const std::optional<std::string> failed =
            FetchRemarks(recipients, servers, a.token, connections, words))
      return Fail(console, *failed, kExitStopped);
  }
  const account::PushCheck check = composer.Check(recipients.followers);
  const std::size_t total = recipients.followers.size();
  // With --skip-problems, the followers whose messages have a problem stay
  // out, unless the message itself has one.
  const bool skipping = options.skipProblems && check.problems.empty() && !check.held.empty();
  // Skipping needs --skip-problems, no problem with the message itself, and at least one held
  // follower. For example, with held places {2, 5} among 8, places 0, 1, 3, 4, 6 and 7 go.
  std::vector<std::size_t> going;
  going.reserve(total);
  // Walks check.held alongside the places, so it relies on held being in ascending order of place.
  for (std::size_t place = 0, next = 0; place < total; ++place) {
    if (skipping && next < check.held.size() && check.held[next] == place) {
      ++next;
      continue;
    }
    going.push_back(place);
  }
  const std::size_t sending = going.size();

  // A dry run prints the count and the first body here, but it still goes through the checks and
  // problem output below before returning.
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
  // --problems receives the recipient warnings, the check warnings and the problems, whether or
  // not anything is sent. Failing to write the file stops with 1.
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
    // The lines shown point to the problems file when one was written.
    PrintProblems(console.err, problems, 0, options.problems, words);
    if (!skipping) {
      // The hint appears only when every problem belongs to a follower and some followers would
      // remain.
      if (check.problems.empty() && check.held.size() < total)
        console.err << words("--skip-problems sends to the other ", "加 --skip-problems 可发给其余 ")
                    << total - check.held.size() << words("\n", " 位\n");
      return kExitSomeFailed;
    }
    // If skipping leaves nobody to send to, the status is 1.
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
    // A dry run that skipped followers still returns 1, so the skip shows in the status.
    return skipping ? kExitSomeFailed : kExitAllAccepted;
  }
  // The question counts only the messages that will go, not the skipped ones.
  if (const std::optional<int> declined = AskToSend(options, words, console, sending)) return *declined;

  // The plan: every message composed and written to the record, flushed to
  // the disk, before the first one goes.
  std::vector<account::PlannedMessage> planned;
  planned.reserve(sending);
  for (const std::size_t place : going) {
    const account::RecipientValues& follower = recipients.followers[place];
    // The row is the follower's original number as text, so the record points back at the list it
    // came from.
    planned.push_back({.row = std::to_string(follower.number),
                       .openid = follower.openid,
                       .remark = follower.remark,
                       .message = composer.BodyFor(follower)});
  }
  // --record picks the folder; otherwise it is derived from the settings path.
  const std::string folder = options.record ? *options.record : account::PushRecordFolder(settingsPath);
  account::PushRecord record =
      account::PushRecord::ForPush(folder, std::time(nullptr), found->title, found->id, sending);
  account::PushJournal journal(record, found->id, std::move(planned));
  // The record must open and the whole plan must be written before the first message is sent.
  if (!record.ok() || !journal.WritePlan())
    return Fail(console,
                words("cannot write the record ", "无法写入推送记录 ") + record.path() + ": " +
                    record.error() + words("; nothing sent", "；未发送"),
                kExitSomeFailed);
  console.sending();
  const int sent = SendJournaled(options, words, console, a, record, journal, connections);
  // A push that skipped followers returns 1 even if every message sent was accepted: 10 recipients
  // with 8 sent and accepted gives 1.
  return sent == kExitAllAccepted && sending < total ? kExitSomeFailed : sent;
}

}  // namespace tplpush::push
