#pragma once
// The command line of tplpush-push, read into data: no file is opened and
// nothing is asked of the platform here.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "push/words.h"

namespace tplpush::push {

// Who the messages go to (--to).
enum class RecipientsKind {
  kAll,      // every follower of the account
  kTag,      // the followers of the tag named `to`
  kFile,     // the followers of the CSV, XLSX or XLS file at `to`
  kOpenids,  // the openids listed in `openids`
};

// `tplpush-push message ...`: the account's saved messages.
enum class MessageAction {
  kNone,    // a push (or --resume, --export)
  kSave,    // message save NAME --template ... [--set ...]
  kList,    // message list
  kRemove,  // message remove NAME
};

struct Options {
  std::optional<std::string> templateId;     // --template
  std::optional<std::string> templateTitle;  // --template-title
  // --set KEY=VALUE in the order given (UTF-8, as typed).
  std::vector<std::pair<std::string, std::string>> values;
  RecipientsKind recipients = RecipientsKind::kAll;
  std::string to;                           // the tag's name or the file's path
  std::vector<std::string> openids;         // kOpenids
  std::optional<std::string> sheet;         // --sheet: the workbook's sheet to read (kFile)
  std::optional<std::string> openidColumn;  // --openid-column: the file's openid column (UTF-8)
  std::optional<std::string> config;        // --config: the settings file (the account 默认's)
  std::optional<std::string> account;       // --account: the account's name (UTF-8)
  std::optional<int> connections;           // --connections, 1 .. 32
  std::optional<std::string> record;        // --record: the records' folder
  std::optional<std::string> problems;      // --problems: where every problem found is written
  std::optional<std::string> exportPath;    // --export: the recipients to this file instead of a push
  std::optional<std::string> resume;        // --resume: the record of the push to continue
  std::optional<std::string> message;       // --message: the saved message to push (UTF-8)
  MessageAction messageAction = MessageAction::kNone;
  std::string messageName;      // the message that save and remove name (UTF-8)
  bool includeNoReply = false;  // --include-no-reply: a continue also sends to those with no reply
  bool dryRun = false;
  bool skipProblems = false;  // --skip-problems: send to the followers without problems
  bool yes = false;
  bool json = false;
  bool help = false;
  bool version = false;
};

// The options of `args` (the arguments after the program's name), or nullopt
// with `error` saying what is wrong. --help and --version need nothing else;
// otherwise one template (by ID or title, or a saved message) and one --to
// are required, or --resume without either. "message save NAME", "message
// list" and "message remove NAME" first take the saved messages' options.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, const Words& words,
                                    std::string& error);

// The text --help prints.
std::string UsageText(const Words& words);

}  // namespace tplpush::push
