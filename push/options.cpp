/*
 * Turns the arguments into Options without opening files or calling the platform. A leading
 * "message" action consumes its own words first. The loop then reads every option, in either
 * "--name value" or "--name=value" form, and each one fills a field of Options. After the loop,
 * cross-option rules pick the mode in order: help or version, a message action, --resume, then
 * push or export. Every failure sets `error`, in the language `words` chooses, and returns nullopt
 * at the first problem found.
 */
#include "push/options.h"

#include <charconv>

#include "account/push_engine.h"

namespace tplpush::push {

namespace {

// "a,b,,c" as "a", "b", "c": empty items are passed over.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // The loop runs while start <= size so that the item after the last comma is reached. Tracing
  // "a,,b": "a" is taken at comma 1, nothing at comma 2, then "b" with comma = size 4, and start 5
  // ends the loop. An empty list gives no items.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    // An empty piece between two commas, or at either end, gives comma == start and is skipped.
    if (comma > start) items.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

// Reads the value of --to into `options`; false when it has none of the forms.
bool ReadRecipients(const std::string& value, Options& options) {
  // Only the exact word "all" matches; "All" or "all:" falls through and fails.
  if (value == "all") {
    options.recipients = RecipientsKind::kAll;
    return true;
  }
  // One tag or several (account/tag_filter.h), read whole when resolved.
  if (value.starts_with("tag:") || value.starts_with("-tag:")) {
    options.recipients = RecipientsKind::kTag;
    options.to = value;
    // True only if something follows the prefix: "tag:" (4 chars) and "-tag:" (5) fail, while
    // "tag:x" passes. The whole value is kept, so combinations such as tag:A+tag:B are read later.
    return value.size() > (value.front() == '-' ? 5u : 4u);
  }
  // Every other form is FORM:REST, split at the first colon, so a path keeps its own colons:
  // "file:C:/a.csv" gives "C:/a.csv".
  const std::size_t colon = value.find(':');
  if (colon == std::string::npos) return false;
  const std::string form = value.substr(0, colon);
  const std::string rest = value.substr(colon + 1);
  // "file:" or "openid:" with nothing after the colon is refused.
  if (rest.empty()) return false;
  if (form == "file") {
    options.recipients = RecipientsKind::kFile;
    options.to = rest;
  } else if (form == "openid") {
    options.recipients = RecipientsKind::kOpenids;
    options.openids = SplitList(rest);
    // "openid:,," splits into no items and is refused like an empty list.
    if (options.openids.empty()) return false;
  } else {
    return false;
  }
  return true;
}

// "message save NAME", "message list" or "message remove NAME" at the
// start of `args`, into `options`.
bool ReadMessageAction(const std::vector<std::string>& args, Options& options, const Words& words,
                       std::string& error) {
  // args[0] is "message"; with no second word the action is empty and is refused below.
  const std::string action = args.size() > 1 ? args[1] : "";
  if (action == "list") {
    options.messageAction = MessageAction::kList;
    return true;
  }
  if (action != "save" && action != "remove") {
    error = words("message takes save NAME, list or remove NAME",
                  "message 之后是 save 名称、list 或 remove 名称");
    return false;
  }
  // The action is stored before the name is checked; on failure the caller discards the Options
  // anyway.
  options.messageAction = action == "save" ? MessageAction::kSave : MessageAction::kRemove;
  // The name must exist, be non-empty and not start with "--". This way "message save --template
  // X" is refused instead of saving a message named "--template".
  if (args.size() < 3 || args[2].empty() || args[2].starts_with("--")) {
    error = "message " + action + words(" needs a message's name", " 需要消息的名称");
    return false;
  }
  options.messageName = args[2];
  return true;
}

// What goes with "message save" (a template, values, the settings) and with
// list and remove (the settings alone).
bool CheckMessageActionOptions(const Options& options, bool haveTo, const Words& words, std::string& error) {
  // Every option that only a push uses. --config and --account are not in it, so they pass with
  // any message action.
  const bool pushOnly = haveTo || options.message || options.resume || options.exportPath || options.dryRun ||
                        options.record || options.problems || options.sheet || options.openidColumn ||
                        options.connections || options.skipProblems || options.includeNoReply || options.yes;
  if (options.messageAction == MessageAction::kSave) {
    if (pushOnly) {
      error = words("message save takes --template or --template-title, --set, --config and --account",
                    "message save 只接受 --template 或 --template-title、--set、--config 和 --account");
      return false;
    }
    if (!options.templateId && !options.templateTitle) {
      error = words("message save needs a template: --template ID or --template-title TITLE",
                    "message save 需要模板：--template ID 或 --template-title 标题");
      return false;
    }
    return true;
  }
  // list and remove also refuse a template and --set, which save accepts.
  if (pushOnly || options.templateId || options.templateTitle || !options.values.empty()) {
    error = words("message list and message remove take only --config and --account",
                  "message list 和 message remove 只接受 --config 和 --account");
    return false;
  }
  return true;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, const Words& words,
                                    std::string& error) {
  Options options;
  bool haveTo = false;
  std::size_t first = 0;
  if (!args.empty() && args[0] == "message") {
    if (!ReadMessageAction(args, options, words, error)) return std::nullopt;
    // The loop starts after "message list" (2 words) or "message save|remove NAME" (3 words).
    first = options.messageAction == MessageAction::kList ? 2 : 3;
  }
  for (std::size_t i = first; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // Only names starting with "--" are split, and at the first '=': "--set=k=v" gives name
    // "--set" and value "k=v". "-h" is never split.
    if (name.starts_with("--")) {
      if (const std::size_t equals = name.find('='); equals != std::string::npos) {
        inlineValue = name.substr(equals + 1);
        name.resize(equals);
      }
    }
    // Marks a flag as true and rejects an inline value such as "--dry-run=1". Giving the same flag
    // twice is allowed.
    const auto flag = [&](bool& target) {
      if (inlineValue) {
        error = name + words(" takes no value", " 不带值");
        return false;
      }
      target = true;
      return true;
    };
    // An inline value is used even when empty, and the checks below then refuse it. Otherwise the
    // next argument is consumed, even one starting with "--", and i advances so it is not read
    // again as an option.
    const auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 >= args.size()) {
        error = name + words(" needs a value", " 需要一个值");
        return std::nullopt;
      }
      return args[++i];
    };
    if (name == "--help" || name == "-h") {
      if (!flag(options.help)) return std::nullopt;
    } else if (name == "--version") {
      if (!flag(options.version)) return std::nullopt;
    } else if (name == "--dry-run") {
      if (!flag(options.dryRun)) return std::nullopt;
    } else if (name == "--skip-problems") {
      if (!flag(options.skipProblems)) return std::nullopt;
    } else if (name == "--yes") {
      if (!flag(options.yes)) return std::nullopt;
    } else if (name == "--json") {
      if (!flag(options.json)) return std::nullopt;
    } else if (name == "--include-no-reply") {
      if (!flag(options.includeNoReply)) return std::nullopt;
    } else if (name == "--template" || name == "--template-title") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      // --template and --template-title share one slot: a second one of either kind is an error,
      // as is an empty value.
      if (v->empty() || options.templateId || options.templateTitle) {
        error = words("give one template: --template ID or --template-title TITLE",
                      "只能指定一个模板：--template ID 或 --template-title 标题");
        return std::nullopt;
      }
      (name == "--template" ? options.templateId : options.templateTitle) = *v;
    } else if (name == "--set") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      // The split is at the first '=', so the value may hold '=' or be empty ("k=" is kept), but
      // an empty key ("=v") is refused. Pairs keep the order given.
      const std::size_t equals = v->find('=');
      if (equals == std::string::npos || equals == 0) {
        error = words("--set takes KEY=VALUE: ", "--set 的格式是 键=值：") + *v;
        return std::nullopt;
      }
      options.values.emplace_back(v->substr(0, equals), v->substr(equals + 1));
    } else if (name == "--to") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      // The value is consumed before the repeat test, so the error names the repeat rather than a
      // missing value.
      if (haveTo) {
        error = words("give --to once", "--to 只能给一次");
        return std::nullopt;
      }
      // On failure ReadRecipients may already have changed `options`, but parsing stops here.
      if (!ReadRecipients(*v, options)) {
        error = words("--to takes all, tag:NAME, file:PATH or openid:ID[,ID...]: ",
                      "--to 的值是 all、tag:标签名、file:文件路径 或 openid:ID[,ID...]：") +
                *v;
        return std::nullopt;
      }
      haveTo = true;
    } else if (name == "--sheet") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        error = words("--sheet needs a sheet's name", "--sheet 需要一个工作表名");
        return std::nullopt;
      }
      options.sheet = *v;
    } else if (name == "--openid-column") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        error = name + words(" needs a column's name", " 需要一个列名");
        return std::nullopt;
      }
      options.openidColumn = *v;
    } else if (name == "--message") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      // One saved message only; a second --message is an error, not an override.
      if (v->empty() || options.message) {
        error = words("give one saved message: --message NAME", "只能指定一条保存的消息：--message 名称");
        return std::nullopt;
      }
      options.message = *v;
    } else if (name == "--account") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        error = name + words(" needs an account's name", " 需要一个账号名");
        return std::nullopt;
      }
      options.account = *v;
    } else if (name == "--config" || name == "--record" || name == "--problems" || name == "--export" ||
               name == "--resume") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        error = name + words(" needs a path", " 需要一个路径");
        return std::nullopt;
      }
      (name == "--config"   ? options.config
       : name == "--record" ? options.record
       : name == "--export" ? options.exportPath
       : name == "--resume" ? options.resume
                            : options.problems) = *v;
    } else if (name == "--connections") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      int n = 0;
      // from_chars must consume the whole text, so "4x", " 4" and "+4" are refused, and a value
      // too large for int fails through ec. The limit is account::kMaxPushConnections.
      const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
      if (ec != std::errc() || end != v->data() + v->size() || n < 1 || n > account::kMaxPushConnections) {
        error =
            words("--connections takes a number from 1 to 32: ", "--connections 的值是 1 到 32 的整数：") +
            *v;
        return std::nullopt;
      }
      options.connections = n;
    } else {
      // Shows args[i], the argument as typed including any "=value".
      error = words("unknown option: ", "不认识的选项：") + args[i];
      return std::nullopt;
    }
  }
  // --help or --version returns before every cross-option rule, so they succeed even beside
  // options that would otherwise be refused.
  if (options.help || options.version) return options;
  // A message action is checked by its own rules and never reaches the push rules below.
  if (options.messageAction != MessageAction::kNone) {
    if (!CheckMessageActionOptions(options, haveTo, words, error)) return std::nullopt;
    return options;
  }
  if (options.resume) {
    // The record holds the template, the recipients and their messages.
    if (options.templateId || options.templateTitle || haveTo || !options.values.empty() || options.dryRun ||
        options.record || options.sheet || options.openidColumn || options.exportPath || options.message) {
      error = words(
          "--resume takes the template, the recipients and the messages from the record: "
          "give no --template, --template-title, --message, --set, --to, --sheet, --openid-column, --record "
          "or --dry-run",
          "--resume 从记录中取模板、接收者和消息：不能再给 --template、--template-title、--message、--set、"
          "--to、--sheet、--openid-column、--record 或 --dry-run");
      return std::nullopt;
    }
    return options;
  }
  // Reached only without --resume, so here --include-no-reply is always an error.
  if (options.includeNoReply) {
    error = words("--include-no-reply goes with --resume", "--include-no-reply 只能与 --resume 一起用");
    return std::nullopt;
  }
  if (options.exportPath && options.message) {
    error = words("--export writes the recipients and sends no message: give no --message",
                  "--export 只写出接收者，不发送消息：不能再给 --message");
    return std::nullopt;
  }
  // --export needs no template, and --message brings the template of the saved message.
  if (!options.templateId && !options.templateTitle && !options.exportPath && !options.message) {
    error = words("no template: give --template ID, --template-title TITLE or --message NAME",
                  "没有指定模板：请给出 --template ID、--template-title 标题 或 --message 名称");
    return std::nullopt;
  }
  // Both a push and --export need a --to.
  if (!haveTo) {
    error = words("no recipients: give --to all, tag:NAME, file:PATH or openid:ID[,ID...]",
                  "没有指定接收者：请给出 --to all、tag:标签名、file:文件路径 或 openid:ID[,ID...]");
    return std::nullopt;
  }
  // --sheet picks a sheet in a workbook, so it is refused unless --to is file:PATH.
  if (options.sheet && options.recipients != RecipientsKind::kFile) {
    error = words("--sheet goes with --to file:PATH", "--sheet 只能与 --to file:路径 一起使用");
    return std::nullopt;
  }
  return options;
}

