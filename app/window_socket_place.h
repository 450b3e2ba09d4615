#pragma once
// Where the window on a settings folder listens for later starts of the
// program: a local socket named after the folder's canonical path (a hash
// of it, so that two spellings of one folder meet and two folders never do),
// in a folder only the user can reach: $XDG_RUNTIME_DIR when it is the
// user's and closed to others, otherwise a folder of the user's own in the
// temporary folder, made owner-only, and refused when someone else made it
// first or opened it.
#include <sys/types.h>

#include <optional>
#include <string>

namespace tplpush::app {

// The folder that holds the settings file at `settingsPath`, with links and
// "." and ".." resolved as far as the folder exists.
std::string CanonicalSettingsFolder(const std::string& settingsPath);

// The socket's name for a canonical settings folder: "tplpush-" and 32
// hexadecimal digits.
std::string WindowSocketName(const std::string& canonicalFolder);

// Whether `folder` is a folder (not a link to one) owned by `user` that no
// one else may enter or write.
bool FolderPrivateTo(const std::string& folder, uid_t user);

// The folder for the sockets of `user`: `runtimeFolder` when it is absolute
// and private to the user, otherwise `tempFolder` + "/tplpush-" + the user's
// number, made when missing; nullopt when neither is private to the user.
std::optional<std::string> PrivateSocketFolder(const char* runtimeFolder, const std::string& tempFolder,
                                               uid_t user);

// The socket's path for the settings file at `settingsPath`, from the
// process environment; nullopt when there is no private place for it.
std::optional<std::string> WindowSocketPath(const std::string& settingsPath);

}  // namespace tplpush::app
