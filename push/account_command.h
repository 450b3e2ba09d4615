#pragma once
// The accounts from the command line: which account's set.ini a push uses,
// and `tplpush-push account add|list|remove`, so that a server can be set
// up by a script (store/accounts.h holds the layout on disk).
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "push/options.h"
#include "push/words.h"

namespace tplpush::push {

// The base file: --config, else the window's set.ini.
std::string BaseSettingsPath(const std::optional<std::string>& config);

// The set.ini a push reads and writes: that of --account, else of the
// account the window used last, beside the base file. nullopt, with `error`
// saying so and listing the accounts, when --account names none.
std::optional<std::string> PushSettingsPath(const Options& options, const Words& words, std::string& error);

struct AccountCommandIo {
  std::ostream& out;
  std::ostream& err;
  // The AppSecret, read from standard input (its first line, without the
  // line break); nullopt when there is none to read.
  std::function<std::optional<std::string>()> readSecret;
};

// `tplpush-push account ...`, `args` being what follows "account". Exit
// status: 0 done, 1 refused (the account exists already), 2 the settings
// could not be written, 64 usage (an unknown or bad name, no AppId, an
// empty AppSecret, an address that is no http:// or https://).
int RunAccountCommand(const std::vector<std::string>& args, const Words& words, AccountCommandIo& io);

// The text `tplpush-push account --help` prints.
std::string AccountUsageText(const Words& words);

}  // namespace tplpush::push