std::string UsageText(const Words& words) {
  // `words` picks the English or Chinese text whole; both must describe the same options.
  return words(
      "Usage: tplpush-push --template ID | --template-title TITLE --to RECIPIENTS [options]\n"
      "       tplpush-push --message NAME --to RECIPIENTS [--set KEY=VALUE ...] [options]\n"
      "       tplpush-push --resume RECORD [--include-no-reply] [options]\n"
      "       tplpush-push message save NAME --template ID | --template-title TITLE [--set KEY=VALUE ...]\n"
      "       tplpush-push message list | message remove NAME\n"
      "       tplpush-push account add NAME --appid ID | list | remove NAME\n"
      "Sends a template message to each recipient, as the window's push does.\n"
      "\n"
      "  --template ID            the template's ID\n"
      "  --template-title TITLE   the template with this title in the account's list\n"
      "  --set KEY=VALUE          a value of the message: first, keyword1..keyword4, remark,\n"
      "                           url, or one of the template's own keys (thing2=...);\n"
      "                           ${column} takes the recipient's value (repeatable)\n"
      "  --message NAME           the saved message NAME: its template and values (--set\n"
      "                           and --template override them)\n"
      "  --to all                 every follower\n"
      "  --to tag:NAME            the followers with the tag NAME; tag:A+tag:B those with\n"
      "                           both, tag:A,tag:B those with either, -tag:C leaves out\n"
      "                           those with C (tag:A+tag:B-tag:C; \\ escapes + , -)\n"
      "  --to file:PATH           the followers of a CSV, XLSX or XLS file, with their values\n"
      "  --sheet NAME             the workbook's sheet to read (default: the first visible)\n"
      "  --to openid:ID[,ID...]   these followers\n"
      "  --openid-column NAME     the file's column of openids (default: the one named openid)\n"
      "  --account NAME           the account to push from (default: the one the window\n"
      "                           used last); see tplpush-push account --help\n"
      "  --config PATH            the settings file of the account 默认, beside which the\n"
      "                           other accounts live (default: the window's set.ini)\n"
      "  --connections N          messages in flight at once, 1 to 32\n"
      "  --dry-run                compose and check every message, send nothing\n"
      "  --skip-problems          leave out the followers whose messages have a problem\n"
      "                           and send to the others\n"
      "  --yes                    send to more than 100 followers without asking\n"
      "  --record DIR             the folder of the push's record\n"
      "  --problems FILE          write every problem found to FILE (the first 20 are printed)\n"
      "  --export PATH            write the recipients (openid, remark, tags, values) to an\n"
      "                           .xlsx or .csv file instead of pushing; needs no template\n"
      "  --resume RECORD          continue the push of RECORD: its messages again to those\n"
      "                           with no outcome or not sent, appended to RECORD\n"
      "  --include-no-reply       with --resume, also to those that got no reply\n"
      "                           (their message may have arrived)\n"
      "  --json                   the summary as a JSON object\n"
      "  --help, --version\n"
      "\n"
      "Saved messages are files in the folder 消息 beside the settings file; the window's\n"
      "\"保存消息…\" saves there too. message save replaces a message of the same name.\n"
      "\n"
      "Exit status: 0 every message accepted, 1 some refused or not sent (or problems\n"
      "found before sending, or followers skipped), 2 stopped (quota, token, platform unreachable, a "
      "settings\n"
      "file that is no regular file or larger than 1 MiB), 64 usage or an unknown saved message.\n",
      "用法：tplpush-push --template ID | --template-title 标题 --to 接收者 [选项]\n"
      "      tplpush-push --message 名称 --to 接收者 [--set 键=值 ...] [选项]\n"
      "      tplpush-push --resume 记录 [--include-no-reply] [选项]\n"
      "      tplpush-push message save 名称 --template ID | --template-title 标题 [--set 键=值 ...]\n"
      "      tplpush-push message list | message remove 名称\n"
      "      tplpush-push account add 账号名 --appid ID | list | remove 账号名\n"
      "向每个接收者发送一条模板消息，与窗口的推送相同。\n"
      "\n"
      "  --template ID            模板ID\n"
      "  --template-title 标题    账号模板列表中此标题的模板\n"
      "  --set 键=值              消息的值：first、keyword1..keyword4、remark、url，\n"
      "                           或模板自己的键（thing2=...）；${列名} 取接收者的值（可重复）\n"
      "  --message 名称           保存的消息：用它的模板和值（--set、--template 可以改写）\n"
      "  --to all                 全部粉丝\n"
      "  --to tag:标签名          带此标签的粉丝；tag:甲+tag:乙 两个都有的，tag:甲,tag:乙\n"
      "                           有其一的，-tag:丙 不要有丙的（tag:甲+tag:乙-tag:丙；\\ 转义 + , -）\n"
      "  --to file:路径           CSV、XLSX 或 XLS 文件中的粉丝及其值\n"
      "  --sheet 工作表名         读工作簿里的这张表（默认：第一张可见的表）\n"
      "  --to openid:ID[,ID...]   这些粉丝\n"
      "  --openid-column 列名     文件中存放 openid 的列（默认：名为 openid 的列）\n"
      "  --account 账号名         从这个账号推送（默认：窗口上次使用的账号）；\n"
      "                           见 tplpush-push account --help\n"
      "  --config 路径            账号“默认”的设置文件，其余账号在它旁边\n"
      "                           （默认：窗口使用的 set.ini）\n"
      "  --connections N          同时发送的消息数，1 到 32\n"
      "  --dry-run                组成并检查每条消息，不发送\n"
      "  --skip-problems          跳过消息有问题的粉丝，发给其余的粉丝\n"
      "  --yes                    无需确认即向 100 个以上粉丝发送\n"
      "  --record 目录            推送记录的目录\n"
      "  --problems 文件          把发现的全部问题写入文件（屏幕上只列出前 20 个）\n"
      "  --export 路径            不推送，把接收者（openid、备注、标签、值）写入 .xlsx 或 .csv 文件；\n"
      "                           无需指定模板\n"
      "  --resume 记录            继续这次推送：同样的消息发给没有结果或未发送的粉丝，\n"
      "                           结果接着写进这份记录\n"
      "  --include-no-reply       与 --resume 一起：也发给无应答的粉丝（消息可能已送达）\n"
      "  --json                   以 JSON 对象输出汇总\n"
      "  --help, --version\n"
      "\n"
      "保存的消息是设置文件旁“消息”目录里的文件，窗口的“保存消息…”也存在那里；\n"
      "message save 会替换同名的消息。\n"
      "\n"
      "退出状态：0 全部成功，1 有被拒绝或未发送的消息（或发送前发现问题、跳过了粉丝），\n"
      "2 中途停止（额度用完、token 失效、平台无法连接，或设置文件不是普通文件、大于 1 MiB），\n"
      "64 用法错误或没有这条保存的消息。\n");
}

}  // namespace tplpush::push
