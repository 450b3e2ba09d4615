#pragma once
// tplpush-push --export PATH: the recipients --to names written to a
// spreadsheet (openid, remark, tags, the file's values) instead of a push.
#include <string>

#include "account/servers.h"
#include "push/console.h"
#include "push/options.h"
#include "push/words.h"
#include "text/types.h"

namespace tplpush::push {

// The exit status: 0 written; 1 no recipients or the file could not be
// written; 2 the platform failed.
int ExportRecipients(const Options& options, const account::Servers& servers, const Text& token,
                     int connections, const Words& words, Console& console);

}  // namespace tplpush::push
