#pragma once
// Several accounts beside one set.ini. The account "默认" is the set.ini
// itself (the base file: SettingsFile::BasePath() or the file a command is
// given), with its "推送记录" beside it; any other account NAME has a folder
// of its own, "账号/NAME/" beside the base file, holding a set.ini of the
// same format and its own records and messages beside that. Which account
// the window used last is kept in the base file ([账号] 当前); a missing or
// unknown one reads as "默认". The base file never moves.
//
// Names are program text (GB18030); on the disk they are UTF-8 folder
// names. A name is checked before it names a path, so no name can reach
// outside "账号/".
#include <string>
#include <vector>

#include "text/types.h"

namespace tplpush::store {

// "默认", as program text.
Text DefaultAccountName();

// Why a name cannot name a new account.
enum class AccountNameFault {
  kNone,
  kEmpty,
  kDots,      // ".", "..", or any name starting with '.' (kept for the tool's own work)
  kSlash,     // holds '/'
  kControl,   // holds NUL or another control character (C0, DEL, C1)
  kTooLong,   // more than kAccountNameMaxCharacters characters
  kNotText,   // not text the program can keep (no valid GB18030)
  kReserved,  // "默认": the base file's account
};

inline constexpr std::size_t kAccountNameMaxCharacters = 40;

AccountNameFault CheckAccountName(const Text& name);

// The fault said in a sentence (program text).
Text AccountNameFaultText(AccountNameFault fault);

// The folder "账号" beside the base file.
std::string AccountsFolder(const std::string& basePath);

// The set.ini of account `name`: `basePath` for "默认", the file in the
// account's folder for another good name, "" for a name CheckAccountName
// refuses. The file need not exist.
std::string AccountSettingsPath(const std::string& basePath, const Text& name);

// "默认" first, then each account folder under "账号/" (a folder or a link
// to one, whose name is a good name), in the order of their UTF-8 names.
std::vector<Text> ListAccounts(const std::string& basePath);

// "默认", or a good name whose folder exists.
bool AccountExists(const std::string& basePath, const Text& name);

// The account the base file names as the last one used; "默认" when it
// names none or a name no account can have. It may be one removed since:
// its set.ini then does not exist, and nothing falls back to another
// account's settings (AccountExists tells).
Text CurrentAccount(const std::string& basePath);

// Makes `name` the account the base file names as the last one used. False
// when it does not exist or the base file cannot be written.
bool SetCurrentAccount(const std::string& basePath, const Text& name);

// The set.ini of CurrentAccount: what every reader and writer of the
// settings uses when no account is named.
std::string CurrentSettingsPath(const std::string& basePath);

enum class AccountChange {
  kDone,
  kBadName,    // CheckAccountName refuses the (new) name
  kExists,     // an account of that name exists already
  kMissing,    // no account of that name
  kIsDefault,  // "默认" is the base file: it is neither renamed nor removed
  kFailed,     // the file system said no (errno tells)
};

// A new, empty account: its folder (and "账号/" when missing), both
// readable, writable and searchable by the owner only.
AccountChange AddAccount(const std::string& basePath, const Text& name);

// Renames the account's folder, with everything in it; when it was the
// current account, the base file names the new name.
AccountChange RenameAccount(const std::string& basePath, const Text& from, const Text& to);

// Removes the account's folder and everything in it (settings, records,
// messages); symbolic links inside are removed, never followed. The folder
// first leaves the list in one step (renamed to a hidden name), so a removal
// cut short leaves no half account behind. The base file still names it
// when it was the current one: a window showing it keeps writing to its
// own (missing) place, never into another account's set.ini.
AccountChange RemoveAccount(const std::string& basePath, const Text& name);

}  // namespace tplpush::store
