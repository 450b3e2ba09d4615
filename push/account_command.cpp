/*
 * Decides which account's settings file a push uses, and carries out the account add, list and
 * remove verbs given on the command line. RunAccountCommand parses the options and positional
 * words, then hands off to Add or Remove, which check the name, the addresses and the CA file
 * before changing the store, and write each failure to io.err together with an exit status. Names
 * arrive as UTF-8 and become program text through ProgramText, which refuses any text that does
 * not survive the round trip. Every message is built with words(), which picks its English or
 * Chinese form.
 */
#include "push/account_command.h"

#include <unistd.h>

#include "push/push_command.h"
#include "store/accounts.h"
#include "store/settings_file.h"
#include "text/encoding.h"

namespace tplpush::push {

namespace {

// A UTF-8 argument as program text; nullopt when it is no valid UTF-8 (it
// would not come back as typed).
std::optional<Text> ProgramText(const std::string& utf8) {
  // Converting to program text and back must give the same bytes; any name for which it does not
  // is refused, rather than stored under a different spelling.
  const Text converted = text::Utf8ToGbk(utf8);
  if (text::GbkToUtf8(converted) != utf8) return std::nullopt;
  return converted;
}

// The accounts beside `base`, one a line, for a message.
std::string AccountLines(const std::string& base) {
  std::string lines;
  // Each name is indented by two spaces and ends with a line break, so a message holding at least
  // one account ends with '\n'.
  for (const Text& name : store::ListAccounts(base)) lines += "  " + text::GbkToUtf8(name) + "\n";
  return lines;
}

std::string NoSuchAccount(const std::string& name, const std::string& base, const Words& words) {
  return words("no account ", "没有账号 ") + name + words("; the accounts are:\n", "；现有账号：\n") +
         AccountLines(base);
}

// The English texts are spelled out here. For Chinese, the store's own fault text is used, and the
// name follows it except for the control, not-text and empty faults, which the English texts also
// give without the name.
std::string BadName(const std::string& name, store::AccountNameFault fault, const Words& words) {
  if (!words.chinese) {
    switch (fault) {
      case store::AccountNameFault::kEmpty:
        return "an account's name cannot be empty";
      case store::AccountNameFault::kDots:
        return "an account's name cannot start with '.': " + name;
      case store::AccountNameFault::kSlash:
        return "an account's name cannot hold '/': " + name;
      case store::AccountNameFault::kControl:
        return "an account's name cannot hold control characters";
      case store::AccountNameFault::kTooLong:
        return "an account's name has at most 40 characters: " + name;
      case store::AccountNameFault::kNotText:
        return "an account's name must be valid UTF-8 text";
      case store::AccountNameFault::kReserved:
        return "默认 is the account of the settings file itself";
      case store::AccountNameFault::kNone:
        break;
    }
    // kNone yields the empty text.
    return {};
  }
  const Text said = store::AccountNameFaultText(fault);
  return text::GbkToUtf8(said) + (fault == store::AccountNameFault::kControl ||
                                          fault == store::AccountNameFault::kNotText ||
                                          fault == store::AccountNameFault::kEmpty
                                      ? std::string()
                                      : "：" + name);
}

bool IsAddress(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

int Fail(AccountCommandIo& io, const std::string& line, int status) {
  io.err << "tplpush-push: " << line << "\n";
  return status;
}

struct AddArguments {
  std::string name;
  std::string appId;
  std::optional<std::string> relay;
  std::optional<std::string> api;
  std::optional<std::string> ca;
};

// Every check comes before anything is read or written: the name (a name that is not valid UTF-8
// becomes kNotText), the reserved default name, both addresses, whether the CA file can be read,
// and whether the account exists. Only then is the secret read, so a refused command leaves
// standard input unread.
int Add(const std::string& base, const AddArguments& a, const Words& words, AccountCommandIo& io) {
  const std::optional<Text> name = ProgramText(a.name);
  const store::AccountNameFault fault =
      name ? store::CheckAccountName(*name) : store::AccountNameFault::kNotText;
  // This runs before the name check, so the default name is reported as an existing account
  // (status kExitSomeFailed) rather than as a bad name.
  if (name && *name == store::DefaultAccountName())
    return Fail(io, words("the account 默认 exists already", "账号“默认”已经存在"), kExitSomeFailed);
  if (fault != store::AccountNameFault::kNone) return Fail(io, BadName(a.name, fault, words), kExitUsage);
  for (const std::optional<std::string>* url : {&a.relay, &a.api})
    if (*url && !IsAddress(**url))
      return Fail(
          io,
          words("an address starts with http:// or https://: ", "地址须以 http:// 或 https:// 开头：") +
              **url,
          kExitUsage);
  if (a.ca && ::access(a.ca->c_str(), R_OK) != 0)
    return Fail(io, words("cannot read the CA file ", "无法读取 CA 证书文件 ") + *a.ca, kExitUsage);
  // name holds a value here, since a missing one gave kNotText and returned above.
  if (store::AccountExists(base, *name))
    return Fail(io, words("the account exists already: ", "账号已经存在：") + a.name, kExitSomeFailed);
  // An empty first line counts as no secret.
  const std::optional<std::string> secret = io.readSecret();
  if (!secret || secret->empty())
    return Fail(io,
                words("no AppSecret: give it on standard input (one line)",
                      "没有 AppSecret：请从标准输入给出（一行）"),
                kExitUsage);

  // AddAccount can still report kExists when the account appeared after the check above; that gets
  // the same message and status.
  switch (store::AddAccount(base, *name)) {
    case store::AccountChange::kDone:
      break;
    case store::AccountChange::kExists:
      return Fail(io, words("the account exists already: ", "账号已经存在：") + a.name, kExitSomeFailed);
    default:
      return Fail(io, words("cannot make the account's folder beside ", "无法在此处建立账号的目录：") + base,
                  kExitStopped);
  }
  const std::string path = store::AccountSettingsPath(base, *name);
  using store::SettingsFile;
  // The && chain stops at the first write that fails. Any failure removes the new account folder,
  // so no account is left without its secret or AppId; the result of that removal is not checked.
  bool written = SettingsFile::WriteSecretAt(path, "Secret", "secret", text::Utf8ToGbk(*secret)) &&
                 SettingsFile::WriteAt(path, "Appid", "appid", text::Utf8ToGbk(a.appId));
  if (a.relay) written = written && SettingsFile::WriteAt(path, "Server", "relay", text::Utf8ToGbk(*a.relay));
  if (a.api) written = written && SettingsFile::WriteAt(path, "Server", "api", text::Utf8ToGbk(*a.api));
  if (a.ca) written = written && SettingsFile::WriteAt(path, "Server", "ca", text::Utf8ToGbk(*a.ca));
  if (!written) {
    store::RemoveAccount(base, *name);
    return Fail(io, words("cannot write ", "无法写入 ") + path + words("; no account added", "；未添加账号"),
                kExitStopped);
  }
  io.out << words("added account ", "已添加账号 ") << a.name << words(": ", "：") << path << "\n";
  return kExitAllAccepted;
}

// The default account is never removed, and a name that is not valid UTF-8 is reported like an
// unknown one, together with the list of existing accounts.
int Remove(const std::string& base, const std::string& nameUtf8, const Words& words, AccountCommandIo& io) {
  const std::optional<Text> name = ProgramText(nameUtf8);
  if (name && *name == store::DefaultAccountName())
    return Fail(io,
                words("the account 默认 is the settings file itself; it is not removed",
                      "账号“默认”就是设置文件本身，不能删除"),
                kExitUsage);
  if (!name || !store::AccountExists(base, *name))
    return Fail(io, NoSuchAccount(nameUtf8, base, words), kExitUsage);
  if (store::RemoveAccount(base, *name) != store::AccountChange::kDone)
    return Fail(io, words("cannot remove the account ", "无法删除账号 ") + nameUtf8, kExitStopped);
  io.out << words("removed account ", "已删除账号 ") << nameUtf8 << "\n";
  return kExitAllAccepted;
}

}  // namespace

std::string BaseSettingsPath(const std::optional<std::string>& config) {
  return config ? *config : store::SettingsFile::BasePath();
}

std::optional<std::string> PushSettingsPath(const Options& options, const Words& words, std::string& error) {
  const std::string base = BaseSettingsPath(options.config);
  if (!options.account) {
    // The account the window used last, unless it was removed since: then
    // no other account's settings stand in for it.
    const Text current = store::CurrentAccount(base);
    if (store::AccountExists(base, current)) return store::AccountSettingsPath(base, current);
    error = words("the account the window used last no longer exists: give --account NAME. ",
                  "窗口上次使用的账号已不存在：请用 --account 指定账号。") +
            NoSuchAccount(text::GbkToUtf8(current), base, words);
    // NoSuchAccount ends with a line break after the last account it lists; it is dropped so that
    // the error text ends without one.
    if (!error.empty() && error.back() == '\n') error.pop_back();
    return std::nullopt;
  }
  // An --account name that is not valid UTF-8 is reported like an unknown account.
  const std::optional<Text> name = ProgramText(*options.account);
  if (!name || !store::AccountExists(base, *name)) {
    error = NoSuchAccount(*options.account, base, words);
    if (!error.empty() && error.back() == '\n') error.pop_back();
    return std::nullopt;
  }
  return store::AccountSettingsPath(base, *name);
}

// Options may come before, between or after the positional words. Only a "--" option can carry
// "=value"; any other option takes the next argument as its value, even one starting with '-'.
int RunAccountCommand(const std::vector<std::string>& args, const Words& words, AccountCommandIo& io) {
  std::optional<std::string> config;
  std::vector<std::string> positional;  // the verb and the name, in order
  AddArguments add;
  bool haveAppId = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    std::optional<std::string> inlineValue;
    if (option.starts_with("--")) {
      if (const std::size_t equals = option.find('='); equals != std::string::npos) {
        inlineValue = option.substr(equals + 1);
        option.resize(equals);
      }
    }
    // "--help=x" also counts as --help once the inline value is split off. An earlier bad option
    // still fails first; otherwise the usage is printed and the status is kExitAllAccepted.
    if (option == "--help" || option == "-h") {
      io.out << AccountUsageText(words);
      return kExitAllAccepted;
    }
    // A lone "-" and any word not starting with '-' count as positional.
    if (!option.starts_with("-") || option == "-") {
      positional.push_back(args[i]);
      continue;
    }
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      // An option given last with no value after it fails here.
      return Fail(io, option + words(" needs a value", " 需要一个值"), kExitUsage);
    }
    // --config and --appid refuse an empty value and fall through to the error below. --relay,
    // --api and --ca accept one, which Add then refuses, as an address without the http prefix or
    // as a CA file that cannot be read.
    if (option == "--config" && !value.empty()) {
      config = value;
    } else if (option == "--appid" && !value.empty()) {
      add.appId = value;
      haveAppId = true;
    } else if (option == "--relay") {
      add.relay = value;
    } else if (option == "--api") {
      add.api = value;
    } else if (option == "--ca") {
      add.ca = value;
    } else {
      return Fail(io, words("unknown option or empty value: ", "不认识的选项或空值：") + args[i], kExitUsage);
    }
  }
  const std::string base = BaseSettingsPath(config);
  const std::string verb = positional.empty() ? std::string() : positional.front();
  // The add-only options turn list and remove into usage errors, so "list --relay x" is refused.
  const bool addOnly = haveAppId || add.relay || add.api || add.ca;
  if (verb == "list" && positional.size() == 1 && !addOnly) {
    for (const Text& name : store::ListAccounts(base)) io.out << text::GbkToUtf8(name) << "\n";
    return kExitAllAccepted;
  }
  if (verb == "remove" && positional.size() == 2 && !addOnly) return Remove(base, positional[1], words, io);
  // add takes exactly one name; a second name falls through to the usage message.
  if (verb == "add" && positional.size() == 2) {
    if (!haveAppId || add.appId.empty())
      return Fail(io, words("account add needs --appid ID", "account add 需要 --appid ID"), kExitUsage);
    add.name = positional[1];
    return Add(base, add, words, io);
  }
  return Fail(io,
              words("use: account add NAME --appid ID [--relay URL] [--api URL] [--ca FILE], "
                    "account list, account remove NAME",
                    "用法：account add 账号名 --appid ID [--relay 地址] [--api 地址] [--ca 文件]、"
                    "account list、account remove 账号名"),
              kExitUsage);
}

