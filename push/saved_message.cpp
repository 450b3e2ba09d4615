/*
 * Carries out the message subcommands and loads a saved message into a push's options.
 * RunMessageCommand lists the folder beside the settings file. For save and remove it first checks
 * the name, then saves through SaveMessage or removes, and turns each store outcome into an exit
 * status and a UTF-8 line on the console. WithSavedMessage reads the named file and returns a copy
 * of the options: the file supplies the template only when the command line gave none, and the
 * file's values come before those of --set. Message files hold program text, so values and
 * template fields pass through text::Utf8ToGbk when saved and text::GbkToUtf8 when loaded.
 */
#include "push/saved_message.h"

#include "push/push_command.h"
#include "push/settings_refusal.h"
#include "store/settings_file.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::push {

namespace {

// Prints the line after the command's prefix on the error stream and hands back `status`, so a
// caller can print and return in one statement.
int Fail(Console& console, const std::string& line, int status) {
  console.err << "tplpush-push: " << line << "\n";
  return status;
}

// The names there are, for a name that is not one of them.
std::string NamesLine(const std::string& folder, const Words& words) {
  const std::vector<std::string> names = store::ListSavedMessages(folder);
  // With nothing saved, the line names the folder instead, so the user sees where the lookup went.
  if (names.empty()) return words("no messages are saved in ", "还没有保存的消息：") + folder;
  std::string line = words("saved messages: ", "保存的消息：");
  // No separator goes before the first name; names a and b give "saved messages: a, b".
  for (std::size_t i = 0; i < names.size(); ++i) line += (i ? words(", ", "、") : "") + names[i];
  return line;
}

// Two lines go to the error stream, the unknown name and then the saved names; the result is
// always kExitUsage.
int UnknownName(Console& console, const std::string& name, const std::string& folder, const Words& words) {
  Fail(console, words("no saved message named ", "没有这条保存的消息：") + name, kExitUsage);
  console.err << NamesLine(folder, words) << "\n";
  return kExitUsage;
}

// Builds a message file from --template or --template-title and the --set values, then writes it
// into the folder beside the settings file.
int SaveMessage(const Options& options, const std::string& settingsPath, const Words& words,
                Console& console) {
  store::MessageFile message;
  // A given ID is only converted to program text; no settings are read on this path.
  if (options.templateId) {
    message.templateId = text::Utf8ToGbk(*options.templateId);
  } else {
    // The ID from the template list the settings keep, as the window's
    // chooser has it; a title the list does not hold yet is kept alone and
    // looked up in the account's list when the message is pushed.
    if (const std::optional<std::string> refused = SettingsRefusal(settingsPath, words))
      return Fail(console, *refused, kExitStopped);
    // The converted title is kept in the file and is also the key that ReadAt looks up in the
    // settings' template list.
    message.templateTitle = text::Utf8ToGbk(*options.templateTitle);
    message.templateId =
        store::SettingsFile::ReadAt(settingsPath, text::Literal("模板列表"), message.templateTitle);
  }
  // Pairs are checked and set in command-line order; the first name the store rejects returns
  // kExitUsage before anything is written.
  for (const auto& [key, value] : options.values) {
    const Text name = key;
    if (!store::IsMessageValueName(name))
      return Fail(console,
                  words("not a value's name: ", "不是值的名称：") + key +
                      words(" (first, keyword1..keyword4, remark, url or a template's key such as thing2)",
                            "（应是 first、keyword1..keyword4、remark、url 或模板的键，如 thing2）"),
                  kExitUsage);
    message.Set(name, text::Utf8ToGbk(value));
  }
  const std::string folder = store::SavedMessageFolder(settingsPath);
  // This read only chooses between "saved" and "replaced". Since only `missing` is tested, a file
  // that exists but does not parse still counts as replaced.
  const bool replacing = !store::ReadSavedMessage(folder, options.messageName).missing;
  // A failed write exits with kExitSomeFailed, not a usage status.
  if (!store::WriteSavedMessage(folder, options.messageName, message))
    return Fail(console, words("cannot write the message into ", "无法把消息写入 ") + folder,
                kExitSomeFailed);
  console.out << (replacing ? words("replaced ", "已替换 ") : words("saved ", "已保存 "))
              << options.messageName << "\n";
  return kExitAllAccepted;
}

}  // namespace

// kNone falls through to the empty string; RunMessageCommand calls this only after ruling kNone
// out.
std::string NameFaultWords(store::MessageNameFault fault, const Words& words) {
  using store::MessageNameFault;
  switch (fault) {
    case MessageNameFault::kNone:
      break;
    case MessageNameFault::kEmpty:
      return words("the name is empty", "名称是空的");
    case MessageNameFault::kTooLong:
      return words("the name is longer than 64 characters", "名称超过 64 个字符");
    case MessageNameFault::kNotUtf8:
      return words("the name is not UTF-8", "名称不是 UTF-8 文字");
    case MessageNameFault::kControl:
      return words("the name holds a control character", "名称里有控制字符");
    case MessageNameFault::kSlash:
      return words("the name holds \"/\" or \"\\\"", "名称里不能有“/”或“\\”");
    case MessageNameFault::kLeadingDot:
      return words("the name starts with \".\"", "名称不能以“.”开头");
    case MessageNameFault::kOuterBlank:
      return words("the name starts or ends with a blank", "名称的开头或结尾是空格");
  }
  return {};
}

