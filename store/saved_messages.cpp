/*
 * Maps message names to files and keeps their changes whole and private. Paths come from the
 * settings file's folder, and every name passes CheckMessageName before it is joined into a path,
 * so it stays one file name inside that folder. Writes go through ReplaceFile under a FileLock,
 * and the folder lock taken by writes, renames and removals makes those changes take turns;
 * renames and removals then fsync the folder.
 */
#include "store/saved_messages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "store/fd.h"
#include "store/file_lock.h"
#include "store/file_replace.h"
#include "store/settings_location.h"

namespace tplpush::store {

namespace {

constexpr char kFolderName[] = "消息";
constexpr char kComposedName[] = "当前消息.txt";
constexpr std::string_view kSuffix = ".txt";
// A file name holds at most 255 bytes, the suffix included.
constexpr std::size_t kMaxNameBytes = 200;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// `name` must already have passed CheckMessageName; the suffix is added here, so callers give
// names without it.
std::string PathOf(const std::string& folder, const std::string& name) {
  return folder + "/" + name + std::string(kSuffix);
}

// The code point of the UTF-8 sequence at `at` and its length; length 0
// when none starts there.
std::pair<char32_t, std::size_t> CodePointAt(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return {0, 0};
  }
  if (at + length > s.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  // Holds the smallest code point for each length, so overlong forms are refused: E0 80 80 decodes
  // to 0, which is below 0x800.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, length};
}

bool IsControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF;
}

bool IsBlank(char32_t cp) { return cp == ' ' || cp == 0x3000 || cp == 0xA0; }

void SyncFolder(const std::string& folder) {
  // Syncing the folder writes out its entries after a link, unlink or rename; a failure to open or
  // sync is ignored, because the change itself has already been made.
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.ok()) static_cast<void>(::fsync(fd.get()));
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow a link, so a dangling symbolic link at the target also counts as taken.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string SavedMessageFolder(const std::string& settingsPath) {
  return FolderOf(settingsPath) + "/" + kFolderName;
}

std::string ComposedMessagePath(const std::string& settingsPath) {
  return FolderOf(settingsPath) + "/" + kComposedName;
}

MessageNameFault CheckMessageName(const std::string& utf8) {
  if (utf8.empty()) return MessageNameFault::kEmpty;
  std::size_t characters = 0;
  char32_t first = 0;
  char32_t last = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto [cp, length] = CodePointAt(utf8, i);
    // Each character is checked for encoding, control characters and slashes as it is decoded, so
    // such a fault is returned before length, dot or blank are checked.
    if (length == 0) return MessageNameFault::kNotUtf8;
    if (IsControl(cp)) return MessageNameFault::kControl;
    if (cp == '/' || cp == '\\') return MessageNameFault::kSlash;
    if (i == 0) first = cp;
    last = cp;
    ++characters;
    i += length;
  }
  // Both limits apply: 64 characters of three bytes each take 192 bytes and pass, and 200 bytes
  // plus the 4-byte suffix stays under the 255-byte name limit.
  if (characters > kMaxMessageNameLength || utf8.size() > kMaxNameBytes) return MessageNameFault::kTooLong;
  if (first == '.') return MessageNameFault::kLeadingDot;
  // Only space, U+3000 and U+00A0 count as blanks, and only at the ends; a blank inside a name is
  // allowed.
  if (IsBlank(first) || IsBlank(last)) return MessageNameFault::kOuterBlank;
  return MessageNameFault::kNone;
}

std::vector<std::string> ListSavedMessages(const std::string& folder) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  // A missing or unreadable folder lists as no messages.
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string file = entry->d_name;
    if (!file.ends_with(kSuffix)) continue;
    const std::string name = file.substr(0, file.size() - kSuffix.size());
    // Files whose names fail the check are skipped, so every listed name can be passed back to
    // ReadSavedMessage.
    if (CheckMessageName(name) != MessageNameFault::kNone) continue;
    if (!IsRegularFile(folder + "/" + file)) continue;
    names.push_back(name);
  }
  // std::string compares bytes, so UTF-8 names sort by code point and not by any locale.
  std::sort(names.begin(), names.end());
  return names;
}

