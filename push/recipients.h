#pragma once
// The followers a push goes to, as --to names them, with the values their
// messages' placeholders draw on.
#include <optional>
#include <string>
#include <vector>

#include "account/endpoints.h"
#include "account/placeholders.h"
#include "push/options.h"
#include "push/words.h"

namespace tplpush::push {

struct Recipients {
  std::vector<Text> columns{};                        // the file's value columns (program text)
  std::vector<account::RecipientValues> followers{};  // numbered from 1, in order
  std::vector<std::string> warnings{};                // rows of a file left out, UTF-8
  std::optional<std::string> error{};  // why there are none to send to (UTF-8); the push cannot go
  bool platformFailed = false;         // the error came from the platform (stops the push, exit 2)
};

// Puts each follower's remark in (for the placeholder ${备注} and the
// record), asking the platform in batches over `connections` connections.
// nullopt when done; otherwise why not (UTF-8).
std::optional<std::string> FetchRemarks(Recipients& recipients, const account::Servers& servers,
                                        const Text& token, int connections, const Words& words);

Recipients ResolveRecipients(const Options& options, const account::Servers& servers, const Text& token,
                             const Words& words);

}  // namespace tplpush::push
