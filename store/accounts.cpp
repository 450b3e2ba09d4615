/*
 * Keeps named accounts, each with its own settings file: 默认 uses the base settings file itself,
 * and every other account is a folder named after it in a "账号" folder beside that file. Names are
 * program text and become UTF-8 folder names only once CheckAccountName accepts them. Folder names
 * map back only when they convert back unchanged and pass the same check, so listing, lookup and
 * removal agree on which folders are accounts. The current account is one key of the base file.
 * Renaming and removing move folders with renameat2 without replacing, and fall back to a check
 * and a plain rename where the file system cannot.
 */
#include "store/accounts.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "store/settings_file.h"
#include "store/settings_location.h"
#include "text/encoding.h"

namespace tplpush::store {

namespace {

constexpr char kAccountsFolderName[] = "账号";
constexpr char kSettingsFileName[] = "set.ini";
constexpr char kDefaultUtf8[] = "默认";
constexpr char kSectionUtf8[] = "账号";
constexpr char kCurrentKeyUtf8[] = "当前";

// Literals are UTF-8 in the source; this brings them into program text so they compare with names.
Text Gbk(const char* utf8) { return text::Utf8ToGbk(utf8); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A bare file name lies in "."; a file directly under the root gives "/".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a folder counts as a folder; Exists uses lstat, so even a
  // dangling link counts as taken.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsControl(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); }

// The name as UTF-8 for the file system, "" when CheckAccountName refuses it.
std::string FolderName(const Text& name) {
  if (CheckAccountName(name) != AccountNameFault::kNone) return {};
  return text::Utf16ToUtf8(text::GbkToUtf16(name));
}

std::string AccountFolder(const std::string& basePath, const std::string& folderName) {
  return AccountsFolder(basePath) + "/" + folderName;
}

// A name from the file system (UTF-8) as program text, or "" when it names
// no account: bad UTF-8, a name CheckAccountName refuses, or "默认".
Text AccountOfFolderName(const std::string& folderName) {
  const std::u16string utf16 = text::Utf8ToUtf16(folderName);
  // A folder name that does not come back byte for byte from the round trip is refused.
  if (text::Utf16ToUtf8(utf16) != folderName) return {};
  const Text name = text::Utf16ToGbk(utf16);
  return CheckAccountName(name) == AccountNameFault::kNone ? name : Text();
}

int RemoveEntry(const char* path, const struct stat*, int kind, struct FTW*) {
  const int failed = kind == FTW_DP ? ::rmdir(path) : ::unlink(path);
  // An entry already gone is not an error; any other failure returns -1 and stops the walk.
  return failed != 0 && errno != ENOENT ? -1 : 0;
}

// The tree at `path`, depth first, links removed and never followed, never
// leaving the file system it is on.
bool RemoveTree(const std::string& path) {
  return ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) == 0;
}

}  // namespace

Text DefaultAccountName() { return Gbk(kDefaultUtf8); }

AccountNameFault CheckAccountName(const Text& name) {
  if (name.empty()) return AccountNameFault::kEmpty;
  // A NUL is refused before conversion, since the folder name would end there.
  if (name.find('\0') != Text::npos) return AccountNameFault::kControl;
  const std::u16string utf16 = text::GbkToUtf16(name);
  // The round trip refuses bytes that are not GBK text, and a U+FFFD in the result is refused as
  // well.
  if (text::Utf16ToGbk(utf16) != name || utf16.find(u'\uFFFD') != std::u16string::npos)
    return AccountNameFault::kNotText;
  // This also keeps out ".", ".." and the hidden ".removing-" folders that RemoveAccount makes.
  if (name.front() == '.') return AccountNameFault::kDots;
  if (name.find('/') != Text::npos) return AccountNameFault::kSlash;
  if (std::any_of(utf16.begin(), utf16.end(), IsControl)) return AccountNameFault::kControl;
  std::size_t characters = 0;
  for (const char16_t unit : utf16)
    if (unit < 0xDC00 || unit > 0xDFFF) ++characters;  // a low surrogate ends a character already counted
  if (characters > kAccountNameMaxCharacters) return AccountNameFault::kTooLong;
  if (name == DefaultAccountName()) return AccountNameFault::kReserved;
  return AccountNameFault::kNone;
}

Text AccountNameFaultText(AccountNameFault fault) {
  switch (fault) {
    case AccountNameFault::kNone:
      return {};
    case AccountNameFault::kEmpty:
      return Gbk("账号名不能为空");
    case AccountNameFault::kDots:
      return Gbk("账号名不能以“.”开头");
    case AccountNameFault::kSlash:
      return Gbk("账号名不能含有“/”");
    case AccountNameFault::kControl:
      return Gbk("账号名不能含有控制字符");
    case AccountNameFault::kTooLong:
      return Gbk("账号名最多 40 个字");
    case AccountNameFault::kNotText:
      return Gbk("账号名含有无法识别的字符");
    case AccountNameFault::kReserved:
      return Gbk("“默认”是原有设置的账号名");
  }
  return {};
}

std::string AccountsFolder(const std::string& basePath) {
  return FolderOf(basePath) + "/" + kAccountsFolderName;
}

std::string AccountSettingsPath(const std::string& basePath, const Text& name) {
  // The default account's settings are the base file itself; a refused name gives "", which
  // callers must take as no path.
  if (name == DefaultAccountName()) return basePath;
  const std::string folderName = FolderName(name);
  if (folderName.empty()) return {};
  return AccountFolder(basePath, folderName) + "/" + kSettingsFileName;
}

std::vector<Text> ListAccounts(const std::string& basePath) {
  std::vector<std::string> folderNames;
  const std::string folder = AccountsFolder(basePath);
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string folderName = entry->d_name;
      // AccountOfFolderName refuses ".", "..", the hidden removal folders and a folder named 默认,
      // so each listed folder maps back to one valid name.
      if (!AccountOfFolderName(folderName).empty() && IsFolder(folder + "/" + folderName))
        folderNames.push_back(folderName);
    }
    ::closedir(dir);
  }
  // Sorted by UTF-8 bytes; 默认 always comes first, whether or not any folder exists.
  std::sort(folderNames.begin(), folderNames.end());
  std::vector<Text> names{DefaultAccountName()};
  for (const std::string& folderName : folderNames) names.push_back(AccountOfFolderName(folderName));
  return names;
}

