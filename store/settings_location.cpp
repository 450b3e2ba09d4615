/*
 * Decides where set.ini lives and prepares its folder. SettingsPathFor keeps the file beside the
 * executable when it already exists there or the folder can be written; otherwise it uses
 * UserSettingsPath, which builds the path from XDG_CONFIG_HOME, then HOME, then the password
 * database. MakePrivateFolders creates each missing level of a folder path with owner-only
 * permissions.
 */
#include "store/settings_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tplpush::store {

namespace {

constexpr char kFileName[] = "set.ini";

// A null pointer, such as an unset variable, counts as not absolute, just like a relative path.
bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

bool IsFolder(const std::string& path) {
  struct stat st {};
  // stat follows symlinks, so a link to a folder counts as a folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so even a dangling symlink named set.ini counts as present.
  return ::lstat(path.c_str(), &st) == 0;
}

std::string PasswordDatabaseHome() {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // When the buffer is too small for the entry's strings, getpwuid_r returns nonzero and the
  // result is "", with no retry.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      !IsAbsolute(found->pw_dir)) {
    return {};
  }
  return found->pw_dir;
}

}  // namespace

std::string SettingsPathFor(const std::string& executableFolder) {
  const std::string beside = executableFolder + "/" + kFileName;
  // An existing file wins even in a folder that cannot be written, so the file is still read
  // there.
  if (Exists(beside) || ::access(executableFolder.c_str(), W_OK) == 0) return beside;
  const std::string user = UserSettingsPath();
  return user.empty() ? beside : user;
}

std::string UserSettingsPath(const char* xdgConfigHome, const char* home) {
  const bool fromXdg = IsAbsolute(xdgConfigHome);
  if (!fromXdg && !IsAbsolute(home)) return {};
  // XDG "/home/u/cfg/" gives "/home/u/cfg/tplpush/set.ini"; HOME "/home/u" gives
  // "/home/u/.config/tplpush/set.ini". Trailing slashes are dropped first.
  std::string config = fromXdg ? xdgConfigHome : home;
  while (!config.empty() && config.back() == '/') config.pop_back();
  if (!fromXdg) config += "/.config";
  return config + "/tplpush/" + kFileName;
}

std::string UserSettingsPath() {
  const char* home = std::getenv("HOME");
  std::string fallback;
  if (!IsAbsolute(home)) {
    // `fallback` keeps the string alive, so the `home` pointer into it stays valid for the call
    // below.
    fallback = PasswordDatabaseHome();
    home = fallback.empty() ? nullptr : fallback.c_str();
  }
  return UserSettingsPath(std::getenv("XDG_CONFIG_HOME"), home);
}

bool MakePrivateFolders(const std::string& folder) {
  if (folder.empty()) return false;
  if (IsFolder(folder)) return true;
  // Each prefix that ends before a '/' (and the whole path), outermost first.
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string prefix = folder.substr(0, end);
    // EEXIST is accepted, so folders that already exist keep their modes; the new ones also pass
    // through the process umask.
    if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
      return false;
    }
    if (end == std::string::npos) break;
  }
  // Checked again because EEXIST can also come from a plain file that stands where a folder should
  // be.
  return IsFolder(folder);
}

}  // namespace tplpush::store
