#pragma once
// set.ini: the last access token and when it was obtained, the AppId and
// AppSecret last used, the template titles' IDs, where the services are
// (section "Server") and how a push goes (section "Push"). Where the file
// lives: settings_location.h.
#include <functional>
#include <string>

#include "text/types.h"

namespace tplpush::store {

class SettingsFile {
 public:
  // Told the file's path after a write that could not reach the file (its
  // folder or the file cannot be written); never for a section or key that
  // cannot be stored as a name. The window's thread only.
  using WriteFailedHandler = std::function<void(const std::string& path)>;

  // The base file: beside the executable, or in the user's configuration
  // folder when the executable's folder holds no set.ini and cannot be
  // written; decided anew on every call. It is the account "默认" and says
  // which account the window used last (accounts.h).
  static std::string BasePath();

  // The set.ini of the account the window uses now (CurrentSettingsPath of
  // the base file): BasePath() itself until another account is chosen.
  // Read, Write and WriteSecret use it; decided anew on every call.
  static std::string Path();

  // "" when the file, section or key is missing (see IniRead). Creates nothing.
  static Text Read(const Text& section, const Text& key);

  // False when the file could not be written; it is then left as it was. The
  // configuration folder is created (owner only) when the file goes there.
  static bool Write(const Text& section, const Text& key, const Text& value);

  // Write for a secret or a token: the file ends up readable and writable by
  // its owner only (also when it was not before) and its folder writable by
  // nobody else when it is the user's (see private_file.h). When that cannot
  // be done the value is written all the same and the not-private handler
  // is told.
  static bool WriteSecret(const Text& section, const Text& key, const Text& value);

  // The same at the settings file `path` (a command given another file):
  // the handlers are told as above.
  static Text ReadAt(const std::string& path, const Text& section, const Text& key);
  static bool WriteAt(const std::string& path, const Text& section, const Text& key, const Text& value);
  static bool WriteSecretAt(const std::string& path, const Text& section, const Text& key, const Text& value);

  // Replaces the handler told about failed writes; an empty one removes it.
  static void SetWriteFailedHandler(WriteFailedHandler handler);

  // Told the file's path after WriteSecret wrote but could not make the file
  // or its folder private. The window's thread only.
  using NotPrivateHandler = std::function<void(const std::string& path)>;
  static void SetNotPrivateHandler(NotPrivateHandler handler);
};

}  // namespace tplpush::store