bool AccountExists(const std::string& basePath, const Text& name) {
  if (name == DefaultAccountName()) return true;
  const std::string folderName = FolderName(name);
  return !folderName.empty() && IsFolder(AccountFolder(basePath, folderName));
}

Text CurrentAccount(const std::string& basePath) {
  const Text named = SettingsFile::ReadAt(basePath, Gbk(kSectionUtf8), Gbk(kCurrentKeyUtf8));
  // An empty or refused value in the file falls back to 默认, so the result is always 默认 or a name
  // CheckAccountName accepts.
  if (CheckAccountName(named) != AccountNameFault::kNone) return DefaultAccountName();
  return named;
}

bool SetCurrentAccount(const std::string& basePath, const Text& name) {
  if (!AccountExists(basePath, name)) return false;
  const Text named = SettingsFile::ReadAt(basePath, Gbk(kSectionUtf8), Gbk(kCurrentKeyUtf8));
  // A file that names none is on 默认 already, and stays as the user has it.
  if (named == name || (named.empty() && name == DefaultAccountName())) return true;
  return SettingsFile::WriteAt(basePath, Gbk(kSectionUtf8), Gbk(kCurrentKeyUtf8), name);
}

std::string CurrentSettingsPath(const std::string& basePath) {
  // Never empty, since CurrentAccount gives 默认 or an accepted name; the account's folder need not
  // exist.
  return AccountSettingsPath(basePath, CurrentAccount(basePath));
}

