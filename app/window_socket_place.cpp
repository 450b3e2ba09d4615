/*
 * Builds the path of a per-user local socket for the main window, one for each settings folder.
 * The settings file's folder is made absolute and canonical, then hashed into a fixed-length name.
 * The name is placed in a folder that lstat shows as a directory owned by the given user with no
 * group or other permission bits. XDG_RUNTIME_DIR is used when it qualifies, otherwise a
 * tplpush-<uid> folder under TMPDIR or /tmp. With no qualifying folder the result is nullopt.
 */
#include "app/window_socket_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tplpush::app {

std::string CanonicalSettingsFolder(const std::string& settingsPath) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(settingsPath, error);
  // If absolute fails, the path is used as given.
  if (error) path = settingsPath;
  // weakly_canonical resolves what exists and tidies the rest lexically.
  std::filesystem::path folder = std::filesystem::weakly_canonical(path.parent_path(), error);
  if (error) folder = path.parent_path().lexically_normal();
  // Trailing slashes are trimmed so one folder always gives the same text and hash, while "/"
  // alone is kept.
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string WindowSocketName(const std::string& canonicalFolder) {
  const QByteArray hash = QCryptographicHash::hash(
      QByteArray(canonicalFolder.data(), static_cast<qsizetype>(canonicalFolder.size())),
      QCryptographicHash::Sha256);
  // The first 16 bytes of the SHA-256 digest become 32 hex digits, so the name's length does not
  // depend on the folder path's length.
  return "tplpush-" + hash.left(16).toHex().toStdString();
}

bool FolderPrivateTo(const std::string& folder, uid_t user) {
  struct stat about {};
  // lstat does not follow links, so a symbolic link to a directory fails the S_ISDIR test.
  return ::lstat(folder.c_str(), &about) == 0 && S_ISDIR(about.st_mode) && about.st_uid == user &&
         (about.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::optional<std::string> PrivateSocketFolder(const char* runtimeFolder, const std::string& tempFolder,
                                               uid_t user) {
  if (runtimeFolder != nullptr && runtimeFolder[0] == '/' && FolderPrivateTo(runtimeFolder, user))
    return std::string(runtimeFolder);
  if (tempFolder.empty() || tempFolder.front() != '/') return std::nullopt;
  const std::string own = tempFolder + "/tplpush-" + std::to_string(user);
  ::mkdir(own.c_str(), 0700);  // an existing one is checked like a new one
  if (!FolderPrivateTo(own, user)) return std::nullopt;
  return own;
}

std::optional<std::string> WindowSocketPath(const std::string& settingsPath) {
  const char* temp = std::getenv("TMPDIR");
  // An unset or relative TMPDIR falls back to /tmp.
  const std::string tempFolder = temp != nullptr && temp[0] == '/' ? temp : "/tmp";
  const std::optional<std::string> folder =
      PrivateSocketFolder(std::getenv("XDG_RUNTIME_DIR"), tempFolder, ::geteuid());
  if (!folder) return std::nullopt;
  return *folder + "/" + WindowSocketName(CanonicalSettingsFolder(settingsPath));
}

}  // namespace tplpush::app
