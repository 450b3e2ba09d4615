#pragma once
// The account's saved messages from the command line: "message save",
// "message list" and "message remove", and the saved message a push names
// with --message.
#include <optional>
#include <string>

#include "push/console.h"
#include "push/options.h"
#include "push/words.h"
#include "store/message_file.h"
#include "store/saved_messages.h"

namespace tplpush::push {

// message save, list or remove at the settings file `settingsPath`; the
// exit status.
int RunMessageCommand(const Options& options, const std::string& settingsPath, const Words& words,
                      Console& console);

// `options` with the template and values of the saved message --message
// names: its template (by ID, or by title when it was saved with a title
// alone) unless --template or --template-title gives one, its
// values with those of --set after them (so that --set wins). nullopt with
// `status` set when it cannot be had: an unknown name (usage, with the names
// there are) or a file that cannot be read.
std::optional<Options> WithSavedMessage(const Options& options, const std::string& settingsPath,
                                        const Words& words, Console& console, int& status);

// Why a name cannot name a message, and why a message file was refused, in
// the command's language.
std::string NameFaultWords(store::MessageNameFault fault, const Words& words);
std::string FileErrorWords(const store::MessageFileError& error, const Words& words);

}  // namespace tplpush::push