MessageRead ReadMessageFileAt(const std::string& path) {
  MessageRead read;
  const std::optional<std::string> bytes = ReadWholeFile(path);
  // Any failure of ReadWholeFile counts as missing, whatever its cause.
  if (!bytes) {
    read.missing = true;
    return read;
  }
  read.message = ParseMessageFile(*bytes, read.error);
  return read;
}

bool WriteMessageFileAt(const std::string& path, const MessageFile& message) {
  if (!MakePrivateFolders(FolderOf(path))) return false;
  // The lock is taken on ReplacedPath(path), not on path itself, and is held until return, across
  // ReplaceFile.
  const std::optional<FileLock> lock = FileLock::Take(ReplacedPath(path));
  return lock && ReplaceFile(path, FormatMessageFile(message), FileAccess::kOwnerOnly);
}

MessageRead ReadSavedMessage(const std::string& folder, const std::string& name) {
  if (CheckMessageName(name) != MessageNameFault::kNone) {
    MessageRead none;
    none.missing = true;
    return none;
  }
  return ReadMessageFileAt(PathOf(folder, name));
}

bool WriteSavedMessage(const std::string& folder, const std::string& name, const MessageFile& message) {
  if (CheckMessageName(name) != MessageNameFault::kNone || !MakePrivateFolders(folder)) return false;
  // The folder's lock, which renames and removals take as well.
  const std::optional<FileLock> lock = FileLock::Take(folder);
  return lock && ReplaceFile(PathOf(folder, name), FormatMessageFile(message), FileAccess::kOwnerOnly);
}

MessageChange RenameSavedMessage(const std::string& folder, const std::string& from, const std::string& to) {
  if (CheckMessageName(from) != MessageNameFault::kNone || CheckMessageName(to) != MessageNameFault::kNone)
    return MessageChange::kBadName;
  const std::string source = PathOf(folder, from);
  const std::string target = PathOf(folder, to);
  // The lock is taken before any check, so the existence checks and the link happen with no locked
  // rename or removal in between.
  const std::optional<FileLock> lock = FileLock::Take(folder);
  if (!lock) return MessageChange::kFailed;
  if (!IsRegularFile(source)) return MessageChange::kMissing;
  // Renaming to the same name only confirms that the source exists.
  if (from == to) return MessageChange::kDone;
  // A link first, so that a message of the new name is never replaced.
  if (::link(source.c_str(), target.c_str()) == 0) {
    // If the old name cannot be removed, the new link is removed again, leaving the message under
    // its old name only.
    if (::unlink(source.c_str()) != 0) {
      ::unlink(target.c_str());
      return MessageChange::kFailed;
    }
  } else if (errno == EEXIST) {
    return MessageChange::kTaken;
  } else {
    // A file system without hard links.
    if (Exists(target)) return MessageChange::kTaken;
    // rename would replace an existing target, so the Exists check before it is what keeps the
    // message of the new name.
    if (::rename(source.c_str(), target.c_str()) != 0) return MessageChange::kFailed;
  }
  SyncFolder(folder);
  return MessageChange::kDone;
}

MessageChange RemoveSavedMessage(const std::string& folder, const std::string& name) {
  if (CheckMessageName(name) != MessageNameFault::kNone) return MessageChange::kBadName;
  const std::string path = PathOf(folder, name);
  const std::optional<FileLock> lock = FileLock::Take(folder);
  if (!lock) return MessageChange::kFailed;
  // stat follows links, so a link to a regular file counts, and unlink then removes the link
  // itself rather than its target.
  if (!IsRegularFile(path)) return MessageChange::kMissing;
  if (::unlink(path.c_str()) != 0) return MessageChange::kFailed;
  SyncFolder(folder);
  return MessageChange::kDone;
}

}  // namespace tplpush::store