AccountChange AddAccount(const std::string& basePath, const Text& name) {
  if (name == DefaultAccountName()) return AccountChange::kExists;
  const std::string folderName = FolderName(name);
  if (folderName.empty()) return AccountChange::kBadName;
  const std::string accounts = AccountsFolder(basePath);
  if (!MakePrivateFolders(accounts)) return AccountChange::kFailed;
  // Owner-only folder; an existing entry of that name, folder or not, reads as kExists.
  if (::mkdir(AccountFolder(basePath, folderName).c_str(), S_IRWXU) != 0)
    return errno == EEXIST ? AccountChange::kExists : AccountChange::kFailed;
  return AccountChange::kDone;
}

AccountChange RenameAccount(const std::string& basePath, const Text& from, const Text& to) {
  if (from == DefaultAccountName()) return AccountChange::kIsDefault;
  if (to == DefaultAccountName()) return AccountChange::kExists;
  const std::string fromName = FolderName(from);
  const std::string toName = FolderName(to);
  if (fromName.empty() || !AccountExists(basePath, from)) return AccountChange::kMissing;
  if (toName.empty()) return AccountChange::kBadName;
  // Names that convert to one folder name are the same account, so there is nothing to move.
  if (fromName == toName) return AccountChange::kDone;
  // Read before the move so the current setting can follow the account to its new name.
  const bool wasCurrent = CurrentAccount(basePath) == from;
  const std::string toFolder = AccountFolder(basePath, toName);
  // A link(2) of folders is not possible: renameat2 with RENAME_NOREPLACE
  // refuses an existing target in the same step; where the file system
  // cannot, the target is looked for first.
  int moved = ::renameat2(AT_FDCWD, AccountFolder(basePath, fromName).c_str(), AT_FDCWD, toFolder.c_str(),
                          RENAME_NOREPLACE);
  // EINVAL or ENOSYS means the flag is not supported here; the target is then checked and a plain
  // rename used.
  if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
    if (Exists(toFolder)) return AccountChange::kExists;
    moved = ::rename(AccountFolder(basePath, fromName).c_str(), toFolder.c_str());
  }
  if (moved != 0) return errno == EEXIST ? AccountChange::kExists : AccountChange::kFailed;
  // After the move, AccountExists finds the new folder, which SetCurrentAccount requires before it
  // writes.
  if (wasCurrent) SetCurrentAccount(basePath, to);
  return AccountChange::kDone;
}

AccountChange RemoveAccount(const std::string& basePath, const Text& name) {
  if (name == DefaultAccountName()) return AccountChange::kIsDefault;
  const std::string folderName = FolderName(name);
  if (folderName.empty() || !AccountExists(basePath, name)) return AccountChange::kMissing;
  // Out of the list first: a hidden name no account can have.
  const std::string accounts = AccountsFolder(basePath);
  std::string hidden;
  for (int attempt = 0;; ++attempt) {
    // The leading dot keeps this name out of ListAccounts at once; the process id and attempt
    // number make a clash unlikely, and up to 101 names are tried.
    hidden = accounts + "/.removing-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    if (::renameat2(AT_FDCWD, AccountFolder(basePath, folderName).c_str(), AT_FDCWD, hidden.c_str(),
                    RENAME_NOREPLACE) == 0)
      break;
    if (errno == EEXIST && attempt < 100) continue;
    // Any other failure leaves the account folder where it was.
    if (errno != EINVAL && errno != ENOSYS) return AccountChange::kFailed;
    if (Exists(hidden)) {
      if (attempt < 100) continue;
      return AccountChange::kFailed;
    }
    if (::rename(AccountFolder(basePath, folderName).c_str(), hidden.c_str()) != 0)
      return AccountChange::kFailed;
    break;
  }
  // If removal fails part way, the account is already gone from the list and the rest stays under
  // the hidden name.
  return RemoveTree(hidden) ? AccountChange::kDone : AccountChange::kFailed;
}

}  // namespace tplpush::store