// Printed for --help or -h given among the account arguments.
std::string AccountUsageText(const Words& words) {
  return words(
      "Usage: tplpush-push account add NAME --appid ID [--relay URL] [--api URL] [--ca FILE]\n"
      "       tplpush-push account list\n"
      "       tplpush-push account remove NAME\n"
      "Makes, lists and removes the accounts the window and tplpush-push push from.\n"
      "\n"
      "  add NAME      a new account: its AppId, and its AppSecret read from standard\n"
      "                input (one line; never give it as an argument)\n"
      "  --relay URL   the token relay's address for this account\n"
      "  --api URL     the platform API's address for this account\n"
      "  --ca FILE     extra certificate authorities (PEM) for this account\n"
      "  list          the accounts, 默认 first\n"
      "  remove NAME   the account with its settings, records and messages\n"
      "  --config PATH the settings file of the account 默认 (default: the window's\n"
      "                set.ini); the other accounts are in 账号/NAME/ beside it\n"
      "\n"
      "Exit status: 0 done, 1 the account exists already, 2 the settings could not be\n"
      "written, 64 usage (an unknown or bad name, no AppId or AppSecret).\n",
      "用法：tplpush-push account add 账号名 --appid ID [--relay 地址] [--api 地址] [--ca 文件]\n"
      "      tplpush-push account list\n"
      "      tplpush-push account remove 账号名\n"
      "添加、列出、删除窗口和 tplpush-push 使用的账号。\n"
      "\n"
      "  add 账号名     新账号：它的 AppId，AppSecret 从标准输入读取\n"
      "                 （一行；不要写在命令行参数里）\n"
      "  --relay 地址   这个账号的 token 中转服务器地址\n"
      "  --api 地址     这个账号的平台接口地址\n"
      "  --ca 文件      这个账号额外信任的 CA 证书（PEM）\n"
      "  list           列出账号，“默认”在最前\n"
      "  remove 账号名  删除账号及其设置、推送记录和消息\n"
      "  --config 路径  账号“默认”的设置文件（默认：窗口使用的 set.ini）；\n"
      "                 其余账号在它旁边的 账号/账号名/ 目录里\n"
      "\n"
      "退出状态：0 完成，1 账号已存在，2 无法写入设置，64 用法错误（账号名不存在或不合规、\n"
      "没有 AppId 或 AppSecret）。\n");
}

}  // namespace tplpush::push