std::string FileErrorWords(const store::MessageFileError& error, const Words& words) {
  using store::MessageFault;
  std::string what;
  switch (error.fault) {
    case MessageFault::kNotUtf8:
      what = words("bytes that are not UTF-8", "不是 UTF-8 的字节");
      break;
    case MessageFault::kNotALine:
      what = words("neither [section] nor NAME=VALUE", "既不是 [节] 也不是 名称=值");
      break;
    case MessageFault::kUnknownSection:
      what = words("a section other than [消息] and [值]", "除 [消息] 和 [值] 以外的节");
      break;
    case MessageFault::kOutsideSection:
      what = words("a value before [消息] or [值]", "在 [消息] 或 [值] 之前的值");
      break;
    case MessageFault::kUnknownName:
      what = words("an unknown name", "不认识的名称");
      break;
    case MessageFault::kNameTwice:
      what = words("a name given twice", "重复的名称");
      break;
    case MessageFault::kBadEscape:
      what = words("a backslash not followed by \\, n, r or t", "反斜杠后面不是 \\、n、r 或 t");
      break;
  }
  return words("line ", "第 ") + std::to_string(error.line) + words(", column ", " 行第 ") +
         std::to_string(error.column) + words(": ", " 列：") + what;
}

int RunMessageCommand(const Options& options, const std::string& settingsPath, const Words& words,
                      Console& console) {
  const std::string folder = store::SavedMessageFolder(settingsPath);
  // list takes no name, so it skips the name check that save and remove both need.
  if (options.messageAction == MessageAction::kList) {
    for (const std::string& name : store::ListSavedMessages(folder)) console.out << name << "\n";
    return kExitAllAccepted;
  }
  if (const store::MessageNameFault fault = store::CheckMessageName(options.messageName);
      fault != store::MessageNameFault::kNone)
    return Fail(console, NameFaultWords(fault, words), kExitUsage);
  // Any other action is taken as remove.
  if (options.messageAction == MessageAction::kSave)
    return SaveMessage(options, settingsPath, words, console);

  // kMissing and kBadName both read as an unknown name and list the saved names. kTaken and
  // kFailed fall through to the generic failure with kExitSomeFailed.
  switch (store::RemoveSavedMessage(folder, options.messageName)) {
    case store::MessageChange::kDone:
      console.out << words("removed ", "已删除 ") << options.messageName << "\n";
      return kExitAllAccepted;
    case store::MessageChange::kMissing:
    case store::MessageChange::kBadName:
      return UnknownName(console, options.messageName, folder, words);
    case store::MessageChange::kTaken:
    case store::MessageChange::kFailed:
      break;
  }
  return Fail(console, words("cannot remove the message from ", "无法删除消息：") + folder, kExitSomeFailed);
}

// `options.message` must hold a name; `status` is written only on the nullopt paths.
std::optional<Options> WithSavedMessage(const Options& options, const std::string& settingsPath,
                                        const Words& words, Console& console, int& status) {
  const std::string folder = store::SavedMessageFolder(settingsPath);
  const std::string& name = *options.message;
  const store::MessageRead read = store::ReadSavedMessage(folder, name);
  if (read.missing) {
    status = UnknownName(console, name, folder, words);
    return std::nullopt;
  }
  // The file exists but did not parse; the reader's error carries the position.
  if (!read.message) {
    status = Fail(console,
                  words("the saved message ", "无法读取保存的消息 ") + name +
                      words(" cannot be read: ", "：") + FileErrorWords(read.error, words),
                  kExitSomeFailed);
    return std::nullopt;
  }
  Options with = options;
  // A template from the command line, by ID or by title, replaces the file's template entirely.
  if (!with.templateId && !with.templateTitle) {
    // The file's ID wins over its title. A file with neither yields an empty templateId.
    if (!read.message->templateId.empty() || read.message->templateTitle.empty())
      with.templateId = text::GbkToUtf8(read.message->templateId);
    else
      with.templateTitle = text::GbkToUtf8(read.message->templateTitle);
  }
  // Values from `options` are dropped and then appended after the file's. A file value first=A
  // with --set first=B gives [first=A, first=B], with --set last.
  with.values.clear();
  for (const auto& [key, value] : read.message->values) with.values.emplace_back(key, text::GbkToUtf8(value));
  with.values.insert(with.values.end(), options.values.begin(), options.values.end());
  return with;
}

}  // namespace tplpush::push
