#pragma once
// The whole push of tplpush-push: the token from the relay, the template, the
// recipients, every message composed and checked, then sent with the push
// engine and written to the record, as the window's push does.
#include <string>

#include "push/console.h"
#include "push/options.h"
#include "push/words.h"

namespace tplpush::push {

// Exit statuses.
inline constexpr int kExitAllAccepted = 0;
inline constexpr int kExitSomeFailed = 1;  // refused, not sent, no reply, or problems before sending
inline constexpr int kExitStopped = 2;     // quota used up, no token, platform unreachable, settings unusable
inline constexpr int kExitUsage = 64;      // EX_USAGE

// The settings file the command works on: that of --account, else of the
// account the window used last, beside --config or the window's set.ini
// (account_command.h); "" for an account that does not exist.
std::string CommandSettingsPath(const Options& options);

int RunPushCommand(const Options& options, const Words& words, Console& console);

}  // namespace tplpush::push
