#pragma once
// set.ini: the last access token and when it was obtained, the AppId and
// AppSecret last used, the template titles' IDs, and where the services are
// (section "Server", written by hand). Where the file lives: settings_location.h.
#include <functional>
#include <string>

#include "text/types.h"

namespace tplpush::app {

class SettingsFile {
 public:
  // Told the file's path after a write that could not reach the file (its
  // folder or the file cannot be written); never for a section or key that
  // cannot be stored as a name. The window's thread only.
  using WriteFailedHandler = std::function<void(const std::string& path)>;

  // Beside the executable, or in the user's configuration folder when the
  // executable's folder holds no set.ini and cannot be written; decided anew
  // on every call.
  static std::string Path();

  // "" when the file, section or key is missing (see IniRead). Creates nothing.
  static Text Read(const Text& section, const Text& key);

  // False when the file could not be written; it is then left as it was. The
  // configuration folder is created (owner only) when the file goes there.
  static bool Write(const Text& section, const Text& key, const Text& value);

  // Replaces the handler told about failed writes; an empty one removes it.
  static void SetWriteFailedHandler(WriteFailedHandler handler);
};

}  // namespace tplpush::app
