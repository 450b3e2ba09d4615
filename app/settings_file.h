#pragma once
// set.ini beside the executable: the last access token and when it was
// obtained, the AppId and AppSecret last used, the template titles' IDs, and
// where the services are (section "Server", written by hand).
#include <string>

#include "text/types.h"

namespace tplpush::app {

class SettingsFile {
 public:
  // The executable's folder followed by "/set.ini", built anew on every call.
  static std::string Path();

  // "" when the file, section or key is missing (see IniRead).
  static Text Read(const Text& section, const Text& key);

  // False when the file could not be written; it is then left as it was.
  static bool Write(const Text& section, const Text& key, const Text& value);
};

}  // namespace tplpush::app
