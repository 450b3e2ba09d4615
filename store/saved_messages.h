#pragma once
// The messages an account keeps: the one being composed, in "当前消息.txt"
// beside the account's settings file, and those saved under a name, one file
// "NAME.txt" each in the folder "消息" beside it (message_file.h gives the
// files' form). Every file is replaced whole, never rewritten in place, and
// kept private; a name can never change which file is meant.
#include <optional>
#include <string>
#include <vector>

#include "store/message_file.h"

namespace tplpush::store {

// Where the messages of the account whose settings file is `settingsPath`
// live: the folder of saved messages, and the file of the one composed.
std::string SavedMessageFolder(const std::string& settingsPath);
std::string ComposedMessagePath(const std::string& settingsPath);

// Why a name cannot name a saved message.
enum class MessageNameFault {
  kNone,
  kEmpty,
  kTooLong,     // more than kMaxMessageNameLength characters
  kNotUtf8,     // bytes that are no UTF-8
  kControl,     // a control character (NUL, a line break, U+0080..U+009F ...)
  kSlash,       // "/" or "\"
  kLeadingDot,  // "." first: ".", "..", a hidden file
  kOuterBlank,  // a blank at either end
};
inline constexpr std::size_t kMaxMessageNameLength = 64;

// The fault of the name `utf8` (as the file system and the command line
// spell it), kNone when it can name a message.
MessageNameFault CheckMessageName(const std::string& utf8);

// The names (UTF-8) of the saved messages in `folder`, sorted by their
// bytes; files that are no saved message are passed over.
std::vector<std::string> ListSavedMessages(const std::string& folder);

// What reading a message file gave.
struct MessageRead {
  std::optional<MessageFile> message;  // nullopt when it could not be had
  bool missing = false;                // no such file
  MessageFileError error{};            // when it was read but refused (not missing)
};

MessageRead ReadMessageFileAt(const std::string& path);
// The file replaced whole with `message` (owner only), its folder made when
// missing; false when it could not be written (it then stays as it was).
bool WriteMessageFileAt(const std::string& path, const MessageFile& message);

// The saved message `name` in `folder`. A name with a fault reads as missing
// and is never written.
MessageRead ReadSavedMessage(const std::string& folder, const std::string& name);
bool WriteSavedMessage(const std::string& folder, const std::string& name, const MessageFile& message);

enum class MessageChange { kDone, kMissing, kTaken, kBadName, kFailed };
// Renames `from` to `to`, never over a message that exists.
MessageChange RenameSavedMessage(const std::string& folder, const std::string& from, const std::string& to);
MessageChange RemoveSavedMessage(const std::string& folder, const std::string& name);

}  // namespace tplpush::store
